#include "drivers/eucsjisconverter.h"
#include "platform/sjistext.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

namespace {

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct RoundTrip {
    const char* name;
    std::string sjis;
    std::string euc;
};

// Pairs that convert into each other in both directions.
const std::vector<RoundTrip> kBothWays = {
    {"ascii", "SELECT 1;\r\n", "SELECT 1;\r\n"},
    {"hiragana", "\x82\xA0", "\xA4\xA2"},
    {"geta mark", "\x81\xAC", "\xA2\xAE"},
    {"half-width katakana", "\xB1", "\x8E\xB1"},
    {"user-defined first rows", "\xF0\x40", "\xF5\xA1"},
    {"user-defined last of JIS X 0208 rows", "\xF4\xFC", "\xFE\xFE"},
    {"user-defined lead 0xF5", "\xF5\x40", "\x8F\xF5\xA1"},
    {"user-defined last", "\xF9\xFC", "\x8F\xFE\xFE"},
    {"small roman numeral one", "\xFA\x40", "\x8F\xF3\xF3"},
    {"numero sign", "\xFA\x59", "\x8F\xF4\xAC"},
    {"broken bar", "\xFA\x55", "\x8F\xA2\xC3"},
    {"last IBM extension", "\xFC\x4B", "\x8F\xF4\xFE"},
    {"NEC row 13 stays", "\x87\x40", "\xAD\xA1"},
    {"mixed", std::string("a\xB1\x82\xA0" "b\xFA\x40", 8), std::string("a\x8E\xB1\xA4\xA2" "b\x8F\xF3\xF3", 10)},
};

TEST(EucSjisConverter, ConvertsExampleRowsBothWays)
{
    CEucSjisConverter conv;
    for (const auto& row : kBothWays) {
        EXPECT_EQ(Hex(conv.SjisToEuc(row.sjis)), Hex(row.euc)) << row.name;
        EXPECT_EQ(Hex(conv.EucToSjis(row.euc)), Hex(row.sjis)) << row.name;
    }
}

struct OneWay {
    const char* name;
    std::string from;
    std::string to;
};

TEST(EucSjisConverter, FoldsShiftJisDuplicatesAndReplacesWhatHasNoCounterpart)
{
    const std::vector<OneWay> cases = {
        {"NEC-selected not sign", "\xEE\xF9", "\xA2\xCC"},
        {"IBM not sign", "\xFA\x54", "\xA2\xCC"},
        {"IBM because", "\xFA\x5B", "\xA2\xE8"},
        {"NEC-selected kanji", "\xED\x40", "\x8F\xD4\xE3"},
        {"row without characters 0xEB", "\xEB\x40", "\xA2\xAE"},
        {"row without characters 0xEF", "\xEF\xFC", "\xA2\xAE"},
        {"unassigned IBM code", "\xFC\xFC", "\xA2\xAE"},
        {"no trail byte at the end", "A\x82", "A\xA2\xAE"},
        // An ASCII byte after a lead byte is never swallowed: an escaped quote stays doubled.
        {"invalid trail byte stays itself", "\x82\x20Z", "\xA2\xAE Z"},
        {"quote after a lead byte", "x\x81''; drop", "x\xA2\xAE''; drop"},
        {"meaningless single bytes", "\x80\xA0\xFD\xFF", "????"},
    };
    CEucSjisConverter conv;
    for (const auto& c : cases)
        EXPECT_EQ(Hex(conv.SjisToEuc(c.from)), Hex(c.to)) << c.name;
}

TEST(EucSjisConverter, EucToSjisHandlesShortAndForeignInput)
{
    const std::vector<OneWay> cases = {
        {"lone SS2 at the end", "A\x8E", "A?"},
        {"SS2 with a byte that is no katakana", "\x8E\x41Z", "?AZ"},
        {"SS2 before a quote keeps the quote", "\x8E'", "?'"},
        {"truncated two-byte character", std::string("\xA4\xA2\xA4", 3), "\x82\xA0\x81\xAC"},
        {"invalid second byte", "\xA4\x41Z", "\x81\xAC" "AZ"},
        {"a bad lead byte before a quote keeps the quote", "\xA4'; drop", "\x81\xAC'; drop"},
        {"SS3 with one byte", "\x8F\xB0", "\x81\xAC"},
        {"SS3 alone", "\x8F", "\x81\xAC"},
        {"JIS X 0212 outside the tables", "\x8F\xB0\xA1", "\x81\xAC"},
        {"JIS X 0212 from the NEC-selected kanji", "\x8F\xD4\xE3", "\xFA\x5C"},
        {"C1 byte", "\x85", "?"},
        {"not sign", "\xA2\xCC", "\x81\xCA"},
    };
    CEucSjisConverter conv;
    for (const auto& c : cases)
        EXPECT_EQ(Hex(conv.EucToSjis(c.from)), Hex(c.to)) << c.name;
}

TEST(EucSjisConverter, StopsAtTheGivenLengthOrTheNul)
{
    CEucSjisConverter conv;
    const char euc[] = "\xA4\xA2\xA4\xA4";
    // The second character is cut by the length: its second byte is never read.
    EXPECT_EQ(Hex(conv.EucToSjis(euc, 3)), Hex("\x82\xA0\x81\xAC"));
    EXPECT_EQ(Hex(conv.EucToSjis(euc, CEucSjisConverter::kNulTerminated)), Hex("\x82\xA0\x82\xA2"));
    const char sjis[] = "\x82\xA0\x82\xA2";
    EXPECT_EQ(Hex(conv.SjisToEuc(sjis, 3)), Hex("\xA4\xA2\xA2\xAE"));
    EXPECT_EQ(Hex(conv.SjisToEuc(sjis, CEucSjisConverter::kNulTerminated)), Hex("\xA4\xA2\xA4\xA4"));
    // An explicit length carries a NUL through; a null text is empty.
    EXPECT_EQ(conv.SjisToEuc("a\0b", 3), std::string("a\0b", 3));
    EXPECT_EQ(conv.EucToSjis(nullptr, CEucSjisConverter::kNulTerminated), "");
    EXPECT_EQ(conv.SjisToEuc(nullptr, 5), "");
}

// JIS X 0212 to UTF-8 through glibc, independent of the generated tables.
std::string EucToUtf8(const std::string& euc)
{
    iconv_t cd = iconv_open("UTF-8", "EUC-JP");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "";
    std::string in = euc;
    char out[16] = {};
    char* ip = in.data();
    char* op = out;
    size_t il = in.size();
    size_t ol = sizeof(out);
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    return r == static_cast<size_t>(-1) ? "" : std::string(out, op - out);
}

// Every double-byte code goes to EUC-JP and back; what comes back is the code itself
// or the one code that stands for the same character.
TEST(EucSjisConverter, EveryDoubleByteCodeSurvivesTheRoundTripOrFoldsAsExpected)
{
    CEucSjisConverter conv;
    const std::string geta = "\x81\xAC";
    int checked_by_glibc = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string euc = conv.SjisToEuc(code);
            const std::string back = conv.EucToSjis(euc);
            const std::string utf8 = platform::ToUtf8(code);
            const bool assigned = utf8.find("\xEF\xBF\xBD") == std::string::npos;
            SCOPED_TRACE(Hex(code) + " -> " + Hex(euc) + " -> " + Hex(back));
            if (lead == 0xEB || lead == 0xEC || lead == 0xEF) {
                EXPECT_EQ(back, geta);
            } else if (lead == 0xED || lead == 0xEE) {
                if (assigned) {
                    // NEC-selected: the IBM extension code (or the standard not sign).
                    EXPECT_EQ(platform::ToUtf8(back), utf8);
                    EXPECT_TRUE(back == "\x81\xCA" || (back >= "\xFA\x40" && back <= "\xFC\x4B"));
                } else {
                    // Unassigned: JIS rows 0x79-0x7C come back as user-defined codes.
                    const std::string user_defined{static_cast<char>(lead + 5), static_cast<char>(trail)};
                    EXPECT_EQ(back, user_defined);
                }
            } else if (lead >= 0xFA && !assigned) {
                EXPECT_EQ(back, geta);
            } else if (code == "\xFA\x54" || code == "\xFA\x5B") {
                // IBM not sign and because: the JIS X 0208 character comes back.
                EXPECT_EQ(platform::ToUtf8(back), utf8);
                EXPECT_EQ(static_cast<unsigned char>(back[0]), 0x81);
            } else {
                EXPECT_EQ(back, code);
            }
            // A JIS X 0212 code that is not one of the spare run 0x7373-0x747E must be
            // the same character in glibc's EUC-JP (the broken bar excepted: its
            // published mappings differ).
            const bool spare = euc.size() == 3 && ((euc[1] == '\xF3' && euc[2] >= '\xF3') || euc[1] == '\xF4');
            if (lead >= 0xED && lead <= 0xFC && assigned && euc.size() == 3 && euc[0] == '\x8F' &&
                euc[1] < '\xF5' && !spare && code != "\xFA\x55" && code != "\xEE\xFA") {
                EXPECT_EQ(EucToUtf8(euc), utf8);
                ++checked_by_glibc;
            }
        }
    }
    // The shared kanji of both extension blocks (279 each) were compared.
    EXPECT_EQ(checked_by_glibc, 2 * 279);
}

} // namespace
