/*
 * Cuts a script at its top-level semicolons by walking it one character at a time. Next asks
 * SkipQuoted at each position and jumps past a literal, comment or dollar body that starts there,
 * so semicolons inside are not seen. The object holds a view and a position, so the text must
 * outlive it.
 */
#include "app/statementsplitter.h"

#include "platform/sjistext.h"

namespace {

bool IsTagChar(unsigned char c)
{
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

} // namespace

// An unclosed literal, comment or body runs to the end of the text, so the rest comes out as one
// piece.
size_t CStatementSplitter::SkipQuoted(size_t i) const
{
    const std::string_view t = m_text;
    const size_t n = t.size();
    const char c = t[i];
    // Only these characters can open a literal, a comment or a body: every other
    // one leaves at once, which is most of a script.
    if (c != '\'' && c != '-' && c != '/' && c != '$' && c != 'E' && c != 'e')
        return i;
    if (c == '-' && i + 1 < n && t[i + 1] == '-') {
        const size_t end = t.find('\n', i);
        return end == std::string_view::npos ? n : end + 1;
    }
    if (c == '/' && i + 1 < n && t[i + 1] == '*') {
        const size_t end = t.find("*/", i + 2);
        return end == std::string_view::npos ? n : end + 2;
    }
    const bool escaped = m_postgres && (c == 'E' || c == 'e') && i + 1 < n && t[i + 1] == '\'' &&
                         (i == 0 || !IsTagChar(static_cast<unsigned char>(t[i - 1])));
    if (c == '\'' || escaped) {
        size_t j = i + (escaped ? 2 : 1);
        while (j < n) {
            if (escaped && t[j] == '\\') {
                // An escape takes the backslash and one whole character: in E'a\'b' the middle
                // quote does not close the literal.
                j += 1 + (j + 1 < n ? platform::CharLength(t, j + 1) : 0);
                continue;
            }
            if (t[j] == '\'') {
                if (j + 1 < n && t[j + 1] == '\'') {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            j += platform::CharLength(t, j);
        }
        return n;
    }
    if (m_postgres && c == '$' && (i == 0 || !IsTagChar(static_cast<unsigned char>(t[i - 1])))) {
        size_t j = i + 1;
        // A digit cannot start a tag, so the parameter $1 does not open a body.
        while (j < n && IsTagChar(static_cast<unsigned char>(t[j])) && !(j == i + 1 && t[j] >= '0' && t[j] <= '9'))
            ++j;
        if (j < n && t[j] == '$') {
            const std::string_view tag = t.substr(i, j - i + 1);
            const size_t end = t.find(tag, j + 1);
            return end == std::string_view::npos ? n : end + tag.size();
        }
    }
    return i;
}

// What follows the last semicolon is a piece even when empty: "a;" gives "a", then "", then false.
bool CStatementSplitter::Next(std::string& piece)
{
    if (m_done)
        return false;
    const size_t start = m_pos;
    size_t i = start;
    while (i < m_text.size()) {
        if (m_text[i] == ';') {
            piece.assign(m_text.substr(start, i - start));
            m_pos = i + 1;
            return true;
        }
        const size_t past = SkipQuoted(i);
        i = past != i ? past : i + platform::CharLength(m_text, i);
    }
    piece.assign(m_text.substr(start));
    m_done = true;
    return true;
}
