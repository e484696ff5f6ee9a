/*
 * Appends text to a growing memory mapping and indexes its line starts sparsely while the bytes go
 * in. New bytes pass a CR filter, are copied behind the old text and are then scanned for LFs,
 * which updates the line count, the last line's start and the marks together. Lookups
 * binary-search the marks and scan forward for LFs from the one found. Replacing rewinds this
 * shared state to the edited line and appends again from there.
 */
#include "app/consolelogstore.h"

#include "platform/sjistext.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int64_t kPage = 4096;

} // namespace

CConsoleLogStore::CConsoleLogStore()
{
    Reset();
}

CConsoleLogStore::~CConsoleLogStore()
{
    Release(m_text, m_text_capacity);
    Release(m_marks, m_marks_capacity);
}

template <typename T>
void CConsoleLogStore::Grow(T*& block, int64_t& capacity, int64_t needed)
{
    if (needed <= capacity)
        return;
    // Doubling costs nothing in memory: pages not yet written are not taken.
    int64_t count = std::max<int64_t>(capacity * 2, 16 * kPage / int64_t(sizeof(T)));
    // For text of capacity 65536 and a need of 200000, this goes from 131072 to 262144.
    while (count < needed)
        count *= 2;
    const size_t bytes = size_t(count) * sizeof(T);
    // The block may move here, so pointers into it taken before a Grow are stale afterwards.
    void* grown = block ? mremap(block, size_t(capacity) * sizeof(T), bytes, MREMAP_MAYMOVE)
                        : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Thrown before block and capacity change, so the old mapping stays valid and owned.
    if (grown == MAP_FAILED)
        throw std::bad_alloc();
    block = static_cast<T*>(grown);
    capacity = count;
}

template <typename T>
void CConsoleLogStore::Release(T*& block, int64_t& capacity)
{
    if (block)
        munmap(block, size_t(capacity) * sizeof(T));
    block = nullptr;
    capacity = 0;
}

void CConsoleLogStore::Reset()
{
    Grow(m_marks, m_marks_capacity, 1);
    m_marks[0] = {0, 0};
    m_mark_count = 1;
    m_line_count = 1;
    m_last_start = 0;
    m_size = 0;
    m_longest = 0;
}

void CConsoleLogStore::Clear()
{
    // The pages go back to the system; the next text starts in fresh ones.
    Release(m_text, m_text_capacity);
    Release(m_marks, m_marks_capacity);
    Reset();
}

void CConsoleLogStore::Append(std::string_view text)
{
    const char* p = text.data();
    const size_t n = text.size();
    if (!std::memchr(p, '\r', n)) {
        AppendClean(p, int64_t(n));
        return;
    }
    // A CR is never a trail byte, so it is a character of its own. It goes,
    // unless a lead byte standing alone is before it: without the CR that byte
    // would join the one after it into another character.
    size_t from = 0;
    bool loneLead = false;
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '\r') {
            if (!loneLead) {
                // Clean runs are appended in pieces: "ab\r\ncd" goes in as "ab" and then "\ncd". A
                // CR that is kept leaves `from` alone and so stays inside its run.
                AppendClean(p + from, int64_t(i - from));
                from = i + 1;
            }
            loneLead = false;
            ++i;
        } else if (c < 0x80) {
            loneLead = false;
            ++i;
        } else {
            const size_t length = platform::CharLength(text, i);
            loneLead = length == 1 && platform::IsLeadByte(c);
            i += length;
        }
    }
    AppendClean(p + from, int64_t(n - from));
}

void CConsoleLogStore::AppendClean(const char* bytes, int64_t count)
{
    if (count <= 0)
        return;
    Grow(m_text, m_text_capacity, m_size + count);
    std::memcpy(m_text + m_size, bytes, size_t(count));
    const int64_t from = m_size;
    m_size += count;
    IndexFrom(from);
}

// Needs m_last_start to be the start of the line that was open before `from`, so a line built from
// several appends is measured whole. Appending "ab\ncd" to an empty log gives two lines, the last
// starting at 3.
void CConsoleLogStore::IndexFrom(int64_t from)
{
    const char* end = m_text + m_size;
    for (const char* lf = static_cast<const char*>(std::memchr(m_text + from, '\n', size_t(m_size - from))); lf;
         lf = static_cast<const char*>(std::memchr(lf + 1, '\n', size_t(end - lf - 1)))) {
        const int64_t at = lf - m_text;
        m_longest = std::max(m_longest, at - m_last_start);
        m_last_start = at + 1;
        // The old count is the number of the line that starts after this LF, as lines count from
        // 0.
        const int64_t line = m_line_count++;
        if (line % kLinesPerMark == 0 || m_last_start - m_marks[m_mark_count - 1].offset > kMarkSpan) {
            Grow(m_marks, m_marks_capacity, m_mark_count + 1);
            m_marks[m_mark_count++] = {line, m_last_start};
        }
        // Text ending in LF leaves an empty last line, and there is nothing behind it to search.
        if (m_last_start == m_size)
            break;
    }
    m_longest = std::max(m_longest, m_size - m_last_start);
}

void CConsoleLogStore::Replace(int64_t from, int64_t length, std::string_view text)
{
    from = std::clamp<int64_t>(from, 0, m_size);
    length = std::clamp<int64_t>(length, 0, m_size - from);
    // Copied out first, because appending the new text overwrites these bytes.
    const std::string tail = m_size ? std::string(m_text + from + length, size_t(m_size - from - length)) : std::string();
    // Back to the line that holds `from`, as if the text had ended there.
    const int64_t line = LineOf(from);
    m_last_start = LineStart(line);
    // Keeps the marks up to the one that covers `line`; later ones are made again as the text is
    // indexed.
    m_mark_count = &MarkOfLine(line) - m_marks + 1;
    m_line_count = line + 1;
    m_size = from;
    Append(text);
    // Not filtered again, so a CR kept after a lone lead byte survives the move.
    AppendClean(tail.data(), int64_t(tail.size()));
}

const CConsoleLogStore::Mark& CConsoleLogStore::MarkOfLine(int64_t line) const
{
    return *(std::upper_bound(m_marks, m_marks + m_mark_count, line,
                              [](int64_t l, const Mark& m) { return l < m.line; }) - 1);
}

int64_t CConsoleLogStore::LineStart(int64_t line) const
{
    const Mark& mark = MarkOfLine(line);
    int64_t at = mark.offset;
    for (int64_t l = mark.line; l < line; ++l)
        at = static_cast<const char*>(std::memchr(m_text + at, '\n', size_t(m_size - at))) - m_text + 1;
    return at;
}

int64_t CConsoleLogStore::LineOf(int64_t offset) const
{
    if (m_size == 0)
        return 0;  // no text mapped yet
    const Mark& mark = *(std::upper_bound(m_marks, m_marks + m_mark_count, offset,
                                          [](int64_t o, const Mark& m) { return o < m.offset; }) - 1);
    int64_t line = mark.line;
    const char* end = m_text + std::min(offset, m_size);
    for (const char* p = m_text + mark.offset;
         (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr; ++p)
        ++line;
    return line;
}
