/*
 * Two lookup tables carry the conversion: one from each Shift-JIS code to packed UTF-8, and its
 * inverse from code point to code. The private constructor fills the first through iconv and
 * derives the second from it, so the order of its steps matters. After that the converters only
 * read the tables, walking the input once and stopping at the first character without an entry.
 * The escaping helper needs no table, because it copies the original bytes back by position.
 */
#include "drivers/postgresql/pgsjisconverter.h"

#include <cstring>
#include <iconv.h>

namespace {

// Bytes 0x80, 0xA0 and 0xFD to 0xFF are neither a head nor a single, so ToUtf8 reports a sequence
// starting with one as invalid.
bool IsHead(unsigned c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTail(unsigned c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
// The server reads these bytes as one character each; any other byte with the high
// bit set starts a pair.
bool IsSingle(unsigned c) { return c < 0x80 || (c >= 0xA1 && c <= 0xDF); }
// Code page 932's user-defined area: the server has no characters there.
bool IsUserDefined(unsigned lead) { return lead >= 0xF0 && lead <= 0xF9; }

// The bytes E3 81 82 pack to 0x038281E3. The length in the top byte keeps an entry for a real
// character from being 0, which marks an empty slot.
uint32_t Pack(const unsigned char* utf8, size_t n)
{
    uint32_t packed = uint32_t(n) << 24;
    for (size_t k = 0; k < n; ++k)
        packed |= uint32_t(utf8[k]) << (8 * k);
    return packed;
}

// Undoes Pack down to the code point: 0x038281E3 gives 0x3042. With at most three bytes the result
// stays below 0x10000, so it can index m_sjis.
uint32_t CodePoint(uint32_t packed)
{
    const unsigned n = packed >> 24;
    const unsigned b0 = packed & 0xFF, b1 = (packed >> 8) & 0xFF, b2 = (packed >> 16) & 0xFF;
    if (n == 1)
        return b0;
    if (n == 2)
        return (b0 & 0x1F) << 6 | (b1 & 0x3F);
    return (b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
}

// Which of several codes of one character comes back from UTF-8 (lower wins).
int Rank(unsigned code)
{
    // One-byte codes have lead 0 and so rank 0, like the ordinary two-byte codes.
    const unsigned lead = code >> 8;
    if (lead >= 0xFA)
        return 1; // IBM extension
    if (lead == 0x87)
        return 2; // NEC row 13
    if (lead == 0xED || lead == 0xEE)
        return 3; // NEC-selected IBM extension
    return 0;
}

// Characters with no code of their own that take the code of their look-alike.
struct OneWay {
    uint16_t code_point;
    uint16_t code;
};
// These apply towards Shift-JIS only: U+00A5 goes out as 0x5C, but 0x5C comes back as a backslash.
constexpr OneWay kOneWay[] = {
    {0x00A2, 0x8191}, // CENT SIGN as FULLWIDTH CENT SIGN
    {0x00A3, 0x8192}, // POUND SIGN as FULLWIDTH POUND SIGN
    {0x00A5, 0x005C}, // YEN SIGN as the backslash byte
    {0x00AC, 0x81CA}, // NOT SIGN as FULLWIDTH NOT SIGN
    {0x2016, 0x8161}, // DOUBLE VERTICAL LINE as PARALLEL TO
    {0x203E, 0x007E}, // OVERLINE as the tilde byte
    {0x2212, 0x817C}, // MINUS SIGN as FULLWIDTH HYPHEN-MINUS
    {0x301C, 0x8160}, // WAVE DASH as FULLWIDTH TILDE
};

} // namespace

const CPgSjisConverter& CPgSjisConverter::Get()
{
    static const CPgSjisConverter converter; // thread-safe initialisation
    return converter;
}

CPgSjisConverter::CPgSjisConverter()
{
    // Starting at 1 leaves the entry for NUL at 0.
    for (unsigned c = 1; c < 0x80; ++c) {
        const unsigned char b = static_cast<unsigned char>(c);
        m_utf8[c] = Pack(&b, 1);
    }
    // If iconv cannot open CP932, only ASCII and the look-alike entries get filled, and other
    // characters are refused.
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        auto decode = [&](unsigned code) {
            char in[2] = {char(code >> 8), char(code & 0xFF)};
            unsigned char out[8];
            // A one-byte code sits in the second element, so the source pointer skips the zero
            // before it.
            char* src = code < 0x100 ? in + 1 : in;
            size_t left = code < 0x100 ? 1 : 2;
            char* dst = reinterpret_cast<char*>(out);
            size_t room = sizeof out;
            // Returns the descriptor to its initial state, so a failed code cannot affect the next
            // one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0)
                return;
            const size_t n = sizeof out - room;
            // Pack has room for three bytes at most; results of any other length leave the slot
            // empty.
            if (n >= 2 && n <= 3 && out[0] >= 0xC2)
                m_utf8[code] = Pack(out, n);
        };
        for (unsigned c = 0xA1; c <= 0xDF; ++c)
            decode(c);
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsHead(lead) || IsUserDefined(lead))
                continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
                if (IsTail(trail))
                    decode(lead << 8 | trail);
        }
        iconv_close(cd);
    }
    for (unsigned code = 1; code < 0x10000; ++code) {
        if (!m_utf8[code])
            continue;
        // Codes arrive in ascending order and only a strictly lower rank replaces one, so the
        // lowest code wins a tie. A code with lead 0xFA (rank 1) still displaces an earlier one
        // with lead 0xED (rank 3).
        uint16_t& slot = m_sjis[CodePoint(m_utf8[code])];
        if (slot == kNone || Rank(code) < Rank(slot))
            slot = uint16_t(code);
    }
    // Must follow the loop above, as these assignments overwrite whatever it stored.
    for (const OneWay& extra : kOneWay)
        m_sjis[extra.code_point] = extra.code;
}

bool CPgSjisConverter::IsAscii(const char* text, size_t length)
{
    // Collects the bits of all bytes and tests once at the end. An empty text counts as ASCII.
    uint64_t seen = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        seen |= word;
    }
    for (; i < length; ++i)
        seen |= static_cast<unsigned char>(text[i]);
    return (seen & 0x8080808080808080ULL) == 0;
}

bool CPgSjisConverter::ToUtf8(std::string_view sjis, std::string& out, Refusal* refusal) const
{
    // The input must not be a view into `out`, which is emptied before the input is read.
    out.clear();
    // Enough for two-byte characters that become three; half-width katakana grow from one byte to
    // three, and append then enlarges the buffer.
    out.reserve(sjis.size() + sjis.size() / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    const size_t n = sjis.size();
    size_t i = 0;
    while (i < n) {
        size_t run = i;
        while (run < n && p[run] < 0x80 && p[run] != 0)
            ++run;
        out.append(sjis.data() + i, run - i);
        i = run;
        if (i >= n)
            break;
        const unsigned c = p[i];
        unsigned code = c;
        size_t length = 1;
        bool invalid = c == 0; // a NUL is no character of a text
        if (!IsSingle(c)) {
            // The bytes 82 A0 form code 0x82A0. A bad pair keeps length 2 so that the refusal
            // covers both bytes.
            length = i + 1 < n ? 2 : 1;
            invalid = length < 2 || !IsHead(c) || !IsTail(p[i + 1]);
            code = invalid ? 0 : (c << 8 | p[i + 1]);
        }
        const uint32_t packed = invalid ? 0 : m_utf8[code];
        // A pair such as F0 40 is well formed but has no entry, so it is refused with `invalid`
        // false.
        if (!packed) {
            if (refusal)
                *refusal = Refusal{i, length, invalid};
            return false;
        }
        const unsigned char bytes[3] = {static_cast<unsigned char>(packed), static_cast<unsigned char>(packed >> 8),
                                        static_cast<unsigned char>(packed >> 16)};
        out.append(reinterpret_cast<const char*>(bytes), packed >> 24);
        i += length;
    }
    return true;
}

// `i` must be inside the text. It moves forward on failure too, which is how callers get the
// length of the refused character.
int32_t CPgSjisConverter::NextSjisCode(std::string_view utf8, size_t& i) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    const unsigned c = p[i];
    auto more = [&](size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
    uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF && more(1)) {
        cp = (c & 0x1F) << 6 | (p[i + 1] & 0x3F);
        i += 2;
    } else if (c >= 0xE0 && c <= 0xEF && more(1) && more(2)) {
        cp = (c & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
        i += 3;
        if (cp < 0x800)
            return -1; // an overlong form is no character
    } else if (c >= 0xF0 && c <= 0xF4 && more(1) && more(2) && more(3)) {
        i += 4; // beyond the BMP: Shift-JIS has none of these
        return -1;
    } else {
        // A stray or truncated byte is consumed alone.
        ++i;
        return -1;
    }
    const uint16_t code = m_sjis[cp];
    return code == kNone ? -1 : code;
}

bool CPgSjisConverter::ToSjis(std::string_view utf8, std::string& out, Refusal* refusal) const
{
    const size_t n = utf8.size();
    if (IsAscii(utf8.data(), n)) {
        out.assign(utf8.data(), n);
        return true;
    }
    // Shift-JIS never takes more bytes than UTF-8 for the same text.
    out.resize(n);
    char* dst = out.data();
    char* const base = dst;
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            *dst++ = char(c);
            ++i;
            continue;
        }
        const size_t start = i;
        const int32_t code = NextSjisCode(utf8, i);
        if (code < 0) {
            if (refusal)
                *refusal = Refusal{start, i - start, false};
            // Trims the buffer to the characters converted before the refusal.
            out.resize(size_t(dst - base));
            return false;
        }
        if (code >= 0x100)
            *dst++ = char(code >> 8);
        *dst++ = char(code & 0xFF);
    }
    out.resize(size_t(dst - base));
    return true;
}

bool CPgSjisConverter::IsSjisText(std::string_view utf8, Refusal* refusal) const
{
    if (IsAscii(utf8.data(), utf8.size()))
        return true;
    // The same walk as ToSjis without output; the two must accept the same characters.
    for (size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t start = i;
        if (NextSjisCode(utf8, i) < 0) {
            if (refusal)
                *refusal = Refusal{start, i - start, false};
            return false;
        }
    }
    return true;
}

// Walks both texts in step, matching their non-ASCII characters by order. `sjis` must be text that
// ToUtf8 accepts, otherwise the positions drift apart.
std::string CPgSjisConverter::EscapedToSjis(std::string_view sjis, std::string_view escaped)
{
    std::string out;
    out.reserve(escaped.size());
    size_t i = 0; // the next character of `sjis`
    for (size_t j = 0; j < escaped.size();) {
        const unsigned char c = static_cast<unsigned char>(escaped[j]);
        if (c < 0x80) {
            out += char(c);
            ++j;
            continue;
        }
        // ASCII is taken from `escaped`, so it is skipped here. A trail byte in the ASCII range,
        // as in 95 5C, is not mistaken for one because `i` moves past the whole pair.
        while (i < sjis.size() && static_cast<unsigned char>(sjis[i]) < 0x80)
            ++i;
        const size_t length = i < sjis.size() && IsSingle(static_cast<unsigned char>(sjis[i])) ? 1 : 2;
        out.append(sjis.substr(i, length));
        i += length;
        // The UTF-8 lead byte tells how many bytes to step over.
        j += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    }
    return out;
}
