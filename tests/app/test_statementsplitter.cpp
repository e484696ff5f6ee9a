// How a batch or script text is cut into statements: at ";" outside literals and
// comments, with PostgreSQL's dollar-quoted bodies and E'' literals kept whole.
#include "app/statementsplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects pieces until Next returns false. Nothing is trimmed or dropped here, so blanks after a
// semicolon and empty pieces show up in the result just as the splitter gave them.
std::vector<std::string> Cut(const std::string& text, bool postgres)
{
    CStatementSplitter splitter(text, postgres);
    std::vector<std::string> pieces;
    std::string piece;
    while (splitter.Next(piece))
        pieces.push_back(piece);
    return pieces;
}

} // namespace

TEST(StatementSplitter, CutsOnlyAtSemicolonsThatEndAStatementTable)
{
    struct Case {
        const char* name;
        std::string text;
        bool postgres;
        std::vector<std::string> pieces;
    };
    // A cutting semicolon belongs to neither piece, and the text after the last one is a piece
    // even when empty: "select 1;select 'x;y';" gives three. The byte cases fail visibly if quotes
    // are misread. Were 0x81 to take the quote after it, the literal would close before x, the
    // next quote would open another running up to 'y', and all three statements would come out as
    // one. Likewise, the 0x5C in ソ read as a backslash would escape the closing quote and hide the
    // cut.
    const Case cases[] = {
        {"two statements and a lone semicolon", "select 1;select 'x;y';", false, {"select 1", "select 'x;y'", ""}},
        {"an apostrophe in a line comment", "-- don't\nselect 1; select 2", false, {"-- don't\nselect 1", " select 2"}},
        {"a block comment", "select /* a; 'b */ 1; x", false, {"select /* a; 'b */ 1", " x"}},
        {"kanji ending in 0x5C inside a literal", "insert into t values('表;ソ');x", false,
         {"insert into t values('表;ソ')", "x"}},
        {"a dollar-quoted body stays whole",
         "create function f() returns int as $$ begin return 1; end; $$ language plpgsql; select f()", true,
         {"create function f() returns int as $$ begin return 1; end; $$ language plpgsql", " select f()"}},
        {"a tagged body with $$ inside", "do $fn$ begin perform '$$;'; end $fn$; x", true,
         {"do $fn$ begin perform '$$;'; end $fn$", " x"}},
        {"an E literal with an escaped quote", "select E'it\\'s; ok'; x", true, {"select E'it\\'s; ok'", " x"}},
        {"a 0x5C trail byte before the quote of an E literal", "select E'ソ'; x", true, {"select E'ソ'", " x"}},
        {"no dollar quotes on other kinds", "select $$a;b$$", false, {"select $$a", "b$$"}},
        {"a positional parameter is no tag", "select $1; x", true, {"select $1", " x"}},
        // A lead byte before a quote stands alone, as the server reads it.
        {"a lead byte before the closing quote", "select '\x81', 'x'; insert into canary values (2); select 'y'",
         false, {"select '\x81', 'x'", " insert into canary values (2)", " select 'y'"}},
        {"the same on PostgreSQL", "select '\x81', 'x'; select 'y'", true, {"select '\x81', 'x'", " select 'y'"}},
        {"a lead byte before the quote of an E literal", "select E'\x81'; x", true, {"select E'\x81'", " x"}},
        {"a lead byte after a backslash", "select E'\\\x81'; x", true, {"select E'\\\x81'", " x"}},
    };
    // Whole lists are compared, so a missing cut, an extra piece or a lost blank each fails under
    // the case's name.
    for (const Case& c : cases)
        EXPECT_EQ(Cut(c.text, c.postgres), c.pieces) << c.name;
}
