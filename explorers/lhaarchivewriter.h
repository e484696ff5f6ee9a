// Writes an LHA archive: level-2 headers (CP932 names, the folder part in its own
// extended header, Unix mode and time, header CRC), each file's data stored (-lh0-)
// or compressed by CLhaEncoder (-lh1-, -lh5-, -lh6-, -lh7-), with its CRC-16, and
// the end mark. Optionally the archive follows a self-extractor program, with a
// trailer that tells the program where the archive starts.
//
// The archive is written beside its target and renamed over it only by Commit: a
// failure at any point leaves an existing file of that name as it was. One entry's
// compressed data is held in memory until its header is written. One thread.
#pragma once

#include "platform/safefilewriter.h"

#include <cstdint>
#include <string>
#include <string_view>

class CLhaArchiveWriter {
public:
    // Compression methods as the settings number them.
    enum Method { kStore = 0, kLh1 = 1, kLh5 = 2, kLh6 = 3, kLh7 = 4, kAuto = 5 };
    static constexpr uint64_t kMaxSize = 0xFFFFFFFFull; // the format's size fields
    static constexpr char kSfxMagic[9] = "VNLHASFX";

    // `fs_path`: the archive as the file system names it. `stub`: the bytes of a
    // self-extractor program to put first, or empty.
    bool Open(const std::string& fs_path, std::string_view stub = {});
    // A folder entry; rel is the internal-text path inside the archive ("/"-separated).
    bool AddFolder(const std::string& rel, uint32_t mtime, uint32_t mode);
    // A file entry read from fd (size bytes); method as numbered above.
    bool AddFile(const std::string& rel, int fd, uint64_t size, uint32_t mtime, uint32_t mode, int method);
    bool Commit();
    void Abort();

    // The system error code of the last failure (0: not a system error).
    int Error() const { return m_error; }
    // The temporary file being written (to keep it out of a folder walk).
    const std::string& Target() const { return m_writer.Target(); }

    static uint16_t Crc16(uint16_t crc, const void* data, size_t size);

private:
    bool WriteEntry(const std::string& rel, bool folder, const char* method, std::string_view data,
                    uint64_t size, uint16_t crc, uint32_t mtime, uint32_t mode);
    bool Put(std::string_view bytes);

    platform::CSafeFileWriter m_writer;
    uint64_t m_offset = 0;     // bytes written so far
    uint64_t m_archive_at = 0; // where the archive starts (after a stub)
    bool m_sfx = false;
    int m_error = 0;
};
