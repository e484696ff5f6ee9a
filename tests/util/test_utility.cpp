// CUtility: SQL scanners (quotes, comments, keywords, double-byte characters whose
// trail byte is 0x5C or a letter), identifier quoting, layouts, text and file helpers.
// Narrow literals are Shift-JIS: "表" = 95 5C, "ソ" = 83 5C, "ア" = 83 41 (trail "A"),
// "ヂ" = 83 61 (trail "a"), "ゼ" = 83 5B (trail "[").
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <string>

#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "util/dbkinds.h"
#include "util/drivertraits.h"
#include "util/objkinds.h"
#include "util/utility.h"

namespace {

// One const object serves all the tests, so they can only call const methods. The driver locators
// are static on the class and act on this object too.
const CUtility util;

// Offset of a returned pointer in its text, -1 for null.
long Offset(const char* text, const char* hit) { return hit ? hit - text : -1; }

// A driver whose kind and source flags a test chooses.
class FakeDriver : public CDriverTraits {
public:
    // The defaults describe a connection that does not exist yet: no database kind and no source
    // texts.
    int kind = DBKIND_NONE;
    bool sources = false;
    int GetDbKind() override { return kind; }
    // One flag answers all six questions, so a test can switch the sources on or off as a whole
    // but cannot tell which of the six a helper asked.
    bool ViewHasSource() override { return sources; }
    bool FunctionHasSource() override { return sources; }
    bool TriggerHasSource() override { return sources; }
    bool ProcedureHasSource() override { return sources; }
    bool IndexHasSource() override { return sources; }
    bool TypeHasSource() override { return sources; }
};

// These are globals because the locators set in SetUp are lambdas without captures, which can only
// name objects of static storage. The fixture does not reset them, so what one test sets is still
// there in the next, and each test must first set the values it depends on.
FakeDriver g_current;
FakeDriver g_companion;

// Makes the two fake drivers visible to CUtility for the length of one test. Tests that use plain
// TEST run without a driver.
class UtilityDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first locator gives the current driver, the second the companion. QuoteIdentifier is
        // tested through g_current, GetDefinitionKind through g_companion.
        CUtility::SetDriverLocators([]() -> CDriverTraits* { return &g_current; },
                                    []() -> CDriverTraits* { return &g_companion; });
    }
    // The locators are static, so without this reset they would still lead later tests to the
    // fakes.
    void TearDown() override { CUtility::SetDriverLocators(nullptr, nullptr); }
};

} // namespace

TEST(UtilityScan, FindKeywordSkipsLiteralsAndPartialWords)
{
    // The expected value is a byte offset, not a character count. In "select '表' from t" the quote
    // is byte 7, 表 takes bytes 8 and 9, the closing quote is byte 10, and FROM starts at 12.
    struct Case { const char* sql; const char* keyword; long expected; };
    // A keyword counts only with a separator or the end of the text on each side. In "select
    // fromage from b" the hit at 7 is passed over for the one at 15, while "*from" matches because
    // the asterisk is a separator.
    const Case cases[] = {
        {"select a from b", "FROM", 9},
        {"select 'x from y' from b", "FROM", 18},
        {"select afrom b", "FROM", -1},
        {"select fromage from b", "FROM", 15},
        {"select * from(t)", "FROM", 9},
        {"select *from t", "from", 8},
        {"FROM", "from", 0},
        {"select a\r\nfrom\tb", "FROM", 10},
        {"select '表' from t", "FROM", 12},    // 0x5C trail inside a literal
        {"select 'ソ''' from t", "FROM", 14},  // doubled quote after a 0x5C trail
        {"select \"from\" x", "FROM", -1},     // double quotes are not literals here
        {"select 'unclosed from t", "FROM", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Offset(c.sql, util.FindKeyword(c.sql, c.keyword)), c.expected) << c.sql;
}

TEST(UtilityScan, StripCommentsOutsideLiterals)
{
    // A closed comment becomes one blank, and a line comment takes its line ending with it:
    // "a--x\r\nb" gives "a b". A comment that runs to the end of the text leaves nothing behind.
    struct Case { const char* sql; const char* expected; };
    const Case cases[] = {
        {"select 1 -- x", "select 1 "},
        {"a--x\r\nb", "a b"},
        {"a /* x */ b", "a   b"},
        {"select '--' from t", "select '--' from t"},
        {"a /*/ b", "a   b"},
        {"a/*x*/b/*y*/c", "a b c"},
        {"a /* never closed", "a "},
        {"-- only", ""},
        {"a -- it's\nb 'c--d'", "a  b 'c--d'"},  // a quote inside a comment does not count
        {"x '表' -- y\nz", "x '表'  z"},
        {"x /* ソ */ y", "x   y"},
        {"a-/*x*/-b", "a- -b"},
        {"a '\x81' -- it's\nb", "a '\x81'  b"},  // a lead byte before a quote is no pair
    };
    for (const Case& c : cases) {
        // The old content shows that StripComments replaces the output instead of appending, even
        // when the result is empty as for "-- only".
        std::string out = "stale";
        util.StripComments(c.sql, out);
        EXPECT_EQ(out, c.expected) << c.sql;
    }
}

TEST(UtilityScan, FindOutsideQuotes)
{
    // The quote character is chosen per call: with a double quote, the comma inside "x,y" is
    // skipped and the one at byte 5 is found. An empty pattern finds nothing.
    struct Case { const char* text; const char* pattern; char quote; bool no_case; long expected; };
    // Matching has to go by whole characters. 表 followed by a backslash is 95 5C 5C, and the hit
    // is byte 2, not byte 1. Likewise, folding single bytes would turn ヂ (83 61) into ア (83 41)
    // and report a false match.
    const Case cases[] = {
        {"a';';b", ";", '\'', false, 4},
        {"a;b", ";", '\'', false, 1},
        {"'a;b'", ";", '\'', false, -1},
        {"\"x,y\",z", ",", '"', false, 5},
        {"表\\", "\\", '\'', false, 2},          // not the trail byte of 表
        {"'ソ';", ";", '\'', false, 4},
        {"select 'As' as x", "AS", '\'', true, 12},
        {"ヂ", "ア", '\'', true, -1},            // the trail "a" is not upper-cased
        {"ａｓ", "ＡＳ", '\'', true, 0},          // full-width letters fold
        {"abc", "", '\'', false, -1},
        {"'\x81';x", ";", '\'', false, 3},
    };
    for (const Case& c : cases) {
        const char* hit = c.no_case ? util.FindOutsideQuotesNoCase(c.text, c.pattern, c.quote)
                                    : util.FindOutsideQuotes(c.text, c.pattern, c.quote);
        EXPECT_EQ(Offset(c.text, hit), c.expected) << c.text;
    }
}

TEST(UtilityScan, FindFirstOfTwo)
{
    // `which` tells the pattern that was found: 1 for a, 2 for b, 0 for neither. A quote of 0
    // selects the variant that does not look at quotes.
    struct Case { const char* text; const char* a; const char* b; char quote; long expected; int which; };
    // The tie rule matters when one pattern begins with the other. For "ab--" both "-" and "--"
    // match at byte 2, and the longer one is reported because it is passed as b.
    const Case cases[] = {
        {"x /* -- */", "--", "/*", 0, 2, 2},
        {"x -- /*", "--", "/*", 0, 2, 1},
        {"ab--", "-", "--", 0, 2, 2},           // same position: b wins
        {"'--' /*", "--", "/*", '\'', 5, 2},
        {"'/*' '--' x", "--", "/*", '\'', -1, 0},
        {"none", "--", "/*", 0, -1, 0},
    };
    for (const Case& c : cases) {
        int which = 0;
        const char* hit = c.quote ? util.FindFirstOfTwoOutsideQuotes(c.text, c.a, c.b, c.quote, which)
                                  : util.FindFirstOfTwo(c.text, c.a, c.b, which);
        EXPECT_EQ(Offset(c.text, hit), c.expected) << c.text;
        EXPECT_EQ(which, c.which) << c.text;
    }
}

TEST(UtilityScan, FindText)
{
    // A forward result is relative to start: in the first case abc is at byte 11, and 11 - 5 gives
    // 6. Callers that need a position in the whole text must add start again.
    struct Case { std::string text, pattern; int start; bool reverse, match_case, whole; int expected; };
    // In reverse, start 0 gives the last match of "ab ab" at 3, and start 1 passes over it to the
    // one at 0. The whole-word case "表AB" fails because the 5C before "AB" is the second half of
    // 表; read as a single byte it would be a backslash, which is a separator.
    const Case cases[] = {
        {"0123456789 abc", "abc", 5, false, true, false, 6},   // counted from start
        {"XAB AB", "AB", 0, false, true, true, 4},
        {"xab", "AB", 0, false, false, false, 1},
        {"xab", "AB", 0, false, true, false, -1},
        {"ab ab", "ab", 0, true, true, false, 3},              // reverse: the last one
        {"ab ab", "ab", 1, true, true, false, 0},
        {"表AB", "AB", 0, false, true, true, -1},              // 表 is no separator
        {"表\\x", "\\", 0, false, true, false, 2},
        {"ア", "ヂ", 0, false, false, false, -1},              // trail bytes keep their case
        {"ＡＢ", "ａｂ", 0, false, false, false, 0},
        {"表ソ表", "ソ表", 0, true, true, false, 2},            // reversed, characters stay whole
        {"abc", "abc", 4, false, true, false, -1},             // start beyond the end
        {"abc", "", 0, false, true, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(util.FindText(c.text, c.pattern, c.start, c.reverse, c.match_case, c.whole), c.expected)
            << c.text << " / " << c.pattern;
}

TEST(UtilityScan, FindTopLevel)
{
    // Only a keyword at parenthesis depth zero counts. In the first case the FROM inside the
    // subquery is at depth one, so the result is 25, after the closing parenthesis.
    struct Case { const char* text; const char* keyword; bool whole; int expected; };
    // A keyword inside a literal is skipped, yet parentheses there still change the depth. So "a
    // ')' from" finds nothing, while "a '(' ')' from" is back at zero and finds byte 10. A
    // parenthesis that is never closed hides all that follows it.
    const Case cases[] = {
        {"select (select a from b) from c", "FROM", true, 25},
        {"select 'from' from c", "from", true, 14},
        {"select fromage from c", "from", true, 15},
        {"select fromage from c", "from", false, 7},
        {"select (a from b", "from", true, -1},
        {"a ')' from", "FROM", true, -1},  // a parenthesis inside a literal counts too
        {"a '(' ')' from", "FROM", true, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(util.FindTopLevel(c.text, c.keyword, c.whole), c.expected) << c.text;
}

TEST(UtilityScan, GetWordAfterFrom)
{
    // `at` points to the FROM itself, as a hit of FindKeyword does. Blanks, line breaks, opening
    // parentheses and commas before the word are skipped, so "from (\r\n\t, t1,t2" gives "t1".
    // Text too short to hold the keyword, or with no word after it, gives false.
    struct Case { const char* at; bool found; const char* word; };
    const Case cases[] = {
        {"FROM emp WHERE", true, "emp"},
        {"from (\r\n\t, t1,t2", true, "t1"},
        {"from 表ソ", true, "表ソ"},
        {"from   ", false, ""},
        {"fr", false, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(util.GetWordAfterFrom(c.at, out), c.found) << c.at;
        EXPECT_EQ(out, c.word) << c.at;
    }
}

TEST(UtilityRewrite, ReplaceAllAndOutsideQuotes)
{
    // The same string receives each result, so each call must replace what the call before left in
    // it.
    std::string out;
    util.ReplaceAll("it's 'x'", "'", "''", out);
    EXPECT_EQ(out, "it''s ''x''");
    util.ReplaceAll("a\r\nb\r\n", "\r\n", "\n", out);
    EXPECT_EQ(out, "a\nb\n");
    // Matches are taken from the left and do not overlap: the first two letters of "aaa" become
    // "b" and the third is copied.
    util.ReplaceAll("aaa", "aa", "b", out);
    EXPECT_EQ(out, "ba");
    // An empty pattern matches nothing, so the text is copied unchanged.
    util.ReplaceAll("abc", "", "x", out);
    EXPECT_EQ(out, "abc");

    // The pattern is found in any case, and the replacement goes in exactly as given. The blanks
    // around the word stay, which is why a blank stands before each line break.
    util.ReplaceOutsideQuotes("a and b 'x and y' AND c", "AND", "\r\nAND", out);
    EXPECT_EQ(out, "a \r\nAND b 'x and y' \r\nAND c");
    util.ReplaceOutsideQuotes("no match", "and", "X", out);
    EXPECT_EQ(out, "no match");
}

// The old worst-case sizing (text length times the growth) passed 2^31 here.
TEST(UtilityRewrite, ReplaceAllOnLargeText)
{
    // The text has 8,388,608 bytes; times 300 that is 2,516,582,400, above the 2,147,483,647 a
    // signed 32-bit integer can hold. The real result is only 8,388,606 + 600 = 8,389,206 bytes.
    const std::string replacement(300, 'r');
    std::string text(8u << 20, 'x');
    // One match near the start and one on the very last byte: the text between must be moved
    // intact, and a replacement must also work with nothing after it.
    text[10] = '\'';
    text[text.size() - 1] = '\'';
    std::string out;
    util.ReplaceAll(text, "'", replacement, out);
    // This must stop the test on failure, because the offsets below are computed from the size,
    // and compare throws when an offset lies past the end.
    ASSERT_EQ(out.size(), text.size() - 2 + 2 * replacement.size());
    EXPECT_EQ(out.compare(10, replacement.size(), replacement), 0);
    EXPECT_EQ(out.compare(out.size() - replacement.size(), replacement.size(), replacement), 0);

    // The opposite extreme: every byte is a match, so 16 MiB grow to 32 MiB.
    std::string quotes(16u << 20, '\'');
    util.ReplaceAll(quotes, "'", "''", out);
    EXPECT_EQ(out.size(), quotes.size() * 2);
    EXPECT_EQ(out.find_first_not_of('\''), std::string::npos);
}

TEST(UtilityTests, IsSeparatorIsExactlyTheListedSet)
{
    // The NUL is added separately because building a string from a literal stops at the first NUL.
    // Minus, underscore, backquote and all bytes from 0x80 up are not in the set, so they are
    // parts of words.
    const std::string listed = std::string(" \t\r\n!\"#$%&'()*+,./:;<=>?@[\\]^{|}~") + '\0';
    ASSERT_EQ(listed.size(), 34u);
    // The counter is an int so that it can reach 256 and end the loop; the cast then gives each
    // possible byte value once, the negative ones of a signed char included.
    for (int c = 0; c < 256; ++c) {
        const bool expected = listed.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(util.IsSeparator(static_cast<char>(c)), expected) << c;
    }
}

TEST(UtilityTests, IsIntegerAndVersions)
{
    // One leading sign is allowed, but at least one digit must follow it. Blanks are not trimmed,
    // so callers must do that first.
    for (const char* yes : {"12", "+7", "-0", "0"})
        EXPECT_TRUE(util.IsInteger(yes)) << yes;
    for (const char* no : {"", "-", "+", "1.5", " 3", "3 ", "1e3", "--1"})
        EXPECT_FALSE(util.IsInteger(no)) << no;
    EXPECT_FALSE(util.IsInteger(nullptr));

    // The version at hand comes first, the required one after it. A higher major number decides
    // alone: 8.0 meets 7.3 although its minor number is smaller.
    EXPECT_TRUE(util.IsVersionAtLeast(7, 3, 7, 2));
    EXPECT_TRUE(util.IsVersionAtLeast(8, 0, 7, 3));
    EXPECT_TRUE(util.IsVersionAtLeast(7, 2, 7, 2));
    EXPECT_FALSE(util.IsVersionAtLeast(7, 1, 7, 2));
    EXPECT_TRUE(util.IsVersionAtLeast3(4, 1, 0, 4, 0, 9));
    EXPECT_TRUE(util.IsVersionAtLeast3(4, 0, 9, 4, 0, 9));
    EXPECT_FALSE(util.IsVersionAtLeast3(4, 0, 8, 4, 0, 9));
    EXPECT_FALSE(util.IsVersionAtLeast3(3, 9, 9, 4, 0, 0));
}

TEST(UtilityTests, QuoteAndBracketCountsSkipDoubleByteCharacters)
{
    // Closed means an even count of the quote character. ソ is 83 5C, and its second byte must not
    // count as a backslash, so the count is zero; the plain backslash in the next check makes it
    // one.
    EXPECT_TRUE(util.IsQuoteClosed("ソ", '\\'));
    EXPECT_FALSE(util.IsQuoteClosed("a\\", '\\'));
    EXPECT_TRUE(util.IsQuoteClosed("'表'", '\''));
    EXPECT_FALSE(util.IsQuoteClosed("'ソ", '\''));
    EXPECT_TRUE(util.IsBracketBalanced("", '(', ')'));
    // ゼ is 83 5B, so a count by single bytes would see an opening bracket that is never closed.
    EXPECT_TRUE(util.IsBracketBalanced("ゼ", '[', ']'));
    EXPECT_TRUE(util.IsBracketBalanced("f(a)(b)", '(', ')'));
    EXPECT_FALSE(util.IsBracketBalanced("f((a)", '(', ')'));
}

TEST(UtilityTests, ScrambleStringIsItsOwnInverse)
{
    std::string once, twice;
    util.ScrambleString("ab", once);
    // The bytes are complemented and their order is reversed: 'a' 61 and 'b' 62 come out as 9D 9E.
    // Doing both twice restores the text.
    EXPECT_EQ(once, std::string({static_cast<char>(~'b'), static_cast<char>(~'a')}));
    const std::string text = std::string("pass表ソ\xff") + "x";
    util.ScrambleString(text, once);
    EXPECT_EQ(once.size(), text.size());
    // The text ends in FF and 'x', so after the reversal the FF is at index 1, and its complement
    // is 00. Scrambled text may therefore hold a NUL and must be passed on with its length, not as
    // a C string.
    EXPECT_EQ(once[1], '\0');  // the 0xFF byte: a NUL does not end the text
    util.ScrambleString(once, twice);
    EXPECT_EQ(twice, text);
}

TEST(UtilityText, BuildingAndTrimming)
{
    std::string s = "old";
    // A null pointer counts as empty text: it clears the string here and appends nothing further
    // down.
    util.SetString(s, nullptr);
    EXPECT_EQ(s, "");
    util.SetStringN(s, "abcdef", 3);
    EXPECT_EQ(s, "abc");
    // The count is an upper limit; copying also ends at the terminator, so asking for 5 of "ab"
    // does not read past it.
    util.SetStringN(s, "ab", 5);
    EXPECT_EQ(s, "ab");
    util.AppendStringN(s, "cdef", 2);
    EXPECT_EQ(s, "abcd");
    util.AppendString(s, nullptr);
    EXPECT_EQ(s, "abcd");
    util.SetTrimmed(s, "\v\f \tx y\r\n");
    EXPECT_EQ(s, "x y");
    // The vertical tab at the end stops the trimming, so the blank before it stays too. SetTrimmed
    // above removes vertical tabs and form feeds as well.
    util.TrimString("\r\n\t x \v", s);
    EXPECT_EQ(s, "x \v");  // TrimString trims blank, tab, CR and LF only
    util.TrimString("   ", s);
    EXPECT_EQ(s, "");
    EXPECT_STREQ(util.SkipBlanks(" \t\r\nx "), "x ");
    util.IntToString(-42, s);
    EXPECT_EQ(s, "-42");

    EXPECT_EQ(util.GetSpaces(0), "");
    EXPECT_EQ(util.GetSpaces(-3), "");
    EXPECT_EQ(util.GetSpaces(3), "   ");
    EXPECT_EQ(util.GetSpaces(300).size(), 300u);

    std::string buffer = "0123456789";
    // Three bytes go in at position 2, and the return value is the end of the written bytes, 2 + 3
    // = 5. The length is explicit, so the NUL among them is copied like any other byte.
    EXPECT_EQ(util.PutBytes(buffer, "a\0b", 2, 3), 5u);
    EXPECT_EQ(buffer, std::string("01a\0b", 5));  // the rest after pos + len is dropped
    // Writing beyond the end fills the gap: the buffer has 5 bytes, so positions 5 and 6 become
    // NUL before the byte at 7.
    EXPECT_EQ(util.PutBytes(buffer, "z", 7, 1), 8u);
    EXPECT_EQ(buffer, std::string("01a\0b\0\0z", 8));
}

TEST_F(UtilityDriverTest, QuoteIdentifierOnPostgreSQL)
{
    g_current.kind = DBKIND_POSTGRESQL;
    // PostgreSQL folds unquoted names to lower case, so a name with upper-case letters keeps its
    // spelling only in quotes. A leading digit, a blank or a special character also calls for
    // them, and names that need no quotes are left bare.
    struct Case { const char* name; const char* expected; };
    // A double quote inside the name is doubled; otherwise it would end the identifier early, and
    // the rest of the name would be read as SQL.
    const Case cases[] = {
        {"emp", "emp"},
        {"Emp", "\"Emp\""},
        {"1st", "\"1st\""},
        {"a-b", "\"a-b\""},
        {"a_b", "a_b"},
        {"a b", "\"a b\""},
        {"a\"b", "\"a\"\"b\""},
        {"x\"; drop table t; --", "\"x\"\"; drop table t; --\""},
        {"\"", "\"\"\"\""},
        {"表", "表"},          // the 0x5C trail byte is not a special
        {"アイ", "アイ"},      // nor is the trail "A" an upper-case letter
        {"ＥＭＰ", "\"ＥＭＰ\""},
        {"ｅｍｐ", "ｅｍｐ"},
        {"\x81\"", "\"\x81\"\"\""},  // a lead byte before a double quote is no pair
    };
    for (const Case& c : cases) {
        std::string out;
        util.QuoteIdentifier(c.name, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
    // The in-place form reads and writes the same string and must give the same result as the form
    // with two.
    std::string name = "My Table";
    util.QuoteIdentifierInPlace(name);
    EXPECT_EQ(name, "\"My Table\"");
}

TEST_F(UtilityDriverTest, QuoteIdentifierElsewhereLeavesNames)
{
    // Quoting depends on the current driver being PostgreSQL; with the other kinds even a name
    // with a blank comes back as it was.
    for (int kind : {DBKIND_NONE, DBKIND_MYSQL, DBKIND_ODBC, DBKIND_ORACLE}) {
        g_current.kind = kind;
        std::string out;
        util.QuoteIdentifier("My Table", out);
        EXPECT_EQ(out, "My Table") << kind;
    }
    // With no locators there is no driver to ask, and the name must come back unchanged rather
    // than the call failing.
    CUtility::SetDriverLocators(nullptr, nullptr);
    std::string out;
    util.QuoteIdentifier("Emp", out);
    EXPECT_EQ(out, "Emp");
}

TEST(DefinitionLayoutTest, EachLayoutHoldsItsParts)
{
    // The layouts with sub-lists hold none of the other four parts, and the layouts with those
    // parts have no sub-lists. A new layout needs a row here and an entry in each function that
    // should report it.
    struct Case { int layout; bool fields, indexes, source, members; int sublists; };
    const Case cases[] = {
        {DEFLAYOUT_PROPERTIES, false, false, false, false, 0},
        {DEFLAYOUT_FIELDS_INDEXES, true, true, false, false, 0},
        {DEFLAYOUT_FIELDS_SOURCE, true, false, true, false, 0},
        {DEFLAYOUT_FIELDS, true, false, false, false, 0},
        {DEFLAYOUT_SOURCE, false, false, true, false, 0},
        {DEFLAYOUT_MEMBERS, false, false, false, true, 0},
        {DEFLAYOUT_MEMBERS_SOURCE, false, false, true, true, 0},
        {DEFLAYOUT_ORACLE_USER, false, false, false, false, 5},
        {DEFLAYOUT_ROLE, false, false, false, false, 4},
        {DEFLAYOUT_RESOURCE_PLAN, false, false, false, false, 2},
    };
    for (const Case& c : cases) {
        // Five checks share one row, so the trace adds the layout number to whichever of them
        // fails.
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(LayoutHasFields(c.layout), c.fields);
        EXPECT_EQ(LayoutHasIndexes(c.layout), c.indexes);
        EXPECT_EQ(LayoutHasSource(c.layout), c.source);
        EXPECT_EQ(LayoutHasMembers(c.layout), c.members);
        EXPECT_EQ(LayoutSubListCount(c.layout), c.sublists);
    }
}

TEST_F(UtilityDriverTest, GetDefinitionKindFollowsCompanionSources)
{
    // The expected numbers are DefinitionLayout values. An index goes from 5 (members) to 6
    // (members and source), a view from 3 (fields) to 2 (fields and source), a procedure from 0 to
    // 4 (source only).
    struct Case { int kind; int without_sources; int with_sources; };
    // Rows with the same number twice are kinds whose layout does not depend on the driver's
    // flags. The unassigned 23 and the unknown 99 fall back to 0, properties only.
    const Case cases[] = {
        {OBJKIND_SERVER, 0, 0},          {OBJKIND_TABLE, 1, 1},
        {OBJKIND_SYSTEM_TABLE, 1, 1},    {OBJKIND_ALIAS, 1, 1},
        {OBJKIND_INDEX, 5, 6},           {OBJKIND_VIEW, 3, 2},
        {OBJKIND_SNAPSHOT, 2, 2},        {OBJKIND_CLUSTER, 3, 3},
        {OBJKIND_SNAPSHOT_LOG, 3, 3},    {OBJKIND_USER_DICTIONARY, 3, 3},
        {OBJKIND_OTHER_DICTIONARY, 3, 3}, {OBJKIND_PROCEDURE, 0, 4},
        {OBJKIND_FUNCTION, 0, 4},        {OBJKIND_TYPE, 0, 4},
        {OBJKIND_TRIGGER, 0, 4},         {OBJKIND_PACKAGE, 4, 4},
        {OBJKIND_PACKAGE_BODY, 4, 4},    {OBJKIND_TYPE_BODY, 4, 4},
        {OBJKIND_RULE, 4, 4},            {OBJKIND_JAVA_SOURCE, 4, 4},
        {OBJKIND_REFRESH_GROUP, 5, 5},   {OBJKIND_CONSTRAINT, 5, 5},
        {OBJKIND_REDO_LOG_GROUP, 5, 5},  {OBJKIND_TABLESPACE, 5, 5},
        {OBJKIND_CONSUMER_GROUP, 5, 5},  {OBJKIND_ORACLE_USER, 7, 7},
        {OBJKIND_ROLE, 8, 8},            {OBJKIND_RESOURCE_PLAN, 9, 9},
        {OBJKIND_SEQUENCE, 0, 0},        {OBJKIND_FAVOURITES, 0, 0},
        {23, 0, 0},                      {99, 0, 0},
    };
    for (const Case& c : cases) {
        // Only the companion's flag changes. The current driver's stays false, so a lookup through
        // the wrong driver would fail the second check.
        g_companion.sources = false;
        EXPECT_EQ(util.GetDefinitionKind(c.kind), c.without_sources) << c.kind;
        g_companion.sources = true;
        EXPECT_EQ(util.GetDefinitionKind(c.kind), c.with_sources) << c.kind;
    }
    // Without a companion a view is laid out as if the driver had no sources.
    CUtility::SetDriverLocators(nullptr, nullptr);
    EXPECT_EQ(util.GetDefinitionKind(OBJKIND_VIEW), 3);
}

TEST(UtilityTests, MemberListCaption)
{
    // The three calls share one string, and the last check expects the caption left by the call
    // before it, so their order matters. A caller should ask LayoutHasMembers first, or it may
    // show an old caption.
    std::string out;
    util.GetMemberListCaption(OBJKIND_INDEX, out);
    EXPECT_EQ(out, "対象ﾌｨｰﾙﾄﾞ");
    util.GetMemberListCaption(OBJKIND_TABLESPACE, out);
    EXPECT_EQ(out, "ﾃﾞｰﾀﾌｧｲﾙ");
    util.GetMemberListCaption(OBJKIND_TABLE, out);
    EXPECT_EQ(out, "ﾃﾞｰﾀﾌｧｲﾙ");  // no member list: left as it was
}

TEST(UtilityFiles, DeleteRenameAndNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Qt gives the path as UTF-8, while the names in this test are Shift-JIS, so it is converted
    // before they are joined.
    const std::string root = platform::FromUtf8(dir.path().toStdString()) + "/";
    // Both characters end in 5C, so code that takes that byte for a path separator would split the
    // folder name.
    const std::string folder = root + "表ソ";
    ASSERT_TRUE(platform::MakeFolders(platform::ToFsPath(folder + "/sub")));
    ASSERT_TRUE(platform::WriteFileAtomic(folder + "/sub/a.sql", "x"));
    EXPECT_TRUE(util.FileExists(folder.c_str()));

    // The folder moves with its contents; the file read below is found under the new name.
    EXPECT_TRUE(util.ShellRename(folder, root + "renamed"));
    EXPECT_FALSE(util.FileExists(folder.c_str()));
    ASSERT_TRUE(platform::WriteFileAtomic(root + "other.sql", "y"));
    EXPECT_FALSE(util.ShellRename(root + "other.sql", root + "renamed/sub/a.sql"));  // never replaces
    std::string kept;
    // The return value alone would not show that the existing file survived, so its content is
    // read back.
    ASSERT_TRUE(platform::ReadFileBytes(root + "renamed/sub/a.sql", kept));
    EXPECT_EQ(kept, "x");

    // Deletion covers a folder that is not empty. A second attempt reports false because nothing
    // is left to delete.
    EXPECT_TRUE(util.ShellDelete(root + "renamed"));
    EXPECT_FALSE(util.FileExists((root + "renamed").c_str()));
    EXPECT_FALSE(util.ShellDelete(root + "renamed"));

    std::string name;
    // The name is what follows the last slash; the 5C inside 表 does not cut it, and a path without
    // a slash is returned whole.
    util.GetFileNamePart("/home/u/表.sql", name);
    EXPECT_EQ(name, "表.sql");
    util.GetFileNamePart("plain.sql", name);
    EXPECT_EQ(name, "plain.sql");
    util.GetModuleDir(name);
    EXPECT_EQ(name.back(), '/');
}

TEST(UtilityFiles, CheckBinaryFile)
{
    struct Case { QByteArray bytes; bool binary; };
    // The third row gives its length because a QByteArray made from the pointer alone would end at
    // the NUL. The last row puts the NUL at offset 1024, the first byte that is no longer
    // examined.
    const Case cases[] = {
        {QByteArray(), false},
        {QByteArray("text\r\n"), false},
        {QByteArray("ab\0cd", 5), true},
        {QByteArray(1024, 'x') + QByteArray(1, '\0'), false},  // a NUL after the first 1024 bytes
    };
    for (const Case& c : cases) {
        QBuffer file;
        // The data must be set before opening, since QBuffer ignores setData while it is open.
        file.setData(c.bytes);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Starting from the opposite answer makes the check fail if the function never writes its
        // result.
        bool binary = !c.binary;
        EXPECT_TRUE(util.CheckBinaryFile(file, binary));
        EXPECT_EQ(binary, c.binary) << c.bytes.size();
        // The file is left at its start, so the caller can read it from there without seeking.
        EXPECT_EQ(file.pos(), 0);
    }
    // The first bytes count, wherever the position was left: a NUL at byte 2.
    QBuffer read;
    read.setData(QByteArray("ab\0", 3) + QByteArray(2000, 'x'));
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    // From position 1500 only 'x' bytes follow, so the NUL is found only if the function goes back
    // to the start first.
    ASSERT_TRUE(read.seek(1500));
    bool found = false;
    EXPECT_TRUE(util.CheckBinaryFile(read, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(read.pos(), 0);
    QBuffer closed;
    bool binary = false;
    // A device that is not open cannot be read; this is reported as false, separately from the
    // answer whether the content is binary.
    EXPECT_FALSE(util.CheckBinaryFile(closed, binary));
}

TEST(UtilityUi, CopyToClipboardAndStrings)
{
    // The clipboard belongs to QGuiApplication, so this test needs the test program built with
    // VARNOLT_TEST_WIDGETS.
    ASSERT_TRUE(util.CopyToClipboard("表ソ 1"));
    // Shift-JIS bytes go in and Unicode text must come out; comparing with a UTF-16 literal checks
    // the conversion on the way.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(u"表ソ 1"));
}
