// The search-condition design without its dialog: how conditions are classified,
// the SELECT per database kind, the ORDER BY moves, and the design kept in the
// profile (restored for the same table, only conditions for another).
#include "explorers/searchcondition.h"
#include "platform/profilestore.h"
#include "util/dbkinds.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using Kind = CSearchCondition::ConditionKind;

// Dq and Lit take the place of a driver's quoting functions and are handed to BuildSql. They add
// quotes and escape nothing, which is enough for the names and values used here.
std::string Dq(const std::string& name) { return "\"" + name + "\""; }
// The unnamed int is part of the signature BuildSql calls, and the result here does not depend on
// it.
std::string Lit(int, const std::string& value) { return "'" + value + "'"; }

// The table name comes in already quoted: it goes into FROM as it stands, and the same quoted text
// is the key under which LIMIT is stored.
CSearchCondition Design(std::vector<std::string> names, const std::string& table = "\"t\"")
{
    CSearchCondition d;
    d.SetTable(table);
    d.SetColumns(names);
    return d;
}

// Operator words match at the start of the text, in any case and without a word boundary, so INDIA
// counts as "in" and isolde as "is". This rule comes before the % test, which makes "India%" an
// operator and not a pattern. NO and LIK stop short of "not" and "like" and stay values.
TEST(SearchConditionTest, ClassifiesByThePrefixRule)
{
    const std::pair<const char*, Kind> cases[] = {
        {"5", Kind::Value},           {"%abc", Kind::Pattern},     {"a%", Kind::Pattern},
        {">= 3", Kind::Operator},     {"is null", Kind::Operator}, {"in (1,2)", Kind::Operator},
        {"between 1 and 2", Kind::Operator}, {"not null", Kind::Operator}, {"like 'x'", Kind::Operator},
        {"!= 1", Kind::Operator},     {"<>1", Kind::Operator},     {"=7", Kind::Operator},
        {"INDIA", Kind::Operator},    {"India%", Kind::Operator},  {"isolde", Kind::Operator},
        {"NO", Kind::Value},          {"LIK", Kind::Value},        {"abc", Kind::Value},
    };
    for (const auto& [text, kind] : cases)
        EXPECT_EQ(CSearchCondition::ClassifyCondition(text), kind) << text;
}

TEST(SearchConditionTest, BuildsTheSelect)
{
    struct Case {
        const char* what;
        // Applied to a fresh three-column design, so nothing carries over between cases.
        std::function<void(CSearchCondition&)> set;
        int db_kind;
        const char* sql;
        // Whether BuildSql reports that all columns are selected. Only the output mode case, with
        // one column switched off, expects false.
        bool all;
    };
    // LIMIT is written only when the database kind has it and the text is all digits; Oracle and
    // "1;drop" both give the plain SELECT, and an offset without a limit is dropped as well.
    const Case cases[] = {
        {"plain", [](CSearchCondition&) {}, DBKIND_POSTGRESQL, "SELECT \"a\",\"b\",\"Name\" FROM \"t\"", true},
        {"conditions",
         [](CSearchCondition& d) {
             // One condition of each class: a value is quoted after =, a pattern is quoted after
             // LIKE, and an operator text follows the column name unchanged.
             d.Columns()[0].condition = "5";
             d.Columns()[1].condition = "%x";
             d.Columns()[2].condition = "is null";
         },
         DBKIND_POSTGRESQL, "SELECT \"a\",\"b\",\"Name\" FROM \"t\" WHERE \"a\"='5' AND \"b\" LIKE '%x' AND \"Name\" is null",
         true},
        {"output mode",
         [](CSearchCondition& d) {
             d.m_output_mode = true;
             d.Columns()[1].output = false;
         },
         DBKIND_POSTGRESQL, "SELECT \"a\",\"Name\" FROM \"t\"", false},
        {"outputs ignored outside output mode", [](CSearchCondition& d) { d.Columns()[1].output = false; },
         DBKIND_POSTGRESQL, "SELECT \"a\",\"b\",\"Name\" FROM \"t\"", true},
        {"order by column order",
         [](CSearchCondition& d) {
             d.m_order_mode = true;
             // Name is ordered before a, yet without detail mode the clause follows the column
             // order and puts a first.
             d.SetOrder(2, true);
             d.SetOrder(0, true);
             d.Columns()[2].descending = 1; // only detail mode says DESC
         },
         DBKIND_POSTGRESQL, "SELECT \"a\",\"b\",\"Name\" FROM \"t\" ORDER BY \"a\",\"Name\"", true},
        {"order in detail: b DESC, then a",
         [](CSearchCondition& d) {
             d.m_order_mode = d.m_detail_mode = true;
             d.SetOrder(0, true);
             d.SetOrder(1, true);
             // SetOrder gave a position 0 and b position 1; moving b to 0 pushes a down to 1, and
             // in detail mode the clause follows these positions.
             d.MoveSequence(1, 0);
             d.Columns()[1].descending = 1;
         },
         DBKIND_POSTGRESQL, "SELECT \"a\",\"b\",\"Name\" FROM \"t\" ORDER BY \"b\" DESC,\"a\"", true},
        {"order ignored outside order mode", [](CSearchCondition& d) { d.SetOrder(0, true); }, DBKIND_POSTGRESQL,
         "SELECT \"a\",\"b\",\"Name\" FROM \"t\"", true},
        {"PostgreSQL limit and offset",
         [](CSearchCondition& d) {
             d.m_limit = "10";
             d.m_offset = "20";
         },
         DBKIND_POSTGRESQL, "SELECT \"a\",\"b\",\"Name\" FROM \"t\" LIMIT 10 OFFSET 20", true},
        {"MySQL limit and offset",
         [](CSearchCondition& d) {
             // MySQL takes the offset first, so limit 10 and offset 20 become "LIMIT 20,10".
             d.m_limit = "10";
             d.m_offset = "20";
         },
         DBKIND_MYSQL, "SELECT \"a\",\"b\",\"Name\" FROM \"t\" LIMIT 20,10", true},
        {"MySQL limit", [](CSearchCondition& d) { d.m_limit = "10"; }, DBKIND_MYSQL,
         "SELECT \"a\",\"b\",\"Name\" FROM \"t\" LIMIT 10", true},
        {"offset without limit", [](CSearchCondition& d) { d.m_offset = "20"; }, DBKIND_POSTGRESQL,
         "SELECT \"a\",\"b\",\"Name\" FROM \"t\"", true},
        {"no limit on Oracle", [](CSearchCondition& d) { d.m_limit = "10"; }, DBKIND_ORACLE,
         "SELECT \"a\",\"b\",\"Name\" FROM \"t\"", true},
        {"non-digit limit", [](CSearchCondition& d) { d.m_limit = "1;drop"; }, DBKIND_POSTGRESQL,
         "SELECT \"a\",\"b\",\"Name\" FROM \"t\"", true},
    };
    for (const Case& c : cases) {
        CSearchCondition d = Design({"a", "b", "Name"});
        c.set(d);
        // Starts as false, so the cases that expect true pass only if BuildSql sets it.
        bool all = false;
        EXPECT_EQ(d.BuildSql(c.db_kind, Dq, Lit, &all), c.sql) << c.what;
        EXPECT_EQ(all, c.all) << c.what;
    }
}

TEST(SearchConditionTest, OrderPositionsMoveAsTheListsSay)
{
    CSearchCondition d = Design({"a", "b", "c", "d"});
    // Gives one entry per column: its position, or -1 when it is not in the ORDER BY, since the
    // stored sequence has no meaning then.
    auto sequences = [&d] {
        std::vector<int> out;
        for (const SearchColumn& c : d.Columns())
            out.push_back(c.order ? c.sequence : -1);
        return out;
    };
    // Each newly ordered column goes to the end, so a, c and d get 0, 1 and 2.
    d.SetOrder(0, true);
    d.SetOrder(2, true);
    d.SetOrder(3, true);
    EXPECT_EQ(sequences(), (std::vector<int>{0, -1, 1, 2}));
    d.MoveSequence(3, 0); // d first, the others down by one
    EXPECT_EQ(sequences(), (std::vector<int>{1, -1, 2, 0}));
    d.MoveSequence(3, 2); // d last, the others up
    EXPECT_EQ(sequences(), (std::vector<int>{0, -1, 1, 2}));
    d.SetOrder(0, false); // a leaves, c and d move up
    EXPECT_EQ(sequences(), (std::vector<int>{-1, -1, 0, 1}));
    // Positions follow the column order again; c and d lose the 0 and 1 they held before.
    d.OrderAll();
    EXPECT_EQ(sequences(), (std::vector<int>{0, 1, 2, 3}));
    d.OrderNone();
    EXPECT_EQ(d.OrderedCount(), 0);

    // Stored positions with gaps or ties renumber without losing a column.
    d.Columns()[1].order = d.Columns()[3].order = d.Columns()[2].order = true;
    // The positions are written directly, past SetOrder, to imitate a stored design that is not
    // numbered from 0 without gaps.
    d.Columns()[1].sequence = 7;
    d.Columns()[2].sequence = 3;
    d.Columns()[3].sequence = 3;
    // c and d tie at 3 and are taken in column order as 0 and 1, and b with 7 becomes 2.
    d.AssignSequence();
    EXPECT_EQ(sequences(), (std::vector<int>{-1, 2, 0, 1}));
}

class SearchDesignTest : public ::testing::Test {
protected:
    // Must stay declared before m_profile: members are initialised in this order and the profile's
    // path comes from the directory. They are destroyed in reverse, so the directory outlives the
    // store.
    QTemporaryDir m_dir;
    platform::CProfileStore m_profile{m_dir.filePath(QStringLiteral("profile.ini")).toStdString()};
};

TEST_F(SearchDesignTest, ReopeningRestoresAndAnotherTableKeepsOnlyConditions)
{
    // "name" and "Name" differ only in case, so the profile has to keep their entries apart: one
    // carries the condition, the other the order.
    CSearchCondition first = Design({"id", "name", "Name"}, "\"emp\"");
    first.m_order_mode = true;
    first.Columns()[0].output = false;
    first.Columns()[1].condition = "like 'A%'";
    first.SetOrder(2, true);
    first.Columns()[2].descending = 1;
    first.m_limit = "10";
    first.m_offset = "5";
    first.SaveDesign(m_profile, DBKIND_POSTGRESQL);
    // Column settings are stored under the column name with the table as the last line, which lets
    // a load tell whether they were saved for the same table.
    EXPECT_EQ(m_profile.GetString("DesignFields", "id"), "<F\nF\n0\n0\n\"emp\"\n>");
    // The limit has its own section keyed by table, so another table finds no entry there.
    EXPECT_EQ(m_profile.GetString("DesignLimit", "\"emp\""), "<10\n5>");

    CSearchCondition again = Design({"id", "name", "Name"}, "\"emp\"");
    again.LoadDesign(m_profile, DBKIND_POSTGRESQL);
    EXPECT_FALSE(again.Columns()[0].output);
    EXPECT_EQ(again.Columns()[1].condition, "like 'A%'");
    EXPECT_TRUE(again.Columns()[2].order);
    EXPECT_EQ(again.Columns()[2].descending, 1);
    EXPECT_EQ(again.m_limit, "10");
    EXPECT_EQ(again.m_offset, "5");

    // Shares two column names with emp but in other places, so the condition has to be matched by
    // name: it moves from index 1 to index 0. The output flag that was cleared for id must not
    // come along.
    CSearchCondition other = Design({"name", "id", "x"}, "\"dept\"");
    other.LoadDesign(m_profile, DBKIND_POSTGRESQL);
    EXPECT_EQ(other.Columns()[0].condition, "like 'A%'");
    for (const SearchColumn& c : other.Columns()) {
        EXPECT_TRUE(c.output) << c.name;
        EXPECT_FALSE(c.order) << c.name;
    }
    EXPECT_TRUE(other.m_limit.empty());

    // Back to the defaults and an empty LIMIT: the stored values go.
    again.ClearAll();
    again.SaveDesign(m_profile, DBKIND_POSTGRESQL);
    EXPECT_FALSE(m_profile.HasKey("DesignFields", "id"));
    EXPECT_FALSE(m_profile.HasKey("DesignFields", "Name"));
    EXPECT_FALSE(m_profile.HasKey("DesignLimit", "\"emp\""));
}

TEST_F(SearchDesignTest, StoredLimitThatIsNoNumberIsIgnored)
{
    // A bad limit discards the offset too, even though "5" alone would be a valid number.
    m_profile.WriteString("DesignLimit", "\"t\"", "<10 OR 1=1\n5>");
    CSearchCondition d = Design({"a"});
    d.LoadDesign(m_profile, DBKIND_POSTGRESQL);
    EXPECT_TRUE(d.m_limit.empty());
    EXPECT_TRUE(d.m_offset.empty());
    // The reverse case: a bad offset leaves the valid limit in force.
    m_profile.WriteString("DesignLimit", "\"t\"", "<7\n5x>");
    d.LoadDesign(m_profile, DBKIND_MYSQL);
    EXPECT_EQ(d.m_limit, "7");
    EXPECT_TRUE(d.m_offset.empty());
    // The same object still holds the limit 7, so loading has to clear it as well as skip the
    // stored one.
    d.LoadDesign(m_profile, DBKIND_ORACLE); // no LIMIT on this kind
    EXPECT_TRUE(d.m_limit.empty());
}

} // namespace
