// Cuts a batch or script text into its statements at each ";" that stands outside
// string literals and comments: '...' (with '' inside), -- to the end of the
// line and /* ... */, and for PostgreSQL also E'...' (backslash escapes) and
// dollar-quoted $tag$ ... $tag$ bodies, so that a function body or an apostrophe
// in a comment never cuts a statement. A Shift-JIS lead byte takes the next byte
// along only when that is a trail byte (a 0x5C trail is never a backslash; a quote
// after a lead byte is a quote), as the EUC converter and the server read it.
// Double-quoted names are not considered, as before.
//
// A plain value; any thread.
#pragma once

#include <string>
#include <string_view>

class CStatementSplitter {
public:
    CStatementSplitter(std::string_view text, bool postgres) : m_text(text), m_postgres(postgres) {}

    // The next piece (up to, not including, its ";", or the rest of the text) into
    // piece; false when the text has been used up.
    bool Next(std::string& piece);

private:
    // The position just past the literal, comment or body that starts at i, or i
    // when none starts there.
    size_t SkipQuoted(size_t i) const;

    std::string_view m_text;
    bool m_postgres;
    size_t m_pos = 0;
    bool m_done = false;
};
