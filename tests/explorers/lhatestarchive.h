// Hand-made LHA archives for the extraction tests: one entry of stored data (or a
// folder) per header, at header level 0, 1 or 2, with whatever name and folder bytes
// a test needs, valid or hostile.
#pragma once

#include "explorers/lhaarchivewriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lhatest {

inline void Put16(std::string& s, uint32_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

struct Entry {
    int level;
    std::string method; // "-lh0-" or "-lhd-"
    std::string name;   // level 0/1: the base name field; level 2: extended header 1
    std::string dir;    // extended header 2 (levels 1, 2), 0xFF-separated
    std::string data;
};

inline std::string Header(const Entry& e)
{
    const uint16_t crc = CLhaArchiveWriter::Crc16(0, e.data.data(), e.data.size());
    std::string h;
    if (e.level == 2) {
        Put16(h, 0);
        h += e.method;
        Put32(h, static_cast<uint32_t>(e.data.size()));
        Put32(h, static_cast<uint32_t>(e.data.size()));
        Put32(h, 0x5F000000);
        h.push_back(0x20);
        h.push_back(2);
        Put16(h, crc);
        h.push_back('M');
        auto ext = [&h](uint8_t type, const std::string& data) {
            Put16(h, static_cast<uint32_t>(data.size() + 3));
            h.push_back(static_cast<char>(type));
            h += data;
        };
        if (!e.name.empty())
            ext(0x01, e.name);
        if (!e.dir.empty())
            ext(0x02, e.dir);
        Put16(h, 0);
        if ((h.size() & 0xFF) == 0)
            h.push_back('\0');
        h[0] = static_cast<char>(h.size() & 0xFF);
        h[1] = static_cast<char>(h.size() >> 8);
        return h + e.data;
    }
    std::string base;
    base += e.method;
    std::string ext;
    if (e.level == 1 && !e.dir.empty()) {
        Put16(ext, static_cast<uint32_t>(e.dir.size() + 3));
        ext.push_back(0x02);
        ext += e.dir;
    }
    if (e.level == 1)
        Put16(ext, 0);
    const uint32_t packed = static_cast<uint32_t>(e.data.size() + (e.level == 1 ? ext.size() - 2 : 0));
    Put32(base, packed);
    Put32(base, static_cast<uint32_t>(e.data.size()));
    Put32(base, 0x50000000);
    base.push_back(0x20);
    base.push_back(static_cast<char>(e.level));
    base.push_back(static_cast<char>(e.name.size()));
    base += e.name;
    Put16(base, crc);
    if (e.level == 1) {
        base.push_back('M');
        base += ext.substr(0, 2); // the first extended size belongs to the base header
    }
    uint8_t sum = 0;
    for (char c : base)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    std::string out;
    out.push_back(static_cast<char>(base.size()));
    out.push_back(static_cast<char>(sum));
    out += base;
    if (e.level == 1)
        out += ext.substr(2);
    return out + e.data;
}

inline std::string Archive(const std::vector<Entry>& entries)
{
    std::string a;
    for (const Entry& e : entries)
        a += Header(e);
    return a + std::string(1, '\0');
}

// The folder separator of the extended headers.
inline const std::string FF(1, static_cast<char>(0xFF));

} // namespace lhatest
