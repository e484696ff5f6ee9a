#include "platform/sjistext.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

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

bool IsKeptByte(QChar c) { return c.unicode() >= 0xDC00 && c.unicode() <= 0xDCFF; }

} // namespace

QString ToQtKeepBytes(std::string_view sjis) { return ToQt(sjis); }

std::string FromQt(const QString& text)
{
    // Kept bytes (see ToQtKeepBytes) are put back between converted runs.
    qsizetype kept = 0;
    while (kept < text.size() && !IsKeptByte(text[kept])) ++kept;
    if (kept < text.size()) {
        std::string out = FromQt(text.left(kept));
        qsizetype i = kept;
        while (i < text.size()) {
            if (IsKeptByte(text[i])) {
                out += char(text[i].unicode() & 0xFF);
                ++i;
                continue;
            }
            qsizetype j = i;
            while (j < text.size() && !IsKeptByte(text[j])) ++j;
            out += FromQt(text.mid(i, j - i));
            i = j;
        }
        return out;
    }
    QByteArray utf8 = text.toUtf8();
    bool ascii = true;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
    if (ascii)
        return std::string(utf8.constData(), utf8.size());
    std::string out;
    std::string_view in(utf8.constData(), utf8.size());
    Convert("CP932", "UTF-8", in, out, "?");
    return out;
}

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
