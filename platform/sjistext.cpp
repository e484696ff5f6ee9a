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

QString ToQt(std::string_view sjis)
{
    bool ascii = true;
    for (char c : sjis)
        if (static_cast<unsigned char>(c) >= 0x80 || c == 0) { ascii = false; break; }
    if (ascii)
        return QString::fromLatin1(sjis.data(), static_cast<qsizetype>(sjis.size()));
    // Straight to UTF-16; a byte that is not part of a CP932 character becomes
    // U+DC00 + byte, which FromQt turns back into the byte.
    QString out(static_cast<qsizetype>(sjis.size()), Qt::Uninitialized);
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(sjis.data(), static_cast<qsizetype>(sjis.size()));
    char16_t* base = reinterpret_cast<char16_t*>(out.data());
    char* dst = reinterpret_cast<char*>(base);
    size_t room = out.size() * sizeof(char16_t);
    char* src = const_cast<char*>(sjis.data());
    size_t left = sjis.size();
    while (left > 0) {
        // NUL converts fine but is kept as a byte too, so editors never see it.
        if (*src == 0) {
            *reinterpret_cast<char16_t*>(dst) = 0xDC00;
            dst += 2; room -= 2; ++src; --left;
            continue;
        }
        char* runEnd = static_cast<char*>(std::memchr(src, 0, left));
        size_t runLeft = runEnd ? size_t(runEnd - src) : left;
        const size_t before = runLeft;
        size_t r = iconv(cd, &src, &runLeft, &dst, &room);
        left -= before - runLeft;
        if (r == static_cast<size_t>(-1) && left > 0 && *src != 0) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            *reinterpret_cast<char16_t*>(dst) = char16_t(0xDC00 | static_cast<unsigned char>(*src));
            dst += 2; room -= 2; ++src; --left;
        }
    }
    iconv_close(cd);
    out.truncate(static_cast<qsizetype>(reinterpret_cast<char16_t*>(dst) - base));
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
    if (sjis.find('\0') != std::string_view::npos)
        return false;
    std::string utf8;
    if (!Convert("UTF-8", "CP932", sjis, utf8, "\xEF\xBF\xBD"))
        return false;
    std::string back;
    return Convert("CP932", "UTF-8", utf8, back, "?") && back == sjis;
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
