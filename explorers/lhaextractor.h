// Extracts an LHA archive with the decoders of Debian's liblhasa (loaded at run time,
// every entry point or none), while the names, the paths and every file written are
// this class's own work:
//
// - names come from the header's raw bytes (levels 0 to 2) and are split at "/",
//   "\" and 0xFF by Shift-JIS character, so a trail byte 0x5C is no separator and
//   no letter changes case; a name CP932 cannot convert is refused, never "?";
// - absolute paths, ".." parts, link entries and any path through an existing link
//   are refused; folders are entered with O_NOFOLLOW and files are written to a new
//   temporary file (O_EXCL) renamed into place only after the CRC-16 matched;
// - entries of 4 GiB or more are refused.
//
// The first refusal or failure ends the extraction; what was written before stays. A
// header the reader cannot read before the end mark fails the extraction too.
// Used by the archiver and by the self-extractor program. One thread at a time.
#pragma once

#include "platform/dynamiclibrary.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/types.h>

class CLhaExtractor {
public:
    static constexpr const char* kLibraryName = "liblhasa.so.0";

    // Loads the library; false with the error text (internal text) set.
    bool Load(std::string& error);

    // Extracts the archive starting `offset` bytes into the file at archive_fs into the
    // existing folder target_fs (both file-system paths). False with the failed entry
    // and the reason set.
    bool Extract(const std::string& archive_fs, uint64_t offset, const std::string& target_fs);

    int Entries() const { return m_entries; }
    const std::string& FailedEntry() const { return m_failed_entry; } // internal text
    const std::string& Reason() const { return m_reason; }           // internal text
    int Code() const { return m_code; }                              // system error or 0

    // Splits a raw stored path into its parts (internal text); false with the reason
    // when the path is absolute or holds "..". Public for the tests.
    static bool SplitPath(const std::string& raw, std::vector<std::string>& parts, std::string& reason);

private:
    bool Fail(const std::string& entry, const char* reason, int code = 0);
    static bool EndsAfter(FILE* file, off_t data_end);

    platform::CDynamicLibrary m_library;
    void* m_stream_from_file = nullptr;
    void* m_stream_free = nullptr;
    void* m_reader_new = nullptr;
    void* m_reader_free = nullptr;
    void* m_reader_set_dir_policy = nullptr;
    void* m_reader_next_file = nullptr;
    void* m_reader_read = nullptr;

    int m_entries = 0;
    std::string m_failed_entry;
    std::string m_reason;
    int m_code = 0;
};
