// The console log's store: line ends, the line index and the rewrite in place.
#include "app/consolelogstore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const CConsoleLogStore& store)
{
    std::vector<std::string> lines;
    for (int64_t i = 0; i < store.LineCount(); ++i)
        lines.emplace_back(store.Line(i));
    return lines;
}

TEST(ConsoleLogStore, CarriageReturnsGoUnlessTheyKeepALoneLeadByteApart)
{
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"a lone CR", "50%\r60%", "50%60%"},
        // 0x93 0xFA: the trail byte is in the lead range, the CR after it still goes.
        {"after a character whose trail looks like a lead", "日\r\n", "日\n"},
        {"after a pair with a backslash trail", "表\r\nソ\r\n", "表\nソ\n"},
        // A lead byte with no trail: without the CR it would pair with the "A".
        {"after a lone lead byte", std::string("\x81\rA", 3), std::string("\x81\rA", 3)},
        {"a lone lead byte before the line end", std::string("\x81\r\n", 3), std::string("\x81\r\n", 3)},
        {"half-width kana", "ｱｲ\r\n", "ｱｲ\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConsoleLogStore store;
        store.Append(c.in);
        EXPECT_EQ(std::string(store.Text()), c.out);
    }
}

TEST(ConsoleLogStore, LinesAreIndexedAcrossAppendsAndAnOffsetFindsItsLine)
{
    CConsoleLogStore store;
    EXPECT_EQ(store.LineCount(), 1);
    EXPECT_EQ(Lines(store), std::vector<std::string>{""});
    store.Append("SQL> se");
    store.Append("lect 1\r\n\r\n日本");
    store.Append("語\r\n");
    EXPECT_EQ(Lines(store), (std::vector<std::string>{"SQL> select 1", "", "日本語", ""}));
    EXPECT_EQ(store.LineOf(0), 0);
    EXPECT_EQ(store.LineOf(13), 0);  // the line end belongs to its line
    EXPECT_EQ(store.LineOf(14), 1);
    EXPECT_EQ(store.LineOf(15), 2);
    EXPECT_EQ(store.LineOf(store.Size()), 3);
    EXPECT_EQ(store.LongestLine(), 13);
    store.Clear();
    EXPECT_TRUE(store.IsEmpty());
    EXPECT_EQ(store.LineCount(), 1);
    EXPECT_EQ(store.LongestLine(), 0);
    store.Append("x\n");
    EXPECT_EQ(Lines(store), (std::vector<std::string>{"x", ""}));
}

TEST(ConsoleLogStore, ARewriteKeepsWhatFollowsAndItsLines)
{
    CConsoleLogStore store;
    store.Append("head\r\n");
    const int64_t mark = store.Size();
    store.Append("1件目\r\n\r\nNOTICE: x\r\n");
    store.Replace(mark, 6, "10件目を処理中\r\n");
    EXPECT_EQ(std::string(store.Text()), "head\n10件目を処理中\n\nNOTICE: x\n");
    EXPECT_EQ(Lines(store), (std::vector<std::string>{"head", "10件目を処理中", "", "NOTICE: x", ""}));
    // Shorter again, and to nothing.
    store.Replace(mark, 15, "2\n");
    EXPECT_EQ(Lines(store), (std::vector<std::string>{"head", "2", "", "NOTICE: x", ""}));
    store.Replace(mark, 2, "");
    EXPECT_EQ(std::string(store.Text()), "head\n\nNOTICE: x\n");
    EXPECT_EQ(store.LineCount(), 4);
}

TEST(ConsoleLogStore, ALogOfManyMegabytesKeepsEveryByteAndFindsEveryLine)
{
    // Short lines in their hundreds of thousands, with empty ones and now and
    // then one longer than the index's span between marks.
    CConsoleLogStore store;
    std::string expected;
    std::vector<int64_t> starts{0};
    for (int i = 0; i < 200000; ++i) {
        std::string line = "INSERT 0 1 -- 行" + std::to_string(i);
        if (i % 1000 == 7)
            line += std::string(size_t(CConsoleLogStore::kMarkSpan) * (i % 3 + 1), 'x');
        if (i % 5 == 0)
            line.clear();
        store.Append(line + "\r\n");
        expected += line + "\n";
        starts.push_back(int64_t(expected.size()));
    }
    ASSERT_EQ(store.Size(), int64_t(expected.size()));
    EXPECT_TRUE(store.Text() == expected);
    ASSERT_EQ(store.LineCount(), int64_t(starts.size()));
    int64_t wrong = 0;
    for (int64_t line = 0; line < store.LineCount(); ++line) {
        wrong += store.LineStart(line) != starts[size_t(line)];
        wrong += store.LineOf(starts[size_t(line)]) != line;
        if (line > 0)
            wrong += store.LineOf(starts[size_t(line)] - 1) != line - 1;  // the LF before it
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(store.Line(123456), "INSERT 0 1 -- 行123456");
    EXPECT_EQ(store.LongestLine(), int64_t(std::string("INSERT 0 1 -- 行199007").size()) + 3 * CConsoleLogStore::kMarkSpan);
}

} // namespace
