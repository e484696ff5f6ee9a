/*
 * Walks a folder tree depth first, reads the matching files block by block and turns lines with a
 * counting match into hits. Run starts Walk, which recurses into folders and gives files to
 * SearchFile; that cuts each block after its last complete line and passes it to SearchLines,
 * where FindInLine confirms and marks the matches. Hits and red failure lines gather in m_batch in
 * the order found and leave through Flush, which also runs before an error is reported so that
 * results arrive ahead of it. A result other than kDone unwinds the whole recursion.
 */
#include "explorers/grepsearcher.h"

#include "explorers/filenamefilter.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "util/utility.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kSearchError = "GREP処理実施中にｴﾗｰが発生しました。";
constexpr const char* kBinaryCheckError = "ﾌｧｲﾙのﾊﾞｲﾅﾘﾁｪｯｸ時にｴﾗｰが発生しました。";
constexpr const char* kNoMemory = "ﾒﾓﾘ不足の為ﾌｧｲﾙを開くことが出来ませんでした。";
constexpr const char* kNoAccess = "このﾌｧｲﾙにはｱｸｾｽできません。";
constexpr size_t kBinaryProbe = 1024;

bool IsBreak(char c) { return c == '\n' || c == '\r'; }

// Failures of one file that the list reports in red while the search goes on.
bool IsSkippableOpenError(int code)
{
    // Any other code, such as EMFILE when descriptors run out, makes SearchFile end the whole
    // search.
    return code == EACCES || code == EPERM || code == ENOENT || code == ELOOP;
}

// Line breaks in data[from, to): "\r\n", a lone "\r" and a lone "\n" count one each.
// `to` never splits a "\r\n".
size_t CountBreaks(std::string_view data, size_t from, size_t to)
{
    const char* b = data.data() + from;
    const char* e = data.data() + to;
    size_t n = static_cast<size_t>(std::count(b, e, '\n'));
    if (!std::memchr(b, '\r', static_cast<size_t>(e - b)))
        return n;
    // A "\r\n" was already counted by its "\n", so only a "\r" without one adds here:
    // "a\r\nb\rc\n" gives 2 + 1 = 3. The look-ahead is bounded by the end of data, not by `to`.
    for (const char* p = b; p < e; ++p) {
        if (*p == '\r' && !(p + 1 < data.data() + data.size() && p[1] == '\n'))
            ++n;
    }
    return n;
}

// The end of the complete lines in data: after its last line break, where a "\r" as
// the very last byte is not yet complete (a "\n" may follow in the next block).
size_t CompleteLinesEnd(std::string_view data, bool eof)
{
    if (eof)
        return data.size();
    // For "ab\r\ncd\r" the final "\r" is set aside, then the scan backs up to 4, just after the
    // "\n"; "cd\r" waits for the next block. A block without a complete line gives 0.
    size_t end = data.size();
    if (end > 0 && data[end - 1] == '\r')
        --end;
    while (end > 0 && !IsBreak(data[end - 1]))
        --end;
    return end;
}

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int OpenForReading(const std::string& fs_path)
{
    // O_NONBLOCK keeps the open from hanging should the path have become a pipe since Walk checked
    // it, and O_NOCTTY keeps a terminal from becoming the controlling one.
    return ::open(fs_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

// Reads until buf holds `want` more bytes or the file ends; false on a read error.
bool ReadBlock(int fd, std::string& buf, size_t want, bool& eof)
{
    const size_t start = buf.size();
    // New bytes go behind what buf already holds, the unfinished line of the previous block. Every
    // exit trims buf to the bytes really read.
    buf.resize(start + want);
    size_t got = 0;
    while (got < want) {
        const ssize_t r = ::read(fd, buf.data() + start + got, want - got);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            buf.resize(start + got);
            return false;
        }
        if (r == 0) {
            eof = true;
            break;
        }
        got += static_cast<size_t>(r);
    }
    buf.resize(start + got);
    return true;
}

} // namespace

CGrepSearcher::CGrepSearcher(Params params) : m_params(std::move(params)) { open_file = OpenForReading; }

// The output has the input's length and every byte keeps its offset; SearchLines relies on this to
// use positions found in the folded copy on the original bytes.
void CGrepSearcher::FoldCase(std::string_view in, std::string& out)
{
    out.resize(in.size());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (platform::IsLeadByte(c) && i + 1 < n) {
            out[i] = in[i];
            out[i + 1] = in[i + 1];
            i += 2;
            continue;
        }
        out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
        ++i;
    }
}

void CGrepSearcher::FindInLine(std::string_view line, std::string_view word, bool whole_word,
                               std::vector<std::pair<size_t, size_t>>& marks)
{
    marks.clear();
    if (word.empty())
        return;
    const CUtility util;
    size_t boundary = 0;     // a character start at or before the candidate
    size_t prev_char = 0;    // the start of the character before `boundary`
    size_t pos = 0;
    while (pos + word.size() <= line.size()) {
        const size_t at = line.find(word, pos);
        if (at == std::string_view::npos)
            return;
        // Trail bytes can equal ASCII letters, so character starts are stepped from the line's
        // beginning. With the bytes 83 41 41 and the word "A", the first find is at 1 but boundary
        // jumps from 0 to 2, so the search resumes at 2 and matches there.
        while (boundary < at) {
            prev_char = boundary;
            boundary += platform::CharLength(line, boundary);
        }
        if (boundary != at) {
            // The candidate starts on a trail byte: look again from the next character.
            pos = boundary;
            continue;
        }
        const size_t end = at + word.size();
        bool counts = true;
        if (whole_word) {
            // A neighbour counts as a separator only if it is a single-byte character; the
            // distance to prev_char shows that for the one before, so a trail byte that looks like
            // a separator is not taken for one.
            const bool before_ok = at == 0
                || (at - prev_char == 1 && util.IsSeparator(line[at - 1]));
            const bool after_ok = end >= line.size()
                || (platform::CharLength(line, end) == 1 && util.IsSeparator(line[end]));
            counts = before_ok && after_ok;
        }
        if (counts)
            marks.emplace_back(at, word.size());
        // Matches never overlap: "AA" in "AAA" is marked once. A candidate refused by the
        // whole-word test is skipped in full too.
        pos = end;
    }
}

CGrepSearcher::Result CGrepSearcher::Run(const std::atomic<bool>& cancel)
{
    const Result r = Walk(m_params.fs_folder, std::string(), cancel);
    // Delivers the last partial batch, also after a cancel.
    Flush();
    return r;
}

CGrepSearcher::Result CGrepSearcher::Walk(const std::string& fs_dir, const std::string& rel,
                                          const std::atomic<bool>& cancel)
{
    DIR* dir = ::opendir(fs_dir.c_str());
    if (!dir) {
        const int code = errno;
        // An empty rel means the searched folder itself: failing to open it ends the search, while
        // an unreadable subfolder becomes a red line and the walk goes on.
        if (rel.empty()) {
            Flush();
            if (on_error)
                on_error(kSearchError, code);
            return kError;
        }
        AddFailure(rel, code);
        return kDone;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // readdir gives no useful order; sorting by bytes makes the result order repeatable. The
    // directory is closed by now, so deep recursion holds no directory descriptors open.
    std::sort(names.begin(), names.end());

    CFileNameFilter filter;
    filter.Add(m_params.mask);
    for (const std::string& name : names) {
        if (cancel.load())
            return kCancelled;
        const std::string fs_path = fs_dir + name;
        const std::string shown = rel + platform::FromFsPath(name);
        struct stat st {};
        if (::lstat(fs_path.c_str(), &st) != 0)
            continue; // gone since it was listed
        // Folders are handled before the mask test, so a mask such as "*.txt" still reaches files
        // in folders it does not match.
        if (S_ISDIR(st.st_mode)) {
            if (!m_params.subfolders)
                continue;
            Hint(m_params.folder + shown + "/" + m_params.mask);
            const Result r = Walk(fs_path + "/", shown + "/", cancel);
            if (r != kDone)
                return r;
            continue;
        }
        if (!filter.Match(platform::FromFsPath(name)))
            continue;
        if (S_ISLNK(st.st_mode)) {
            // A link is searched when it leads to a file; one to a folder is never
            // followed, so a link back to an ancestor cannot make the walk recurse.
            struct stat target {};
            if (::stat(fs_path.c_str(), &target) != 0) {
                AddFailure(shown, errno);
                continue;
            }
            if (!S_ISREG(target.st_mode))
                continue;
        } else if (!S_ISREG(st.st_mode)) {
            continue; // a pipe or device would block or never end
        }
        Hint(m_params.folder + shown);
        const Result r = SearchFile(fs_path, shown, cancel);
        if (r != kDone)
            return r;
    }
    return kDone;
}

CGrepSearcher::Result CGrepSearcher::SearchFile(const std::string& fs_path, const std::string& rel,
                                                const std::atomic<bool>& cancel)
{
    const int fd = open_file(fs_path);
    if (fd < 0) {
        // Saved at once, because the calls that follow may change errno.
        const int code = errno;
        if (IsSkippableOpenError(code)) {
            AddFailure(rel, code);
            return kDone;
        }
        Flush();
        if (on_error)
            on_error(kSearchError, code);
        return kError;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // Blocks are sized by what the file still holds, so a small file never costs a
    // full block (the last byte asked for past the end shows the end at once).
    struct stat st {};
    // The extra byte makes the end show in the same read: a 10000-byte file asks for 10001, gets
    // 10000 and then a zero read sets eof. Once the expected size is used up, left stays at 1 and
    // blocks of 4096 follow until the end, even if the file grows.
    size_t left = (::fstat(fd, &st) == 0 && st.st_size >= 0) ? static_cast<size_t>(st.st_size) + 1 : kBlockSize;
    auto next_block = [&left] {
        const size_t want = std::clamp<size_t>(left, 4096, kBlockSize);
        left = left > want ? left - want : 1;
        return want;
    };
    std::string buf;
    bool eof = false;
    size_t line_no = 0;
    try {
        if (!ReadBlock(fd, buf, next_block(), eof)) {
            const int code = errno;
            Flush();
            if (on_error)
                on_error(kBinaryCheckError, code);
            return kError;
        }
        if (std::memchr(buf.data(), '\0', std::min(buf.size(), kBinaryProbe)))
            return kDone;
        for (;;) {
            if (cancel.load())
                return kCancelled;
            const size_t limit = CompleteLinesEnd(buf, eof);
            SearchLines(buf, limit, fs_path, rel, line_no);
            if (eof)
                return kDone;
            // Only the unfinished line stays. With a limit of 0 nothing is erased and buf grows by
            // a block per round until a break or the end comes.
            buf.erase(0, limit);
            if (!ReadBlock(fd, buf, next_block(), eof)) {
                const int code = errno;
                Flush();
                if (on_error)
                    on_error(kSearchError, code);
                return kError;
            }
        }
    } catch (const std::bad_alloc&) {
        Flush();
        if (on_error)
            on_error(kNoMemory, ENOMEM);
        return kError;
    }
}

void CGrepSearcher::SearchLines(std::string_view data, size_t limit, const std::string& fs_path,
                                const std::string& rel, size_t& line_no)
{
    const std::string_view word = m_params.word;
    std::string_view hay = data.substr(0, limit);
    if (!m_params.case_sensitive) {
        FoldCase(hay, m_folded);
        hay = m_folded;
    }
    size_t counted = 0; // line_no counts the lines before this line start
    size_t pos = 0;
    std::vector<std::pair<size_t, size_t>> marks;
    while (!word.empty() && pos < limit) {
        // Searching the whole block at once means only lines with a candidate are split out. A
        // candidate may still start on a trail byte or fail the whole-word test, which FindInLine
        // decides.
        const void* found = ::memmem(hay.data() + pos, limit - pos, word.data(), word.size());
        if (!found)
            break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(found) - hay.data());
        size_t start = at;
        while (start > counted && !IsBreak(hay[start - 1]))
            --start;
        size_t end = at + word.size();
        while (end < limit && !IsBreak(hay[end]))
            ++end;
        line_no += CountBreaks(data, counted, start);
        counted = start;
        FindInLine(hay.substr(start, end - start), word, m_params.whole_word, marks);
        if (!marks.empty()) {
            CGrepHit hit;
            hit.fs_path = fs_path;
            hit.display = rel;
            hit.line = line_no + 1;
            // Taken from data, not hay, so the list shows the original case.
            hit.text.assign(data.substr(start, end - start));
            hit.marks = marks;
            AddHit(std::move(hit));
        }
        // Continues behind this line, so a line yields at most one hit however many matches it
        // has.
        pos = end;
    }
    // Counts the rest of the block, so line_no is right when the next block starts.
    line_no += CountBreaks(data, counted, limit);
}

void CGrepSearcher::AddHit(CGrepHit hit)
{
    m_batch.push_back(std::move(hit));
    if (m_batch.size() >= kBatchLines)
        Flush();
}

void CGrepSearcher::AddFailure(const std::string& rel, int code)
{
    CGrepHit hit;
    hit.display = rel;
    hit.text = rel + ": " + kNoAccess + " (" + platform::SystemErrorText(code) + ")";
    hit.failed = true;
    AddHit(std::move(hit));
}

void CGrepSearcher::Flush()
{
    if (m_batch.empty())
        return;
    std::vector<CGrepHit> batch;
    // The swap leaves m_batch empty before the callback takes the hits over.
    batch.swap(m_batch);
    if (on_hits)
        on_hits(std::move(batch));
}

void CGrepSearcher::Hint(const std::string& text)
{
    const long long now = NowMs();
    // The time limit covers the Flush below as well, so small batches go out at most every 100 ms.
    if (now - m_last_hint_ms < 100)
        return;
    m_last_hint_ms = now;
    Flush(); // hits found meanwhile show without waiting for a full batch
    if (on_hint)
        on_hint(text);
}
