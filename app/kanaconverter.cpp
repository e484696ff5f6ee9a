/*
 * Walks CP932 text one character at a time, turning each into a UTF-16 code, mapping that code for
 * the chosen mode and turning the result back into CP932 bytes. Convert drives the loop: Decode
 * supplies the current character and the one after it, MapChar picks the replacement, and Encode
 * checks that CP932 can hold it. An empty result from MapChar or Encode means the original bytes
 * are copied through. Decode and Encode share two caches under one mutex, while the full-to-half
 * table is built once on first use and only read afterwards.
 */
#include "app/kanaconverter.h"

#include "platform/sjistext.h"

#include <QChar>
#include <QString>

#include <mutex>
#include <unordered_map>

namespace {

// Half-width katakana U+FF61..U+FF9F and their full-width forms.
constexpr char16_t kFullOfHalf[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};
constexpr char16_t kHalfFirst = 0xFF61;
constexpr char16_t kHalfLast = 0xFF9F;
constexpr char16_t kHalfVoiced = 0xFF9E;     // ﾞ
constexpr char16_t kHalfSemiVoiced = 0xFF9F; // ﾟ

// The index is not checked, so callers must pass a code from kHalfFirst to kHalfLast.
char16_t FullOfHalf(char16_t c) { return kFullOfHalf[c - kHalfFirst]; }

// Half-width kana that take a voiced mark (ｶ..ﾄ, ﾊ..ﾎ, ｳ) or a semi-voiced one (ﾊ..ﾎ).
bool TakesVoiced(char16_t half) { return (half >= 0xFF76 && half <= 0xFF84) || (half >= 0xFF8A && half <= 0xFF8E) || half == 0xFF73; }
bool TakesSemiVoiced(char16_t half) { return half >= 0xFF8A && half <= 0xFF8E; }

char16_t VoicedOf(char16_t half)
{
    // Full-width kana sit just before their voiced forms: ｶ gives U+30AB, plus 1 is U+30AC (ガ). ｳ
    // is the exception, because U+30A6 plus 1 is the small ェ.
    return half == 0xFF73 ? char16_t(0x30F4) : char16_t(FullOfHalf(half) + 1); // ヴ, or the next code
}

// Full-width katakana and marks back to their half-width spelling (one or two
// characters); empty when there is none.
QString HalfOfFull(char16_t c)
{
    static const std::unordered_map<char16_t, QString> table = [] {
        std::unordered_map<char16_t, QString> t;
        for (char16_t h = kHalfFirst; h <= kHalfLast; ++h) {
            t.emplace(FullOfHalf(h), QString(QChar(h)));
            if (TakesVoiced(h))
                t.emplace(VoicedOf(h), QString(QChar(h)) + QChar(kHalfVoiced));
            // ﾊ therefore fills three entries: ハ U+30CF, バ U+30D0 and パ U+30D1.
            if (TakesSemiVoiced(h))
                t.emplace(char16_t(FullOfHalf(h) + 2), QString(QChar(h)) + QChar(kHalfSemiVoiced));
        }
        return t;
    }();
    auto it = table.find(c);
    return it == table.end() ? QString() : it->second;
}

// Character codes: CP932 character -> Unicode, and back, cached as met.
std::mutex g_cache_lock;
std::unordered_map<unsigned, char16_t> g_decode;
std::unordered_map<char16_t, std::string> g_encode;

// Needs at least one byte in `ch`. U+FFFD stands for anything that does not decode to a single
// UTF-16 unit, and Convert then leaves those bytes alone.
char16_t Decode(std::string_view ch)
{
    const unsigned char b0 = static_cast<unsigned char>(ch[0]);
    if (ch.size() == 1) {
        if (b0 < 0x80)
            return b0;
        // Single-byte katakana run parallel to the Unicode block: 0xB1 is 0x10 past 0xA1, giving
        // U+FF71 (ｱ).
        if (b0 >= 0xA1 && b0 <= 0xDF)
            return char16_t(kHalfFirst + (b0 - 0xA1));
        return 0xFFFD;
    }
    const unsigned code = (unsigned(b0) << 8) | static_cast<unsigned char>(ch[1]);
    std::lock_guard<std::mutex> hold(g_cache_lock);
    auto it = g_decode.find(code);
    if (it != g_decode.end())
        return it->second;
    const QString q = platform::ToQt(ch);
    const char16_t u = q.size() == 1 ? q[0].unicode() : char16_t(0xFFFD);
    g_decode.emplace(code, u);
    return u;
}

// The CP932 bytes of `c`, or empty when CP932 has no such character.
std::string Encode(char16_t c)
{
    if (c < 0x80)
        return std::string(1, char(c));
    std::lock_guard<std::mutex> hold(g_cache_lock);
    auto it = g_encode.find(c);
    if (it != g_encode.end())
        return it->second;
    std::string bytes = platform::FromQt(QString(QChar(c)));
    // A real question mark is ASCII and has returned above, so "?" here can only be the substitute
    // for an unmappable character. The empty result is cached too.
    if (bytes == "?")
        bytes.clear();
    g_encode.emplace(c, bytes);
    return bytes;
}

// The converted form of one character (plus the mark that follows it, for the
// half-width kana that combine with it); empty when the character stays.
QString MapChar(char16_t c, char16_t next, bool& took_next, CKanaConverter::Mode mode)
{
    took_next = false;
    switch (mode) {
    case CKanaConverter::UPPERCASE:
    case CKanaConverter::LOWERCASE: {
        const QChar q(c);
        const QChar m = mode == CKanaConverter::UPPERCASE ? q.toUpper() : q.toLower();
        return m == q ? QString() : QString(m);
    }
    case CKanaConverter::FULLWIDTH:
        // The space needs its own case: adding 0xFEE0 would give U+FF00, not the ideographic space
        // U+3000.
        if (c == 0x20)
            return QString(QChar(0x3000));
        if (c >= 0x21 && c <= 0x7E)
            return QString(QChar(char16_t(c + 0xFEE0)));
        if (c >= kHalfFirst && c <= kHalfLast) {
            // A mark is consumed only after a kana that can carry it. For ｱﾞ the ｱ becomes ア
            // alone, and the mark is converted on the next round to U+309B.
            if (next == kHalfVoiced && TakesVoiced(c)) {
                took_next = true;
                return QString(QChar(VoicedOf(c)));
            }
            if (next == kHalfSemiVoiced && TakesSemiVoiced(c)) {
                took_next = true;
                return QString(QChar(char16_t(FullOfHalf(c) + 2)));
            }
            return QString(QChar(FullOfHalf(c)));
        }
        return {};
    case CKanaConverter::HALFWIDTH:
        if (c == 0x3000)
            return QStringLiteral(" ");
        if (c >= 0xFF01 && c <= 0xFF5E)
            return QString(QChar(char16_t(c - 0xFEE0)));
        return HalfOfFull(c);
    case CKanaConverter::HIRAGANA:
        if (c >= 0x30A1 && c <= 0x30F6)
            return QString(QChar(char16_t(c - 0x60)));
        if (c == 0x30FD || c == 0x30FE)
            return QString(QChar(char16_t(c - 0x60)));
        return {};
    case CKanaConverter::KATAKANA:
        if ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E)
            return QString(QChar(char16_t(c + 0x60)));
        return {};
    }
    return {};
}

} // namespace

std::string CKanaConverter::Convert(std::string_view sjis, Mode mode)
{
    std::string out;
    out.reserve(sjis.size() + sjis.size() / 2);
    size_t i = 0;
    while (i < sjis.size()) {
        const size_t len = platform::CharLength(sjis, i);
        const std::string_view ch = sjis.substr(i, len);
        const char16_t c = Decode(ch);
        char16_t next = 0;
        size_t nextLen = 0;
        // At the end of the text `next` stays 0, which matches neither mark.
        if (i + len < sjis.size()) {
            nextLen = platform::CharLength(sjis, i + len);
            next = Decode(sjis.substr(i + len, nextLen));
        }
        bool tookNext = false;
        const QString mapped = c == 0xFFFD ? QString() : MapChar(c, next, tookNext, mode);
        std::string bytes;
        bool encodable = !mapped.isEmpty();
        for (QChar m : mapped) {
            const std::string b = Encode(m.unicode());
            if (b.empty()) {
                encodable = false;
                break;
            }
            bytes += b;
        }
        // The bytes are added only when the whole replacement could be encoded, so no partial
        // result gets out. Otherwise just the current character is copied and a mark taken with it
        // is not skipped, but handled on the next round.
        if (encodable) {
            out += bytes;
            i += len + (tookNext ? nextLen : 0);
        } else {
            out.append(ch);
            i += len;
        }
    }
    return out;
}
