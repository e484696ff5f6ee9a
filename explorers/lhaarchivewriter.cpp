/*
 * Builds archive entries in memory and passes them to a safe file writer. The order is Open, any
 * number of AddFolder and AddFile calls, then Commit, or Abort after a failure. AddFile reads and
 * packs a whole file before WriteEntry puts out its header, because the header comes first yet
 * holds the packed size and the CRC. All output goes through Put, which keeps the running offset
 * and the error code.
 */
#include "explorers/lhaarchivewriter.h"

#include "explorers/lhaencoder.h"
#include "platform/fileaccess.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

// Low byte first: 0x1234 is written as 34 12.
void Put16(std::string& s, uint32_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Writes only the low 32 bits of v; the trailer in Commit therefore needs two calls for its 64-bit
// offset.
void Put32(std::string& s, uint64_t v)
{
    Put16(s, static_cast<uint32_t>(v & 0xFFFF));
    Put16(s, static_cast<uint32_t>((v >> 16) & 0xFFFF));
}

// One extended header: its type, its data, and room for the size of the next one.
void PutExtended(std::string& header, uint8_t type, std::string_view data)
{
    header.push_back(static_cast<char>(type));
    header.append(data);
    Put16(header, 0); // patched when the next header is added
}

// The window of a method number, 0 for storing.
int DictBits(int method, uint64_t size)
{
    switch (method) {
    case CLhaArchiveWriter::kStore:
        return 0;
    case CLhaArchiveWriter::kLh1:
        return 12;
    case CLhaArchiveWriter::kLh6:
        return 15;
    case CLhaArchiveWriter::kLh7:
        return 16;
    // 8192 bytes give 13, 8193 give 15 and 32769 give 16.
    case CLhaArchiveWriter::kAuto:
        // The smallest window that covers the file: no larger tables than it needs.
        return size <= (8u << 10) ? 13 : size <= (32u << 10) ? 15 : 16;
    default:
        return 13;
    }
}

// Must stay in step with DictBits, since a reader picks its decoder by this name. WriteEntry
// copies exactly five characters of it.
const char* MethodName(int dict_bits)
{
    switch (dict_bits) {
    case 0:
        return "-lh0-";
    case 12:
        return "-lh1-";
    case 15:
        return "-lh6-";
    case 16:
        return "-lh7-";
    default:
        return "-lh5-";
    }
}

} // namespace

// Can be continued: passing the previous result as crc gives the same value as one call over the
// joined data. The table is built on the first call, by eight shift steps per byte value; 128
// shifts down to 1 in seven steps and the eighth makes it 0xA001.
uint16_t CLhaArchiveWriter::Crc16(uint16_t crc, const void* data, size_t size)
{
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i;
            for (int k = 0; k < 8; ++k)
                r = (r & 1) ? (r >> 1) ^ 0xA001 : r >> 1;
            t[i] = static_cast<uint16_t>(r);
        }
        return t;
    }();
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        crc = static_cast<uint16_t>(table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

bool CLhaArchiveWriter::Open(const std::string& fs_path, std::string_view stub)
{
    m_offset = 0;
    m_error = 0;
    m_sfx = !stub.empty();
    // A self-extracting archive has to be executable.
    if (!m_writer.Open(fs_path, m_sfx ? 0755 : 0644)) {
        m_error = platform::LastSystemError();
        return false;
    }
    if (m_sfx && !Put(stub))
        return false;
    // Equals the length of the stub, or 0 without one.
    m_archive_at = m_offset;
    return true;
}

bool CLhaArchiveWriter::Put(std::string_view bytes)
{
    if (!m_writer.Write(bytes)) {
        m_error = platform::LastSystemError();
        return false;
    }
    m_offset += bytes.size();
    return true;
}

bool CLhaArchiveWriter::WriteEntry(const std::string& rel, bool folder, const char* method, std::string_view data,
                                   uint64_t size, uint16_t crc, uint32_t mtime, uint32_t mode)
{
    // The folder part goes to its own extended header with 0xFF between the parts.
    std::string dir, name;
    // A folder's whole path is its folder part. "sub/a.txt" splits into "sub" plus 0xFF and the
    // name "a.txt". Replacing single bytes is sound in CP932, where the second byte of a character
    // is never below 0x40 and so never a slash.
    const size_t slash = folder ? rel.size() : rel.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        dir = rel.substr(0, slash);
        for (char& c : dir) {
            if (c == '/')
                c = static_cast<char>(0xFF);
        }
        dir.push_back(static_cast<char>(0xFF));
    }
    if (!folder)
        name = slash == std::string::npos ? rel : rel.substr(slash + 1);

    std::string h;
    Put16(h, 0); // total header size, patched below
    h.append(method, 5);
    Put32(h, data.size());
    Put32(h, size);
    Put32(h, mtime);
    h.push_back(0x20);
    h.push_back(2); // header level
    Put16(h, crc);
    h.push_back('U');
    // The last element is the position of the size field still waiting for its value, at first 24.
    // Each extended header fills that field with its own length and leaves a new one at its end:
    // the CRC header takes 1 + 2 + 2 = 5 bytes, so 5 goes to position 24 and the next field is at
    // 29. The final field stays 0 and ends the chain.
    std::vector<size_t> size_fields{h.size()};
    Put16(h, 0);
    auto extended = [&h, &size_fields](uint8_t type, std::string_view payload) {
        const size_t start = h.size();
        PutExtended(h, type, payload);
        const uint32_t ext_size = static_cast<uint32_t>(h.size() - start);
        h[size_fields.back()] = static_cast<char>(ext_size & 0xFF);
        h[size_fields.back() + 1] = static_cast<char>(ext_size >> 8);
        size_fields.push_back(h.size() - 2);
    };
    // Must stay the first extended header, because its data is patched at a fixed place below.
    extended(0x00, std::string(2, '\0')); // header CRC, filled in last
    if (!folder)
        extended(0x01, name);
    if (!dir.empty())
        extended(0x02, dir);
    std::string perms;
    Put16(perms, mode & 0xFFFF);
    extended(0x50, perms);
    // A total size whose low byte is 0 reads as the end mark: one padding byte.
    if ((h.size() & 0xFF) == 0)
        h.push_back('\0');
    // The total is a 16-bit field; the limit also covers each extended size, which is smaller than
    // the total.
    if (h.size() > 0xFFFF) {
        m_error = ENAMETOOLONG;
        return false;
    }
    h[0] = static_cast<char>(h.size() & 0xFF);
    h[1] = static_cast<char>(h.size() >> 8);
    // Computed with the sizes and padding in place and the CRC field still zero. The fixed part is
    // 26 bytes and the type byte sits at 26, so the field is at 27 and 28.
    const uint16_t header_crc = Crc16(0, h.data(), h.size());
    h[27] = static_cast<char>(header_crc & 0xFF);
    h[28] = static_cast<char>(header_crc >> 8);
    return Put(h) && Put(data);
}

bool CLhaArchiveWriter::AddFolder(const std::string& rel, uint32_t mtime, uint32_t mode)
{
    return WriteEntry(rel, true, "-lhd-", {}, 0, 0, mtime, mode);
}

bool CLhaArchiveWriter::AddFile(const std::string& rel, int fd, uint64_t size, uint32_t mtime, uint32_t mode,
                                int method)
{
    if (size > kMaxSize) {
        m_error = EFBIG;
        return false;
    }
    // An empty file is stored whatever the method. The encoder below still needs some window, but
    // gets no data when storing.
    const int dict_bits = size == 0 ? 0 : DictBits(method, size);
    std::string packed;
    CLhaEncoder encoder(dict_bits ? dict_bits : 13);
    encoder.SetSink([&packed](std::string_view bytes) { packed.append(bytes); });
    uint16_t crc = 0;
    uint64_t read_total = 0;
    std::vector<char> buf(1 << 16);
    for (;;) {
        // Reads to the end of the file, not to size, which only helps choose the method; the
        // header records the count really read.
        const ssize_t r = ::read(fd, buf.data(), buf.size());
        if (r < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return false;
        }
        if (r == 0)
            break;
        read_total += static_cast<uint64_t>(r);
        if (read_total > kMaxSize) {
            m_error = EFBIG; // the file grew past what the format can hold
            return false;
        }
        // The CRC covers the original bytes, not the packed ones.
        crc = Crc16(crc, buf.data(), static_cast<size_t>(r));
        if (dict_bits)
            encoder.Write(buf.data(), static_cast<size_t>(r));
        else
            packed.append(buf.data(), static_cast<size_t>(r));
    }
    int used = dict_bits;
    if (dict_bits) {
        // Finish flushes the encoder's last bytes into packed, so it must come before the sizes
        // are compared.
        encoder.Finish();
        // Equal size counts as no gain. A method chosen explicitly keeps its output even if it is
        // larger.
        if (method == kAuto && packed.size() >= read_total) {
            // Nothing gained: the automatic method stores the bytes as they are.
            if (::lseek(fd, 0, SEEK_SET) != 0) {
                m_error = errno;
                return false;
            }
            packed.clear();
            for (ssize_t r; (r = ::read(fd, buf.data(), buf.size())) != 0;) {
                if (r < 0) {
                    if (errno == EINTR)
                        continue;
                    m_error = errno;
                    return false;
                }
                packed.append(buf.data(), static_cast<size_t>(r));
            }
            // The recorded size and CRC come from the first pass, so a different length now fails
            // the entry.
            if (packed.size() != read_total) {
                m_error = EIO;
                return false;
            }
            used = 0;
        }
    }
    return WriteEntry(rel, false, MethodName(used), packed, read_total, crc, mtime, mode);
}

bool CLhaArchiveWriter::Commit()
{
    // The end mark sits where the next header's size would start. The explicit length is needed,
    // as a plain "\0" would make an empty view.
    if (!Put(std::string_view("\0", 1)))
        return false;
    if (m_sfx) {
        // Sixteen bytes at the very end: the 64-bit offset, low half first, then the eight magic
        // characters without their terminating zero. A stub of 70000 bytes gives 70 11 01 00 00 00
        // 00 00.
        std::string trailer;
        Put32(trailer, m_archive_at & 0xFFFFFFFF);
        Put32(trailer, m_archive_at >> 32);
        trailer.append(kSfxMagic, 8);
        if (!Put(trailer))
            return false;
    }
    if (!m_writer.Commit()) {
        m_error = platform::LastSystemError();
        return false;
    }
    return true;
}

void CLhaArchiveWriter::Abort()
{
    m_writer.Abort();
}
