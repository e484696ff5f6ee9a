// Text conversion between the program's Shift-JIS and UTF-8, character for character
// as a PostgreSQL server converts between its UTF8 and the SJIS client encoding.
//
// The driver connects to a UTF8 database in UTF8 and converts here instead of having
// the server convert every value, so the bytes the program sees and sends must be
// exactly those the server's own conversion gives, and a character the server would
// refuse must be refused here too:
//   - Shift-JIS is code page 932 without its user-defined area (lead bytes F0-F9): a
//     byte with the high bit set, outside half-width katakana, starts a two-byte
//     character; a lead byte without a valid trail byte is an invalid sequence, a
//     valid pair with no character is untranslatable.
//   - A character code page 932 has more than once comes back as one code: the JIS X
//     0208 one, else the IBM extension (FA-FC), else NEC row 13, else the NEC-selected
//     IBM extension (ED-EE). A few characters without a code of their own take that of
//     their look-alike (the yen sign 0x5C, the wave dash 0x8160 and five more).
//   - Anything else, four-byte UTF-8 included, is untranslatable; a NUL byte in
//     Shift-JIS is an invalid sequence.
// The tables are built once (from iconv's CP932) and never change, so any thread may
// call at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CPgSjisConverter {
public:
    // The first character that does not convert: where it starts and the bytes the
    // server names in its error (for an invalid Shift-JIS sequence, the lead byte and
    // the byte after it, or the lead byte alone at the end).
    struct Refusal {
        size_t at = 0;
        size_t length = 0;
        bool invalid = false; // an invalid Shift-JIS sequence, not an untranslatable character
    };

    static const CPgSjisConverter& Get();

    // Shift-JIS to UTF-8; false (out incomplete, `refusal` filled) at the first
    // character the server would refuse.
    bool ToUtf8(std::string_view sjis, std::string& out, Refusal* refusal = nullptr) const;
    // UTF-8 to Shift-JIS; the same for the other way.
    bool ToSjis(std::string_view utf8, std::string& out, Refusal* refusal = nullptr) const;
    // True when ToSjis would take the text; the check alone, for a whole row at once.
    bool IsSjisText(std::string_view utf8, Refusal* refusal = nullptr) const;

    // libpq's escaping of the UTF-8 form of `sjis` (the same characters with ASCII
    // bytes added) with each character that is not ASCII put back as the Shift-JIS
    // bytes it came from, so no character changes its code on the way.
    static std::string EscapedToSjis(std::string_view sjis, std::string_view escaped);

    // True when every byte is ASCII (0x00-0x7F): such a text is the same in both.
    static bool IsAscii(const char* text, size_t length);

private:
    CPgSjisConverter();
    // Steps over the UTF-8 character at utf8[i] (not ASCII); its Shift-JIS code, or -1
    // for a character Shift-JIS lacks (or bytes that are no UTF-8).
    int32_t NextSjisCode(std::string_view utf8, size_t& i) const;

    // UTF-8 of each Shift-JIS code (one byte or lead << 8 | trail): up to three bytes,
    // the first in the low byte, the length in the top byte; 0 where there is none.
    uint32_t m_utf8[0x10000] = {};
    // Shift-JIS code of each BMP code point; kNone where there is none.
    static constexpr uint16_t kNone = 0;
    uint16_t m_sjis[0x10000] = {};
};
