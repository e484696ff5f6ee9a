#include "platform/sjistext.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// One conversion with iconv; invalid input bytes become `bad` and are skipped.
// Returns false if any byte had to be replaced.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out,
             std::string_view bad)
{
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    bool clean = true;
    const bool fromUtf8 = std::string_view(from) == "UTF-8";
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[4096];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, dst - buf);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (truncated sequence at the end): replace one byte.
            clean = false;
            out.append(bad);
            ++src;
            --left;
            // From UTF-8, the rest of the refused character goes with its first byte.
            if (fromUtf8)
                while (left > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80) { ++src; --left; }
        } else if (r > 0) {
            clean = false; // irreversible conversion done by iconv
        }
    }
    char* dst = buf;
    size_t room = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buf, dst - buf);
    iconv_close(cd);
    return clean;
}

} // namespace

namespace {

// The CP932 decoding table, built once from iconv: the UTF-16 unit of every
// single byte and of every lead/trail pair that converts to one character and
// back to the same bytes; 0 where the bytes are not such a character.
// (0x00 is never one: a NUL is kept as a byte, so editors never see it.)
struct CDecodeTable {
    char16_t single[256] = {};
    char16_t pair[256][256] = {};

    CDecodeTable()
    {
        iconv_t to = iconv_open("UTF-16LE", "CP932");
        iconv_t back = iconv_open("CP932", "UTF-16LE");
        if (to == reinterpret_cast<iconv_t>(-1) || back == reinterpret_cast<iconv_t>(-1))
            return;
        auto decode = [&](const unsigned char* bytes, size_t n) -> char16_t {
            char in[2] = {char(bytes[0]), n > 1 ? char(bytes[1]) : '\0'};
            char16_t out[4];
            char* src = in;
            char* dst = reinterpret_cast<char*>(out);
            size_t left = n, room = sizeof out;
            iconv(to, nullptr, nullptr, nullptr, nullptr);
            if (iconv(to, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0 ||
                room != sizeof out - 2)
                return 0;
            // Only a character that comes back as the same bytes is decoded.
            char again[4];
            char* usrc = reinterpret_cast<char*>(out);
            char* bdst = again;
            size_t uleft = 2, broom = sizeof again;
            iconv(back, nullptr, nullptr, nullptr, nullptr);
            if (iconv(back, &usrc, &uleft, &bdst, &broom) == static_cast<size_t>(-1) ||
                size_t(bdst - again) != n || std::memcmp(again, bytes, n) != 0)
                return 0;
            return out[0] >= 0xDC00 && out[0] <= 0xDCFF ? 0 : out[0];
        };
        for (int b = 1; b < 256; ++b) {
            const unsigned char one[1] = {static_cast<unsigned char>(b)};
            if (!IsLeadByte(static_cast<unsigned char>(b)))
                single[b] = decode(one, 1);
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLeadByte(static_cast<unsigned char>(lead)))
                continue;
            for (int trail = 1; trail < 256; ++trail) {
                const unsigned char two[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
                pair[lead][trail] = decode(two, 2);
            }
        }
        iconv_close(to);
        iconv_close(back);
    }
};

const CDecodeTable& Table()
{
    static const CDecodeTable table; // thread-safe initialisation
    return table;
}

} // namespace

bool IsCharacterPair(unsigned char lead, unsigned char trail) { return Table().pair[lead][trail] != 0; }

QString ToQt(std::string_view sjis)
{
    bool ascii = true;
    for (char c : sjis)
        if (static_cast<unsigned char>(c) >= 0x80 || c == 0) { ascii = false; break; }
    if (ascii)
        return QString::fromLatin1(sjis.data(), static_cast<qsizetype>(sjis.size()));
    // One pass over the table; a byte that is not part of a CP932 character
    // becomes U+DC00 + byte, which FromQt turns back into the byte.
    const CDecodeTable& t = Table();
    QString out(static_cast<qsizetype>(sjis.size()), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    char16_t* const base = dst;
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    const size_t n = sjis.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c != 0 && c < 0x80) {
            *dst++ = c;
            ++i;
        } else if (i + 1 < n && IsLeadByte(c) && t.pair[c][p[i + 1]]) {
            *dst++ = t.pair[c][p[i + 1]];
            i += 2;
        } else if (t.single[c]) {
            *dst++ = t.single[c];
            ++i;
        } else {
            *dst++ = char16_t(0xDC00 | c);
            ++i;
        }
    }
    out.truncate(static_cast<qsizetype>(dst - base));
    return out;
}

namespace {

bool IsKeptByte(char16_t c) { return c >= 0xDC00 && c <= 0xDCFF; }

// The CP932 encoding table, built once from iconv: the bytes iconv gives for
// every UTF-16 unit (one byte below 0x100, lead << 8 | trail above), so the
// table agrees with iconv's choice for characters CP932 has twice.
constexpr uint16_t kNoCode = 0xFFFF; // 0xFF is never a lead byte
struct CEncodeTable {
    uint16_t code[0x10000];

    CEncodeTable()
    {
        for (uint32_t u = 0; u < 0x10000; ++u)
            code[u] = kNoCode;
        iconv_t cd = iconv_open("CP932", "UTF-16LE");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return;
        for (uint32_t u = 0; u < 0x10000; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF)
                continue; // surrogates: no character of their own
            char in[2] = {char(u & 0xFF), char(u >> 8)};
            char out[4];
            char* src = in;
            char* dst = out;
            size_t left = 2, room = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0)
                continue;
            const size_t n = size_t(dst - out);
            if (n == 1)
                code[u] = static_cast<unsigned char>(out[0]);
            else if (n == 2)
                code[u] = uint16_t(static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]));
        }
        iconv_close(cd);
    }
};

const CEncodeTable& EncodeTable()
{
    static const CEncodeTable table; // thread-safe initialisation
    return table;
}

} // namespace

QString ToQtKeepBytes(std::string_view sjis) { return ToQt(sjis); }

namespace {

// Narrows eight UTF-16 units to `dst` when all are ASCII and none is a line end
// (LF, or a control below 0x20, which the caller looks at one by one); false,
// writing nothing, otherwise.
bool CopyAsciiBlock(const char16_t* src, char* dst)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    // Units 0x20-0x7F pass: above 0x7F or below 0x20 (LF among them) ends the block.
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(0x7F)),
                                         _mm_cmplt_epi16(v, _mm_set1_epi16(0x20)));
    if (_mm_movemask_epi8(outside) != 0)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(v, v));
    return true;
#else
    for (int k = 0; k < 8; ++k)
        if (src[k] < 0x20 || src[k] > 0x7F)
            return false;
    for (int k = 0; k < 8; ++k)
        dst[k] = char(src[k]);
    return true;
#endif
}

// One pass over the encoding table. A kept byte (U+DC00 + byte) is that byte
// again; a surrogate pair or any other unit CP932 lacks is one "?". With
// `crlf`, every line end of an editor's text is written as CR LF.
std::string Encode(const QString& text, bool crlf)
{
    const CEncodeTable& t = EncodeTable();
    const auto* p = reinterpret_cast<const char16_t*>(text.constData());
    const size_t n = static_cast<size_t>(text.size());
    // Sized for a text of mostly single bytes and grown when that runs out: a
    // buffer of two bytes a unit costs its page faults on a large text even where
    // it is never written.
    std::string out(n + n / 8 + 32, '\0');
    char* base = out.data();
    char* dst = base;
    for (size_t i = 0; i < n; ++i) {
        if (size_t(dst - base) + 16 > out.size()) {
            const size_t used = size_t(dst - base);
            out.resize(out.size() * 2);
            base = out.data();
            dst = base + used;
        }
        // Most of a script is ASCII: eight units in one step when none of them is
        // above 0x7F or a line end (each step writes at most eight bytes, which
        // the room made above always holds).
        if (i + 8 <= n && CopyAsciiBlock(p + i, dst)) {
            i += 7; // and the loop's own step
            dst += 8;
            continue;
        }
        const char16_t c = p[i];
        if (crlf && (c == u'\n' || c == 0x2028 || c == 0x2029)) {
            *dst++ = '\r';
            *dst++ = '\n';
            continue;
        }
        if (c < 0x80) {
            *dst++ = char(c);
            continue;
        }
        if (IsKeptByte(c)) {
            *dst++ = char(c & 0xFF);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF)
            ++i; // the low half goes with its high half
        const uint16_t code = t.code[c];
        if (code == kNoCode) {
            *dst++ = '?';
        } else if (code < 0x100) {
            *dst++ = char(code);
        } else {
            *dst++ = char(code >> 8);
            *dst++ = char(code & 0xFF);
        }
    }
    out.resize(size_t(dst - base));
    return out;
}

} // namespace

std::string FromQt(const QString& text) { return Encode(text, false); }

std::string FromQtCrLf(const QString& text) { return Encode(text, true); }

bool IsCleanSjis(std::string_view sjis)
{
    const CDecodeTable& t = Table();
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    for (size_t i = 0; i < sjis.size();) {
        const unsigned char c = p[i];
        if (c != 0 && c < 0x80) {
            ++i;
        } else if (i + 1 < sjis.size() && IsLeadByte(c) && t.pair[c][p[i + 1]]) {
            i += 2;
        } else if (t.single[c]) {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

std::string ToUtf8(std::string_view sjis)
{
    std::string utf8;
    Convert("UTF-8", "CP932", sjis, utf8, "\xEF\xBF\xBD");
    return utf8;
}

std::string FromUtf8(std::string_view utf8)
{
    std::string out;
    Convert("CP932", "UTF-8", utf8, out, "?");
    return out;
}

} // namespace platform
