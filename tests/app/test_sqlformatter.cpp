// The statement formatter: layouts of SELECT (with its clauses, set operators
// and nested sub-queries), INSERT, UPDATE and DELETE; statements of other kinds
// kept; literals, quoted names, comments and double-byte names never split or
// joined in a way that changes what the statement says.
#include "app/sqlformatter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Format(const std::string& sql, const char* unit = "\t", int width = 4)
{
    CSqlFormatter f;
    f.SetIndent(unit, width);
    f.SetSQL(sql.c_str());
    f.Format();
    std::string out;
    f.GetResult(out);
    return out;
}

struct Case {
    const char* name;
    const char* sql;
    const char* expected;
};

const Case kCases[] = {
    {"example",
     "select a, b from t where x = 1 and y in (select c from u) order by a",
     "SELECT\r\n\ta,\r\n\tb\r\nFROM\r\n\tt\r\nWHERE\r\n\tx = 1 and\r\n\ty in (SELECT\r\n\t\tc\r\n"
     "\tFROM\r\n\t\tu\r\n\t)\r\nORDER BY\r\n\ta\r\n"},
    {"select alone", "SELECT", "SELECT"},
    {"distinct", "SELECT DISTINCT a FROM t", "SELECT DISTINCT\r\n\ta\r\nFROM\r\n\tt\r\n"},
    {"comma in literal", "SELECT 'a,b', c FROM t", "SELECT\r\n\t'a,b',\r\n\tc\r\nFROM\r\n\tt\r\n"},
    {"comma in call", "SELECT COALESCE(a, b) FROM t", "SELECT\r\n\tCOALESCE(a, b)\r\nFROM\r\n\tt\r\n"},
    {"or and order", "SELECT * FROM t WHERE a = 1 OR b = 2 AND c = 3",
     "SELECT\r\n\t*\r\nFROM\r\n\tt\r\nWHERE\r\n\ta = 1 OR\r\n\tb = 2 AND\r\n\tc = 3\r\n"},
    {"with kept", "WITH x AS (select a from t)\r\nSELECT * FROM x",
     "WITH x AS (SELECT\r\n\ta\r\nFROM\r\n\tt\r\n)\r\nSELECT * FROM x"},
    {"create kept", "CREATE VIEW v AS\r\nSELECT a, b FROM t", "CREATE VIEW v AS\r\nSELECT a, b FROM t"},
    {"trailing crlf", "SELECT a FROM t\r\n", "SELECT\r\n\ta\r\nFROM\r\n\tt\r\n"},
    {"all clauses",
     "select a, count(*) from t where x = 1 and y = 2 group by a having count(*) > 1 and max(b) < 3 "
     "order by a, 2",
     "SELECT\r\n\ta,\r\n\tcount(*)\r\nFROM\r\n\tt\r\nWHERE\r\n\tx = 1 and\r\n\ty = 2\r\nGROUP BY\r\n\ta\r\n"
     "HAVING\r\n\tcount(*) > 1 and\r\n\tmax(b) < 3\r\nORDER BY\r\n\ta,\r\n\t2\r\n"},
    {"union all", "select a from t union all select b from u",
     "SELECT\r\n\ta\r\nFROM\r\n\tt\r\nUNION ALL \r\nSELECT\r\n\tb\r\nFROM\r\n\tu\r\n"},
    {"insert", "insert into t (a, b) values (1, 'x,y')",
     "INSERT INTO t (\r\na,\r\nb\r\n)\r\nVALUES\r\n (\r\n1,\r\n'x,y'\r\n)\r\n"},
    {"update", "update t set a = 1, b = (select max(c) from u) where id = 2 and x = 3",
     "UPDATE\r\n\tt\r\nSET\r\n\ta = 1,\r\n\tb = (SELECT\r\n\t\tmax(c)\r\n\tFROM\r\n\t\tu\r\n\t)\r\n"
     "WHERE\r\n\tid = 2 and\r\n\tx = 3\r\n"},
    {"delete", "delete from t where a = 1 or b = 2", "DELETE FROM\r\n\tt\r\nWHERE\r\n\ta = 1 or\r\n\tb = 2\r\n"},
    // Only the next word counts as FROM or INTO: the words between stay.
    {"delete from further on", "DELETE t1 FROM t1 WHERE a = 1", "DELETE\r\n\tt1 FROM t1\r\nWHERE\r\n\ta = 1\r\n"},
    {"into inside a name", "INSERT pinto VALUES (1)", "INSERT pinto VALUES\r\n (\r\n1\r\n)\r\n"},
    // A comment keeps the line end that closes it, so it swallows nothing.
    {"line comment", "SELECT a -- , b\r\n, c FROM t",
     "SELECT\r\n\ta -- , b\r\n,\r\n\tc\r\nFROM\r\n\tt\r\n"},
    {"comment at the end", "SELECT a FROM t -- note", "SELECT\r\n\ta\r\nFROM\r\n\tt -- note\r\n"},
    {"quote in block comment", "SELECT a /* it's */, b FROM t",
     "SELECT\r\n\ta /* it's */,\r\n\tb\r\nFROM\r\n\tt\r\n"},
    // Quoted names are names: no keyword, comma or line join inside them.
    {"quoted names", "SELECT \"a,b\", \"FROM\" FROM t", "SELECT\r\n\t\"a,b\",\r\n\t\"FROM\"\r\nFROM\r\n\tt\r\n"},
    {"line break in a quoted name", "SELECT \"x\r\ny\" FROM t", "SELECT\r\n\t\"x\r\ny\"\r\nFROM\r\n\tt\r\n"},
    // Trail bytes 0x5C (ソ, 表) and letters (ア = 83 41) are never quotes,
    // separators or keyword starts.
    {"double-byte names", "SELECT ソ, 'ソ,表' FROM 表 WHERE 表AND = 1 AND ソOR = 'ア' OR アND = 2",
     "SELECT\r\n\tソ,\r\n\t'ソ,表'\r\nFROM\r\n\t表\r\nWHERE\r\n\t表AND = 1 AND\r\n\tソOR = 'ア' OR\r\n"
     "\tアND = 2\r\n"},
};

TEST(SqlFormatterTest, StatementsTable)
{
    for (const Case& c : kCases)
        EXPECT_EQ(Format(c.sql), c.expected) << c.name;
}

TEST(SqlFormatterTest, BlankUnitsFollowTheColumnOfTheParenthesis)
{
    const std::string sql = "select a from t where y in (select c from u)";
    const std::string b12(12, ' '), b16(16, ' ');
    // "    y in " is 9 bytes: level 3 at width 4.
    EXPECT_EQ(Format(sql, "    ", 4),
              "SELECT\r\n    a\r\nFROM\r\n    t\r\nWHERE\r\n    y in (SELECT\r\n" + b16 + "c\r\n" + b12 +
                  "FROM\r\n" + b16 + "u\r\n" + b12 + ")\r\n");
    // A width below 1 is taken as 1 (" y in " is 6 bytes: level 6), never a
    // division by zero.
    const std::string out = Format(sql, " ", 0);
    EXPECT_NE(out.find(" y in (SELECT\r\n" + std::string(7, ' ') + "c\r\n" + std::string(6, ' ') + "FROM"),
              std::string::npos) << out;
}

} // namespace
