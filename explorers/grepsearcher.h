// The work of one GREP search, without widgets: walks a folder (and its subfolders,
// never through a link to a folder), searches every regular file whose name the
// mask matches and that holds no NUL among its first 1024 bytes, and hands the hit
// lines on in batches.
//
// Files are read as CP932 bytes in blocks, so a file of any size is searched with
// bounded memory (a single line is held whole). Line breaks "\r\n", "\r" and "\n"
// each end one line; lines are numbered from 1. A match starts on a character
// boundary and, without case sensitivity, only single-byte a-z are folded, so the
// trail byte of a double-byte character never takes part in a match or a fold.
//
// Paths: the walk and every open use the file system's bytes; the internal (CP932)
// text of a path is only shown. Threads: Run belongs to the worker; the callbacks
// run on it too (the caller carries them to the UI thread). The cancel flag may be
// set from any thread and is tested before every entry, every block and every hit.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct CGrepHit {
    std::string fs_path;  // the file, as the file system names it ("" for a red line)
    std::string display;  // the path relative to the searched folder, internal text
    size_t line = 0;      // 1-based
    std::string text;     // the line as read, without its line break; or the red text
    std::vector<std::pair<size_t, size_t>> marks; // (offset, length) within text
    bool failed = false;  // a file that could not be read: shown in red
};

class CGrepSearcher {
public:
    enum Result { kError = 0, kDone = 1, kCancelled = 2 };
    static constexpr size_t kBlockSize = 1 << 20;
    static constexpr size_t kBatchLines = 500;

    struct Params {
        std::string fs_folder;   // the folder as the file system names it, ending in "/"
        std::string folder;      // the same as internal text, ending in "/"
        std::string mask;
        std::string word;        // already folded when the search ignores case
        bool case_sensitive = false;
        bool whole_word = false;
        bool subfolders = true;
    };

    // Hit lines, a batch at a time; called on the worker.
    std::function<void(std::vector<CGrepHit>&&)> on_hits;
    // The folder or file being searched (internal text), at most every 100 ms.
    std::function<void(const std::string&)> on_hint;
    // An error that ends the search: a text and the system error code.
    std::function<void(const char* text, int code)> on_error;
    // Opens a file for reading, returning a descriptor or -1 with errno set.
    // Tests replace it to make an open fail as the system would.
    std::function<int(const std::string& fs_path)> open_file;

    explicit CGrepSearcher(Params params);

    Result Run(const std::atomic<bool>& cancel);

    // Upper-cases single-byte a-z, leaving double-byte characters as they are.
    static void FoldCase(std::string_view in, std::string& out);
    // Every counting occurrence of word in a line (both already folded when the
    // search ignores case), as (offset, length) pairs.
    static void FindInLine(std::string_view line, std::string_view word, bool whole_word,
                           std::vector<std::pair<size_t, size_t>>& marks);

private:
    Result Walk(const std::string& fs_dir, const std::string& rel, const std::atomic<bool>& cancel);
    Result SearchFile(const std::string& fs_path, const std::string& rel, const std::atomic<bool>& cancel);
    // Searches the complete lines in data[0, limit); line_no counts the lines before.
    void SearchLines(std::string_view data, size_t limit, const std::string& fs_path,
                     const std::string& rel, size_t& line_no);
    void AddHit(CGrepHit hit);
    void AddFailure(const std::string& rel, int code);
    void Flush();
    void Hint(const std::string& text);

    Params m_params;
    std::vector<CGrepHit> m_batch;
    std::string m_folded; // folded copy of the block being searched
    long long m_last_hint_ms = -1000;
};
