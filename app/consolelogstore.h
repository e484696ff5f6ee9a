// The text of the console log, kept as the program's internal bytes (Shift-JIS)
// with LF line ends, and a sparse index of where lines start. A batch writes tens
// of megabytes of log in millions of short lines: as bytes the log costs about one
// byte a character, where a text document costs more than two, and only the lines
// on the screen are ever converted for drawing. The index marks every 16th line,
// and any line starting more than kMarkSpan bytes after the last mark, so that a
// line's start is found by scanning at most that far.
//
// Both buffers are mappings of their own that grow by remapping their pages, so
// a large log is never copied as it grows and never holds two copies at once. Offsets are byte offsets into the text; a position between the two
// bytes of a character is never produced by the store.
//
// Not thread-safe: the log's UI thread owns it.
#pragma once

#include <cstdint>
#include <string_view>

class CConsoleLogStore {
public:
    CConsoleLogStore();
    ~CConsoleLogStore();
    CConsoleLogStore(const CConsoleLogStore&) = delete;
    CConsoleLogStore& operator=(const CConsoleLogStore&) = delete;

    // Appends internal text; its CRs go (a CR LF line end becomes LF), except a
    // CR after a lead byte that stands alone, which keeps the two bytes apart.
    void Append(std::string_view text);
    // Replaces the bytes [from, from + length) by `text` (CRs as Append); what
    // followed them stays behind the new text.
    void Replace(int64_t from, int64_t length, std::string_view text);
    void Clear();

    bool IsEmpty() const { return m_size == 0; }
    int64_t Size() const { return m_size; }
    std::string_view Text() const { return {m_text, size_t(m_size)}; }
    std::string_view Text(int64_t from, int64_t to) const { return {m_text + from, size_t(to - from)}; }

    // Lines: an empty log has one empty line, and a text ending in LF has an
    // empty line after it, as an editor shows them.
    int64_t LineCount() const { return m_line_count; }
    int64_t LineStart(int64_t line) const;
    // The line's end, before its LF.
    int64_t LineEnd(int64_t line) const { return line + 1 < m_line_count ? LineStart(line + 1) - 1 : m_size; }
    std::string_view Line(int64_t line) const { return Text(LineStart(line), LineEnd(line)); }
    // The line that holds `offset` (an offset at a line's end is in that line).
    int64_t LineOf(int64_t offset) const;
    // The longest line seen since the last Clear, in bytes (a bound for the
    // horizontal extent; a rewritten line may have become shorter since).
    int64_t LongestLine() const { return m_longest; }

    static constexpr int64_t kLinesPerMark = 16;
    static constexpr int64_t kMarkSpan = 4096;

private:
    struct Mark {
        int64_t line, offset;
    };
    // The last mark at or before `line`.
    const Mark& MarkOfLine(int64_t line) const;

    // Appends bytes that hold no CR and indexes their line starts.
    void AppendClean(const char* bytes, int64_t count);
    void IndexFrom(int64_t from);
    // Makes room for `needed` elements; throws std::bad_alloc when the system has
    // no more.
    template <typename T>
    static void Grow(T*& block, int64_t& capacity, int64_t needed);
    template <typename T>
    static void Release(T*& block, int64_t& capacity);
    void Reset();

    char* m_text = nullptr;
    int64_t m_size = 0;
    int64_t m_text_capacity = 0;
    Mark* m_marks = nullptr;  // the first is line 0 at offset 0
    int64_t m_mark_count = 0;
    int64_t m_marks_capacity = 0;
    int64_t m_line_count = 1;
    int64_t m_last_start = 0;  // where the last line starts
    int64_t m_longest = 0;
};
