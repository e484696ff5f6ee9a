// CKanaConverter: case, width and kana conversions on CP932 text, compared with
// the CP932 bytes Windows' locale mapping gives (narrow literals are Shift-JIS):
// voiced half-width kana combine and split (ｶﾞ <-> ガ), characters without a
// converted form in CP932 keep their bytes, and trail bytes that look like
// ASCII letters or backslashes (表 = 95 5C, ア = 83 41) are never touched.
#include <gtest/gtest.h>

#include <string>

#include "app/kanaconverter.h"

namespace {

struct Case {
    CKanaConverter::Mode mode;
    const char* in;
    const char* out;
};

TEST(KanaConverter, Table)
{
    using K = CKanaConverter;
    const Case cases[] = {
        {K::FULLWIDTH, "ｱｲｳ", "アイウ"},
        {K::FULLWIDTH, "ｶﾞｷﾞﾄﾞ", "ガギド"},
        {K::FULLWIDTH, "ﾊﾟﾋﾟﾎﾟﾊﾞ", "パピポバ"},
        {K::FULLWIDTH, "ｳﾞ", "ヴ"},
        {K::FULLWIDTH, "ｱﾞﾞ", "ア゛゛"},           // no voiced form: the marks stand alone
        {K::FULLWIDTH, "ｧｯｬｰ｡｢｣､･ｦﾝ", "ァッャー。「」、・ヲン"},
        {K::FULLWIDTH, "SELECT a1, 'x';", "ＳＥＬＥＣＴ　ａ１，　＇ｘ＇；"},
        {K::FULLWIDTH, "表ア", "表ア"},
        {K::HALFWIDTH, "ガギド", "ｶﾞｷﾞﾄﾞ"},
        {K::HALFWIDTH, "パピポ", "ﾊﾟﾋﾟﾎﾟ"},
        {K::HALFWIDTH, "ヴ", "ｳﾞ"},
        {K::HALFWIDTH, "ＳＥＬＥＣＴ　１＋２", "SELECT 1+2"},
        {K::HALFWIDTH, "「ー」、。・゛゜", "｢ｰ｣､｡･ﾞﾟ"},
        {K::HALFWIDTH, "ヵヶヮヰ", "ヵヶヮヰ"},         // no half-width forms
        {K::HALFWIDTH, "あ表", "あ表"},
        {K::HIRAGANA, "カタカナガヽヾ", "かたかながゝゞ"},
        {K::HIRAGANA, "ヴ", "ヴ"},                   // its hiragana is not in CP932
        {K::HIRAGANA, "ｶﾀｶﾅ", "ｶﾀｶﾅ"},               // half-width kana stay
        {K::KATAKANA, "ひらがなぁゝゞ", "ヒラガナァヽヾ"},
        {K::KATAKANA, "ﾋﾗｶﾞﾅ", "ﾋﾗｶﾞﾅ"},
        {K::UPPERCASE, "select ｓｅｌｅｃｔ αβ жз", "SELECT ＳＥＬＥＣＴ ΑΒ ЖЗ"},
        {K::UPPERCASE, "ヂa", "ヂA"},                 // 83 61: the trail byte is no "a"
        {K::LOWERCASE, "SELECT ＳＥＬＥＣＴ ΑΒ ЖЗ", "select ｓｅｌｅｃｔ αβ жз"},
        {K::LOWERCASE, "アA", "アa"},                 // 83 41: the trail byte is no "A"
        {K::UPPERCASE, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKanaConverter::Convert(c.in, c.mode), c.out) << "mode " << c.mode << ": " << c.in;
}

TEST(KanaConverter, WidthRoundTripOfEveryHalfWidthKana)
{
    std::string half;
    for (int b = 0xA1; b <= 0xDF; ++b)
        half += char(b);
    const std::string full = CKanaConverter::Convert(half, CKanaConverter::FULLWIDTH);
    EXPECT_EQ(full.size(), half.size() * 2) << "each becomes one double-byte character";
    EXPECT_EQ(CKanaConverter::Convert(full, CKanaConverter::HALFWIDTH), half);
}

TEST(KanaConverter, BytesThatAreNoCharacterStay)
{
    const std::string odd = std::string("a\x81", 2);       // a lead byte at the very end
    EXPECT_EQ(CKanaConverter::Convert(odd, CKanaConverter::UPPERCASE), std::string("A\x81", 2));
    const std::string undefined = "\x85\x40z";             // an unassigned double-byte code
    EXPECT_EQ(CKanaConverter::Convert(undefined, CKanaConverter::FULLWIDTH), "\x85\x40ｚ");
}

} // namespace
