// Conversion between the program's internal text (Shift-JIS, code page 932, in
// std::string) and Qt's QString. Every widget edge goes through these two calls.
// Thread-safe: each call uses its own iconv state.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform {

// CP932 bytes to QString. A byte that is not part of a CP932 character (a NUL,
// a lead byte without its trail, an unassigned code, a code that would not come
// back as the same bytes) becomes U+DC00 + byte, so nothing after it is lost and
// FromQt gives the original bytes back.
QString ToQt(std::string_view sjis);

// QString to CP932 bytes. A character CP932 cannot hold becomes "?"; a lone
// U+DC00..U+DCFF (what ToQtKeepBytes makes of a byte that is not CP932) becomes
// that byte again.
std::string FromQt(const QString& text);

// FromQt of an editor's text: each line end (LF, U+2028, U+2029) becomes CR LF.
std::string FromQtCrLf(const QString& text);

// The same as ToQt; named where keeping a file's bytes through an edit matters.
QString ToQtKeepBytes(std::string_view sjis);

// True when the bytes are CP932 characters only (no NUL, no stray lead byte, no
// unassigned or non-round-tripping code): what is shown is exactly what is there.
bool IsCleanSjis(std::string_view sjis);

// Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC).
inline bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool IsLeadByte(char c) { return IsLeadByte(static_cast<unsigned char>(c)); }

// True when lead + trail are one CP932 character (one that converts to Unicode and
// back to the same two bytes). ToQt decodes exactly these pairs as one character;
// any other lead byte stands alone.
bool IsCharacterPair(unsigned char lead, unsigned char trail);

// Length in bytes of the character at text[i] as ToQt decodes it: 2 only for a
// pair that is one CP932 character (one UTF-16 unit), else 1.
inline size_t DecodedCharLength(std::string_view text, size_t i)
{
    return i + 1 < text.size() && IsLeadByte(text[i]) &&
                   IsCharacterPair(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]))
               ? 2
               : 1;
}

// Shift-JIS trail byte (0x40-0x7E, 0x80-0xFC).
inline bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
inline bool IsTrailByte(char c) { return IsTrailByte(static_cast<unsigned char>(c)); }

// Length in bytes of the character starting at text[i]: 2 for a lead byte followed
// by a trail byte, else 1. A lead byte before anything else (a quote, a blank, a
// line end) stands alone and the byte after it is a character of its own: that is
// how the EUC converter and the servers read such a text, so every scanner of
// statement text goes by this to see the quotes and semicolons the server sees.
inline size_t CharLength(std::string_view text, size_t i)
{
    return (i + 1 < text.size() && IsLeadByte(text[i]) && IsTrailByte(text[i + 1])) ? 2 : 1;
}

// The same for a NUL-terminated text at p (the NUL is no trail byte).
inline size_t CharLength(const char* p) { return IsLeadByte(p[0]) && IsTrailByte(p[1]) ? 2 : 1; }

// The text converted to UTF-8, for file system paths and the profile file.
std::string ToUtf8(std::string_view sjis);
std::string FromUtf8(std::string_view utf8);

} // namespace platform
