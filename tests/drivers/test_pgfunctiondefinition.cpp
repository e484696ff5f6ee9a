/*
 * Checks, without a server, how CPgFunctionDefinition reads the text of a CREATE FUNCTION
 * statement and which SQL it builds from it. The tests hand over a text with SetSQL, ask
 * IsCreateFunction, then call Parse before they read the name, the argument types or the rewritten
 * text. For the lookup and the drop they pass a scripted driver that answers a statement by its
 * exact text and records it, so a change of one blank in the SQL of FindExisting or DropFunction
 * shows up here.
 */
#include "drivers/postgresql/pgfunctiondefinition.h"

#include "drivers/dbdriver.h"
#include "util/dbkinds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Types = std::vector<std::string>;

struct ParseCase {
    const char* name;
    const char* sql;
    const char* function_name;
    // Expected names in argument order after aliases are folded: integer and int give int4, real
    // gives float4. Modifiers such as (10,2) disappear, an array ends in [], and an OUT argument
    // has no entry, so the four arguments of public."Add" give three types.
    Types types;
    const char* rewritten;   // nullptr: the body was already a literal
};

// An unquoted body runs from the word after AS up to LANGUAGE; it is put in quotes and the quotes
// within it are doubled. The blank before LANGUAGE counts as body, so "AS select 1; LANGUAGE"
// becomes "AS 'select 1; ' LANGUAGE". Bodies in '...', E'...' or dollar quotes stay as they are,
// and the keywords do not count inside them or inside longer words such as has_class.
const ParseCase kParseCases[] = {
    {"quoted body, lower case", "create function f(integer, text) returns int4 as 'select 1' language 'sql'",
     "f", {"int4", "text"}, nullptr},
    {"unquoted body keeps its trailing blank", "CREATE FUNCTION f() RETURNS int4 AS select 1; LANGUAGE 'sql'",
     "f", {}, "CREATE FUNCTION f() RETURNS int4 AS 'select 1; ' LANGUAGE 'sql'"},
    {"quotes in the body are doubled", "CREATE FUNCTION g(int) RETURNS text AS SELECT 'x' LANGUAGE sql",
     "g", {"int4"}, "CREATE FUNCTION g(int) RETURNS text AS 'SELECT ''x'' ' LANGUAGE sql"},
    {"dollar-quoted body, defaults, type modifier",
     "CREATE FUNCTION h(a numeric(10,2), b int DEFAULT 0, c text = 'a,b') RETURNS numeric AS "
     "$body$ select $1 + 1; -- as language $body$ LANGUAGE sql",
     "h", {"numeric", "int4", "text"}, nullptr},
    {"language before a $$ body", "CREATE FUNCTION f2(x double precision) RETURNS int LANGUAGE plpgsql AS $$ BEGIN RETURN 1; END $$",
     "f2", {"float8"}, nullptr},
    {"escape-string body", "CREATE FUNCTION e() RETURNS text AS E'a\\' language' LANGUAGE sql", "e", {}, nullptr},
    {"schema, quoted name, argument modes",
     "CREATE FUNCTION public.\"Add\" (IN a int4, OUT b int4, inout c bigint, VARIADIC d int[]) AS 'x' LANGUAGE sql",
     "public.\"Add\"", {"int4", "int8", "int4[]"}, nullptr},
    {"AS and LANGUAGE only as whole words",
     "CREATE FUNCTION has_class(language_id int) RETURNS bigint AS select count(*) from pg_class c, pg_language l "
     "where l.oid = $1; LANGUAGE sql",
     "has_class", {"int4"},
     "CREATE FUNCTION has_class(language_id int) RETURNS bigint AS 'select count(*) from pg_class c, pg_language l "
     "where l.oid = $1; ' LANGUAGE sql"},
    {"multi-word, array and quoted types",
     "create function f(varchar(20)[], timestamp(3) with time zone, Character  Varying, \"MyType\", public.t, "
     "boolean array, interval day to second) returns void as ' ' language sql",
     "f", {"varchar[]", "timestamptz", "varchar", "\"MyType\"", "public.t", "bool[]", "interval"}, nullptr},
    {"RETURNS TABLE before an unquoted body",
     "CREATE FUNCTION t(n int) RETURNS TABLE(a int, b text) AS select 1, 'it' LANGUAGE sql",
     "t", {"int4"}, "CREATE FUNCTION t(n int) RETURNS TABLE(a int, b text) AS 'select 1, ''it'' ' LANGUAGE sql"},
    {"a comment in the body is body text", "CREATE FUNCTION c() RETURNS int AS select 1 -- it's one\n; LANGUAGE sql",
     "c", {}, "CREATE FUNCTION c() RETURNS int AS 'select 1 -- it''s one\n; ' LANGUAGE sql"},
    {"double-byte name and blanks around", "\r\n\t CREATE\tFUNCTION  \x95\x5C\x8E\xA6 ( smallint ,real )\r\nRETURNS int AS 'x' language sql",
     "\x95\x5C\x8E\xA6", {"int2", "float4"}, nullptr},
};

TEST(PgFunctionDefinition, ParsesCreateFunctionTexts)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.name);
        CPgFunctionDefinition def;
        def.SetSQL(c.sql);
        ASSERT_TRUE(def.IsCreateFunction());
        ASSERT_TRUE(def.Parse());
        EXPECT_EQ(def.GetFunctionName(), c.function_name);
        EXPECT_EQ(def.GetArgTypes(), c.types);
        EXPECT_EQ(def.IsRewritten(), c.rewritten != nullptr);
        // The marker shows that GetRewrittenSQL overwrites the caller's string even when nothing
        // was rewritten; a call that returned early would leave "untouched" behind.
        std::string rewritten = "untouched";
        def.GetRewrittenSQL(rewritten);
        EXPECT_EQ(rewritten, c.rewritten ? c.rewritten : "");
        ASSERT_TRUE(def.Parse());   // a second run finds the same
        // Parse has to start from an empty list: if it appended, the first case would now give
        // four types instead of two.
        EXPECT_EQ(def.GetArgTypes(), c.types);
    }
}

// Recognition looks at the leading words alone, so "create function f" passes although it has no
// argument list. FUNCTION must end as a word, which rules out FUNCTIONS, and OR REPLACE between
// the two words is not accepted.
TEST(PgFunctionDefinition, RecognisesOnlyCreateFunction)
{
    const std::pair<const char*, bool> cases[] = {
        {"CREATE FUNCTION f() RETURNS int AS 'x' LANGUAGE sql", true},
        {"\r\n create\r\nfunction f", true},
        {"CREATE OR REPLACE FUNCTION f() RETURNS int AS 'x' LANGUAGE sql", false},
        {"CREATE FUNCTIONS", false},
        {"CREATE", false},
        {"", false},
        {"CREATE TABLE function (a int)", false},
        {"SELECT 'CREATE FUNCTION'", false},
    };
    for (const auto& [sql, expected] : cases) {
        CPgFunctionDefinition def;
        def.SetSQL(sql);
        EXPECT_EQ(def.IsCreateFunction(), expected) << sql;
    }
    CPgFunctionDefinition def;
    def.SetSQL(nullptr);
    EXPECT_FALSE(def.IsCreateFunction());
    EXPECT_FALSE(def.Parse());
}

// These texts pass IsCreateFunction and fail only in Parse, so a caller has to check both results.
// After a failure IsRewritten is false, even where an unquoted body was already found but no
// LANGUAGE closed it.
TEST(PgFunctionDefinition, ReportsTextsItCannotParse)
{
    const char* cases[] = {
        "CREATE FUNCTION f RETURNS int AS 'x' LANGUAGE sql",            // no argument list
        "CREATE FUNCTION f(int RETURNS int AS 'x' LANGUAGE sql",        // not closed
        "CREATE FUNCTION f(",                                           // nothing after "("
        "CREATE FUNCTION f(int)",                                       // nothing after ")"
        "CREATE FUNCTION f(int) RETURNS int LANGUAGE sql",              // no AS
        "CREATE FUNCTION f(int) RETURNS int AS",                        // nothing after AS
        "CREATE FUNCTION f(int) RETURNS int AS select 1",               // unquoted, no LANGUAGE
        "CREATE FUNCTION f(int) RETURNS int LANGUAGE sql AS select 1",  // LANGUAGE before it
        "CREATE FUNCTION f(int,) RETURNS int AS 'x' LANGUAGE sql",      // empty argument
        "CREATE FUNCTION f(a int default) RETURNS int AS 'x' LANGUAGE sql",
        "CREATE FUNCTION f(int; drop table t) RETURNS int AS 'x' LANGUAGE sql",
        "CREATE FUNCTION a.(int) RETURNS int AS 'x' LANGUAGE sql",      // broken name
        "CREATE FUNCTION (int) RETURNS int AS 'x' LANGUAGE sql",        // no name
    };
    for (const char* sql : cases) {
        CPgFunctionDefinition def;
        def.SetSQL(sql);
        ASSERT_TRUE(def.IsCreateFunction()) << sql;
        EXPECT_FALSE(def.Parse()) << sql;
        EXPECT_FALSE(def.IsRewritten()) << sql;
    }
}

TEST(PgFunctionDefinition, TakesAtMost1024Arguments)
{
    // Builds a text with count arguments; the comma goes before each one but the first, so make(3)
    // gives f(int,int,int).
    auto make = [](int count) {
        std::string args;
        for (int i = 0; i < count; ++i)
            args += i ? ",int" : "int";
        return "CREATE FUNCTION f(" + args + ") RETURNS int AS 'x' LANGUAGE sql";
    };
    CPgFunctionDefinition def;
    def.SetSQL(make(1024).c_str());
    ASSERT_TRUE(def.IsCreateFunction());
    EXPECT_TRUE(def.Parse());
    EXPECT_EQ(def.GetArgTypes().size(), 1024u);
    // The same object is used again on purpose: the 1024 types of the successful run must not make
    // the longer text pass.
    def.SetSQL(make(1025).c_str());
    ASSERT_TRUE(def.IsCreateFunction());
    EXPECT_FALSE(def.Parse());
}

// Answers the catalogue queries from a script and records every statement.
class CScriptedDriver : public CDbDriver {
public:
    // status is what Execute returns, and rows holds the values of column 0, the only column the
    // script can answer.
    struct Answer {
        int status = DBRES_OK;
        std::vector<std::string> rows;
        int fetch_status = DBRES_OK;
    };
    std::map<std::string, Answer> answers;
    std::vector<std::string> sent;

    void SetSQL(const char* sql) override { m_sql = sql ? sql : ""; }
    int Execute() override
    {
        sent.push_back(m_sql);
        auto it = answers.find(m_sql);
        // A statement without a script succeeds with no rows, like a catalogue query that finds
        // nothing. The answer is copied, so a test may change answers without disturbing the
        // result being read.
        m_current = it == answers.end() ? Answer{} : it->second;
        m_row = 0;
        return m_current.status;
    }
    bool IsEOF() override { return m_row >= m_current.rows.size(); }
    void GetValue(int col, std::string& out) override
    {
        if (col == 0 && !IsEOF())
            out = m_current.rows[m_row];
    }
    int FetchNext() override
    {
        // The failure comes before the step, so the current row stays readable. With the rows {"1
        // 2"} and DBRES_CANCELLED a caller gets the first row and is cancelled when it asks for
        // the next.
        if (m_current.fetch_status != DBRES_OK)
            return m_current.fetch_status;
        ++m_row;
        return DBRES_OK;
    }

private:
    std::string m_sql;
    Answer m_current;
    // Index of the current row; the result is at its end once this reaches rows.size(), which for
    // an empty result is right after Execute.
    size_t m_row = 0;
};

// These must equal the statements FindExisting sends character by character; otherwise the script
// finds no answer and the type counts as unknown.
const std::string kTypeInt4 = "select oid from pg_type where upper(typname)='INT4'";
const std::string kTypeText = "select oid from pg_type where upper(typname)='TEXT'";

CPgFunctionDefinition Parsed(const char* sql)
{
    CPgFunctionDefinition def;
    def.SetSQL(sql);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so cannot
    // stand in a function that returns one.
    EXPECT_TRUE(def.IsCreateFunction());
    EXPECT_TRUE(def.Parse());
    return def;
}

TEST(PgFunctionDefinition, FindsAnExistingFunctionByUpperCaseNameAndTypeOids)
{
    CScriptedDriver driver;
    driver.answers[kTypeInt4] = {DBRES_OK, {"23"}};
    driver.answers[kTypeText] = {DBRES_OK, {"25"}};
    const std::string proc = "select proargtypes from pg_proc where upper(proname)='FOO' and pronargs=2";
    // The arguments resolve to 23 and 25. "25 23" has the right OIDs in the wrong order and "23 2"
    // is only the beginning of "23 25", so the comparison must cover the whole list in order.
    driver.answers[proc] = {DBRES_OK, {"25 23", "23 2"}};   // only the second row differs in its last type
    CPgFunctionDefinition def = Parsed("create function foo(integer, text) returns int4 as 'select 1' language 'sql'");
    bool found = false;
    EXPECT_EQ(def.FindExisting(driver, found), DBRES_OK);
    EXPECT_FALSE(found);
    // One type lookup for each argument comes first, in argument order, and the function query
    // last, because its rows are compared with the OIDs found before.
    EXPECT_EQ(driver.sent, (std::vector<std::string>{kTypeInt4, kTypeText, proc}));

    driver.answers[proc] = {DBRES_OK, {"25 23", "23 25"}};
    EXPECT_EQ(def.FindExisting(driver, found), DBRES_OK);
    EXPECT_TRUE(found);
    // This was the second lookup on the same object: the OIDs are replaced, not added to those of
    // the first.
    EXPECT_EQ(def.GetArgTypeOids(), (Types{"23", "25"}));

    driver.sent.clear();
    EXPECT_EQ(def.DropFunction(driver), DBRES_OK);
    EXPECT_EQ(driver.sent, (std::vector<std::string>{"DROP FUNCTION \"foo\"(int4,text)"}));
}

TEST(PgFunctionDefinition, WithoutArgumentsAnyFunctionOfThatNameWithoutArgumentsMatches)
{
    CScriptedDriver driver;
    driver.answers["select proargtypes from pg_proc where upper(proname)='F' and pronargs=0"] = {DBRES_OK, {""}};
    CPgFunctionDefinition def = Parsed("CREATE FUNCTION F() RETURNS int4 AS select 1; LANGUAGE 'sql'");
    bool found = false;
    EXPECT_EQ(def.FindExisting(driver, found), DBRES_OK);
    EXPECT_TRUE(found);
    // An unquoted F means f to PostgreSQL, and quotes make a name case-sensitive, so the name has
    // to be folded to lower case before it is quoted.
    EXPECT_EQ(def.GetDropSQL(), "DROP FUNCTION \"f\"()");
}

TEST(PgFunctionDefinition, UnknownTypeMatchesNothing)
{
    CScriptedDriver driver;   // no pg_type row for the type
    // An unknown type gets the OID 0. The row "0x" starts with that digit and would match a
    // comparison that stopped there or read it as a number.
    driver.answers["select proargtypes from pg_proc where upper(proname)='F' and pronargs=1"] = {DBRES_OK, {"0x", "23"}};
    CPgFunctionDefinition def = Parsed("CREATE FUNCTION f(no_such_type) RETURNS int AS 'x' LANGUAGE sql");
    bool found = true;
    EXPECT_EQ(def.FindExisting(driver, found), DBRES_OK);
    EXPECT_FALSE(found);
    EXPECT_EQ(def.GetArgTypeOids(), (Types{"0"}));
}

TEST(PgFunctionDefinition, ReturnsTheFirstDriverFailure)
{
    CPgFunctionDefinition def = Parsed("CREATE FUNCTION f(int, text) RETURNS int AS 'x' LANGUAGE sql");
    bool found = true;
    {
        CScriptedDriver driver;
        driver.answers[kTypeInt4] = {DBRES_ERROR, {}};
        EXPECT_EQ(def.FindExisting(driver, found), DBRES_ERROR);
        EXPECT_EQ(driver.sent.size(), 1u);   // the failed statement stays the driver's last
        EXPECT_FALSE(found);
    }
    {
        CScriptedDriver driver;
        driver.answers[kTypeInt4] = {DBRES_OK, {"23"}};
        driver.answers[kTypeText] = {DBRES_OK, {"25"}};
        // The row "1 2" does not match "23 25", so the search has to fetch another row, and the
        // cancellation must come back from that fetch instead of ending as "not found".
        driver.answers["select proargtypes from pg_proc where upper(proname)='F' and pronargs=2"] =
            {DBRES_OK, {"1 2"}, DBRES_CANCELLED};
        EXPECT_EQ(def.FindExisting(driver, found), DBRES_CANCELLED);
    }
    {
        CScriptedDriver driver;
        driver.answers["DROP FUNCTION \"f\"(int4,text)"] = {DBRES_ERROR, {}};
        EXPECT_EQ(def.DropFunction(driver), DBRES_ERROR);
    }
}

// Names reach the catalogue as escaped literals and the DROP as quoted identifiers,
// so no name can change what those statements do.
TEST(PgFunctionDefinition, QuotesNamesInTheStatementsItBuilds)
{
    CScriptedDriver driver;
    CPgFunctionDefinition def = Parsed(
        "CREATE FUNCTION \"Sch\"\"x\".\"O'Brien\\\"(\"My'Type\"[], Sch.T) RETURNS int AS 'x' LANGUAGE sql");
    // The DROP needs only the parsed names, no lookup before it. Quoted parts keep their case and
    // their doubled quotes, while the unquoted Sch.T is folded to sch.t.
    EXPECT_EQ(def.GetDropSQL(), "DROP FUNCTION \"Sch\"\"x\".\"O'Brien\\\"(\"My'Type\"[],sch.t)");
    bool found = true;
    EXPECT_EQ(def.FindExisting(driver, found), DBRES_OK);
    // PostgreSQL names an array type with a leading underscore, hence _MY''TYPE for "My'Type"[].
    // The backslash is joined on as chr(92), so the literal means the same whether or not the
    // server treats backslashes as escapes. The doubled quote of the schema name is undone, since
    // inside a literal it is an ordinary character.
    EXPECT_EQ(driver.sent, (std::vector<std::string>{
        "select oid from pg_type where upper(typname)='_MY''TYPE'",
        "select oid from pg_type where upper(typname)='T'",
        "select proargtypes from pg_proc where upper(proname)='O''BRIEN'||chr(92)||'' and pronargs=2"
        " and pronamespace=(select oid from pg_namespace where upper(nspname)='SCH\"X')"}));

    // A trail byte that looks like a capital letter is not folded (\x83\x41 is one character).
    EXPECT_EQ(Parsed("CREATE FUNCTION Z\x83\x41(int) RETURNS int AS 'x' LANGUAGE sql").GetDropSQL(),
              "DROP FUNCTION \"z\x83\x41\"(int4)");
}

// A 0x5C trail byte (ソ, 表) is part of its character, never a backslash to escape.
TEST(PgFunctionDefinition, DoubleByteNamesAreLookedUpAsTheyAre)
{
    CScriptedDriver driver;
    CPgFunctionDefinition def = Parsed("CREATE FUNCTION \"ソ表\"(int) RETURNS int AS 'x' LANGUAGE sql");
    bool found = true;
    EXPECT_EQ(def.FindExisting(driver, found), DBRES_OK);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(driver.sent.empty());
    EXPECT_EQ(driver.sent.back(), "select proargtypes from pg_proc where upper(proname)='ソ表' and pronargs=1");

    // A lead byte before a quote is no character: the quote is doubled, and the name
    // stays one literal however the server reads the lead byte.
    CScriptedDriver hostile;
    // The quote, 0x27, lies below the range of Shift-JIS trail bytes, which starts at 0x40, so
    // 0x81 stands alone here. Folding goes on after it: "or true" arrives as "OR TRUE" within the
    // literal.
    CPgFunctionDefinition odd = Parsed("CREATE FUNCTION \"q\x81' or true --\"(int) RETURNS int AS 'x' LANGUAGE sql");
    EXPECT_EQ(odd.FindExisting(hostile, found), DBRES_OK);
    ASSERT_FALSE(hostile.sent.empty());
    EXPECT_EQ(hostile.sent.back(),
              "select proargtypes from pg_proc where upper(proname)='Q\x81'' OR TRUE --' and pronargs=1");
}

} // namespace
