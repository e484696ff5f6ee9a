// CP932 conversion and the editor-position / byte-offset mapping.
#include "platform/sjistext.h"
#include "platform/textpositionmap.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

using namespace platform;

TEST(SjisText, RoundTripKeepsTrailBackslashBytes)
{
    // 表 = 95 5C, ソ = 83 5C: the 0x5C trail byte must stay part of its character.
    const std::string sjis = "表ソ\\a\x0d\x0a" "ｶﾞ";
    ASSERT_EQ(sjis.substr(0, 4), std::string("\x95\x5C\x83\x5C"));
    const QString q = ToQt(sjis);
    EXPECT_EQ(q, QString::fromUtf16(u"表ソ\\a\r\nｶﾞ"));
    EXPECT_EQ(FromQt(q), sjis);
    EXPECT_TRUE(IsCleanSjis(sjis));
}

TEST(SjisText, BadBytesAreReplacedNotDropped)
{
    const std::string bad = std::string("a\x81", 2);  // lead byte at the end
    EXPECT_EQ(ToQt(bad), QString::fromUtf16(u"a\xDC81"));
    EXPECT_FALSE(IsCleanSjis(bad));
    EXPECT_FALSE(IsCleanSjis(std::string("a\0b", 3)));
    // A character CP932 lacks becomes one "?".
    EXPECT_EQ(FromQt(QString::fromUtf16(u"x\U0001F600y")), "x?y");
}

// The table-driven encoder gives, for every character of the basic plane, the
// bytes iconv gives (the duplicated NEC/IBM codes included), and "?" where
// iconv refuses the character.
TEST(SjisText, EncodingAgreesWithIconvForEveryCharacter)
{
    int mismatches = 0;
    for (char32_t u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        const QString q{QChar(char16_t(u))};
        const QByteArray utf8 = q.toUtf8();
        std::string expected = FromUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (FromQt(q) != expected && ++mismatches < 10)
            ADD_FAILURE() << std::hex << uint32_t(u);
    }
    EXPECT_EQ(mismatches, 0);
    // Kept bytes and surrogates around ordinary text.
    EXPECT_EQ(FromQt(QString::fromUtf16(u"a\xDC81\xDCFF" u"b")), std::string("a\x81\xFF" "b"));
    EXPECT_EQ(FromQt(QString::fromUtf16(u"\xD800z\xDFFF")), "?z?");
    // An editor's line ends, whichever separator the document uses, as CR LF.
    EXPECT_EQ(FromQtCrLf(QString::fromUtf16(u"a\nb\x2029" u"c\x2028" u"表\r")), "a\r\nb\r\nc\r\n表\r");
}

// Long texts take the eight-unit ASCII path and a growing buffer: each must give
// what its pieces give one by one, wherever a piece falls against the blocks.
TEST(SjisText, LongTextsConvertBackAsTheirPiecesDo)
{
    const std::u16string pieces[] = {u"SELECT x ", u"a", u"\n", u"\t", u"\r", u"\x2028", u"\x7F", u"\x80",
                                     u"表", u"ソ", u"\xFF71", u"\xDC81", u"\xD83D\xDE00", u"~ 0123456789"};
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        std::u16string text;
        std::string crlf, plain;
        // Some rounds are mostly double-byte characters, which outgrow the first
        // buffer; others start with them and end in a long ASCII run, which then
        // reaches the buffer's end inside the run.
        const bool wide = round % 4 == 0, wideThenAscii = round % 4 == 1;
        for (int k = 0; k < 3000; ++k) {
            const std::u16string& piece = wideThenAscii ? pieces[k < 2500 ? 8 : 0]
                                          : wide && random() % 3 ? pieces[8]
                                                                 : pieces[random() % std::size(pieces)];
            const QString q = QString::fromUtf16(piece.data(), qsizetype(piece.size()));
            text += piece;
            crlf += FromQtCrLf(q);
            plain += FromQt(q);
        }
        const QString q = QString::fromUtf16(text.data(), qsizetype(text.size()));
        ASSERT_EQ(FromQtCrLf(q), crlf) << round;
        ASSERT_EQ(FromQt(q), plain) << round;
    }
}

TEST(SjisText, LeadBytes)
{
    for (int c : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(IsLeadByte(static_cast<unsigned char>(c))) << c;
    for (int c : {0x5C, 0x80, 0xA0, 0xB6, 0xDF, 0xFD}) EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(c))) << c;
}

// A lead byte takes the next byte along only when that is a trail byte, as the EUC
// converter and the servers read it; a quote or a line end after it stays itself.
TEST(SjisText, CharLengthPairsALeadByteOnlyWithATrailByteTable)
{
    struct Case { const char* name; std::string text; size_t length; };
    const Case cases[] = {
        {"kanji ending in 0x5C", "\x95\x5C", 2},
        {"lowest trail", "\x81\x40", 2},
        {"highest trail", "\xFC\xFC", 2},
        {"trail 0x80", "\x81\x80", 2},
        {"unassigned code still a pair", "\x85\x40", 2},
        {"lead before a quote", "\x81'", 1},
        {"lead before a double quote", "\x81\"", 1},
        {"lead before a semicolon", "\x81;", 1},
        {"lead before 0x7F", "\x81\x7F", 1},
        {"lead before 0xFD", "\x81\xFD", 1},
        {"lead before a line end", "\x81\n", 1},
        {"lead at the end", "\x81", 1},
        {"half-width katakana", "\xB1'", 1},
        {"ASCII", "ab", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharLength(c.text, 0), c.length) << c.name;
        EXPECT_EQ(CharLength(c.text.c_str()), c.length) << c.name;
    }
}

TEST(TextPositionMap, OffsetsAndPositionsTable)
{
    // bytes:  a(0) 表(1,2) \r\n(3,4) ソ(5,6) b(7)      positions: a0 表1 \n2 ソ3 b4
    const std::string text = "a表\r\nソb";
    CTextPositionMap map(text);
    EXPECT_EQ(map.PositionCount(), 5);
    struct { size_t offset; int pos; } rows[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {8, 5}, {100, 5},
    };
    for (auto r : rows) EXPECT_EQ(map.PositionFromOffset(r.offset), r.pos) << r.offset;
    struct { int pos; size_t offset; } back[] = {{0, 0}, {1, 1}, {2, 3}, {3, 5}, {4, 7}, {5, 8}, {9, 8}, {-1, 0}};
    for (auto r : back) EXPECT_EQ(map.OffsetFromPosition(r.pos), r.offset) << r.pos;
    // The editor holds the same text as UTF-16 with "\n" line ends.
    EXPECT_EQ(ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).size(), map.PositionCount());
}

TEST(TextPositionMap, LoneCrAndAsciiOnly)
{
    CTextPositionMap map("ab\rc\r");
    EXPECT_EQ(map.PositionCount(), 5);
    for (int i = 0; i <= 5; ++i) {
        EXPECT_EQ(map.PositionFromOffset(size_t(i)), i);
        EXPECT_EQ(map.OffsetFromPosition(i), size_t(i));
    }
}

TEST(SjisText, KeepBytesSurvivesARoundTrip)
{
    const std::string rows[] = {
        std::string("a\0b", 3),                 // NUL
        std::string("表\x81", 3),               // lead byte at the end
        std::string("x\x85\x40y", 4),           // an unassigned double-byte code
        std::string("\xFF\x80\xA0ソ", 5),       // single bytes CP932 maps to private or C1 codes
        "plain text",
    };
    for (const std::string& r : rows) {
        const QString q = ToQtKeepBytes(r);
        EXPECT_EQ(FromQt(q), r) << q.toStdString();
        EXPECT_EQ(FromQt(q + QStringLiteral("!")), r + "!");
    }
    EXPECT_EQ(ToQtKeepBytes(std::string("a\0", 2)).size(), 2);
}

TEST(SjisText, CodesThatDoNotComeBackAreKeptAsBytesAndPositionsAgree)
{
    // Undefined, broken and non-round-tripping pairs (NEC/IBM duplicates) stay bytes.
    const std::string rows[] = {
        std::string("\x85\x40" "ab\r\ncd", 8),   // unassigned code
        std::string("\x81\x20" "x", 3),          // lead + blank
        std::string("\x81\r\nz", 4),            // lead before a line end
        std::string("\xED\x40\x87\x90\xFA\x54", 6), // IBM/NEC codes iconv folds to others
        "表ソ\r\nok",
    };
    for (const std::string& r : rows) {
        const QString q = ToQt(r);
        EXPECT_EQ(FromQt(q), r);
        const QString editor = QString(q).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(CTextPositionMap(r).PositionCount(), editor.size()) << r;
    }
    EXPECT_FALSE(IsCleanSjis(std::string("\xED\x40", 2)));
    EXPECT_TRUE(IsCleanSjis("表ソ\r\n"));
    CTextPositionMap map(rows[0]);
    EXPECT_EQ(map.OffsetFromPosition(2), 2u); // "@" after the stray 0x85 is its own position
}
