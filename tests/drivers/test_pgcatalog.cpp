// The catalogue of CPostgreSQLDriver (object kinds, lists, columns, indexes, property
// sheets and statistics) against the PostgreSQL 15 server of tests/servers/pg_server.sh.
// Each test builds its objects in a schema of its own and puts only that schema on the
// search path, because ctest runs the tests in parallel processes on one database.
#include "drivers/dbcolumndef.h"
#include "drivers/dbindexdef.h"
#include "drivers/dbpropertylist.h"
#include "drivers/postgresql/pgpropertysheets.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "drivers/sqltracesink.h"
#include "pgtestserver.h"
#include "util/objkinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps the statements the driver traces. The fixture attaches it, but a test that reads it turns
// tracing on itself and calls Take first to throw away what came before.
class StatementLog : public CSqlTraceSink {
public:
    void AppendTrace(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_statements.push_back(text);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        // The swap empties the log under the same lock that appends take, so a statement is
        // neither lost nor returned by two calls.
        out.swap(m_statements);
        return out;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_statements;
};

// Hostile object names: quotes, a statement terminator, Japanese (ソ and 表 end in
// 0x5C), a backslash.
const char* const kHostileNames[] = {"a\"b", "x'; DROP TABLE canary; --", "日本語ソ表", "back\\slash"};

// One connection and one schema per test. The helpers share the driver's state: they select a
// kind, then an object, then read a list or sheet, and Error gives the text of the last failure. A
// test may therefore depend on the selection an earlier helper left behind.
class PgCatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT stops the setup and skips the test body, but TearDown still runs, which is why it
        // checks the connection.
        ASSERT_TRUE(ReadServer(m_server));
        ASSERT_TRUE(m_driver.LoadClientLibrary());
        ASSERT_TRUE(ConnectTo("db_utf8")) << Error();
        // A schema named after the test, alone on the search path.
        m_schema = "cat_";
        // Lower case because the name is used unquoted in SQL and the server folds it; m_schema is
        // later compared with what the catalogue returns. StatisticsOfEachKind becomes
        // cat_statisticsofeachkind. Keep test names within 59 characters: PostgreSQL cuts
        // identifiers at 63 bytes. The cast is needed because tolower is undefined for negative
        // values.
        for (char c : std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))
            m_schema += char(std::tolower(static_cast<unsigned char>(c)));
        // Removes what a run that broke off before TearDown may have left; otherwise the CREATE
        // would fail.
        Run("DROP SCHEMA IF EXISTS " + m_schema + " CASCADE");
        Run("CREATE SCHEMA " + m_schema);
        // PostgreSQL still searches pg_catalog without its being named, so built-in types and
        // functions resolve as usual.
        Run("SET search_path TO " + m_schema);
        m_driver.SetTraceWindow(&m_log);
    }

    void TearDown() override
    {
        // The log is declared after the driver and so destroyed first; it is detached before
        // anything else, and the cleanup statements do not reach it.
        m_driver.SetTraceWindow(nullptr);
        m_driver.SetTraceEnabled(false);
        if (!m_driver.IsConnected())
            return;
        // A large object belongs to no schema, so the CASCADE below would leave it in the
        // database. m_lo is empty unless CreateObjects ran.
        if (!m_lo.empty())
            Value("SELECT lo_unlink(" + m_lo + ")");
        Run("DROP SCHEMA IF EXISTS " + m_schema + " CASCADE");
    }

    // dbKey is a key of the server settings, such as "db_utf8", not a database name. Database and
    // port are set beforehand because Connect takes only user, password and host.
    bool ConnectTo(const std::string& dbKey)
    {
        m_driver.SetDatabaseName(m_server[dbKey].c_str());
        m_driver.SetPort(m_server["port"].c_str());
        return m_driver.Connect(m_server["user"].c_str(), m_server["password"].c_str(), m_server["host"].c_str());
    }

    std::string Error()
    {
        std::string error;
        m_driver.GetErrorMessage(error);
        return error;
    }

    // Records a failure and carries on, so one broken statement may be followed by failures that
    // stem from it.
    void Run(const std::string& sql)
    {
        m_driver.SetSQL(sql.c_str());
        EXPECT_EQ(m_driver.Execute(), DBRES_OK) << sql << ": " << Error();
    }

    // Returns the first column of the first row. A failed statement and an empty result both give
    // "" without a report, so callers have to compare the value where that matters.
    std::string Value(const std::string& sql)
    {
        m_driver.SetSQL(sql.c_str());
        std::string value;
        if (m_driver.Execute() == DBRES_OK && !m_driver.IsEOF())
            m_driver.GetValue(0, value);
        return value;
    }

    // Every name of a kind, or the failure.
    std::vector<std::string> Names(int kind)
    {
        std::vector<std::string> names;
        m_driver.SelectObjectKind(kind);
        std::string name;
        int status;
        // Any code but DBRES_OK ends the loop; the check after it tells a complete list from one
        // cut short by an error.
        while ((status = m_driver.NextObjectName(name)) == DBRES_OK)
            names.push_back(name);
        EXPECT_EQ(status, DBRES_END_OF_LIST) << "kind " << kind << ": " << Error();
        return names;
    }

    static bool Has(const std::vector<std::string>& names, const std::string& name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // The kind is selected before the object, since the same name can exist in several kinds. The
    // list may be one already filled for another object; the sheet is expected to replace its
    // rows.
    int Properties(int kind, const std::string& name, CDbPropertyList& list)
    {
        m_driver.SelectObjectKind(kind);
        m_driver.SelectObject(name.c_str());
        return m_driver.GetObjectProperties(list);
    }

    // Labels and values are parallel arrays with m_count rows in use, and the first match wins.
    // The text for a missing row keeps it apart from a row whose value is empty, which many checks
    // expect.
    static std::string Row(const CDbPropertyList& list, const std::string& label)
    {
        for (int i = 0; i < list.m_count; ++i) {
            if (list.m_label[size_t(i)] == label)
                return list.m_value[size_t(i)];
        }
        return "(no row " + label + ")";
    }

    // status hands back the code that ended the loop, so the caller can tell the end of the list
    // from a failure after some columns. One col serves all calls, so each call must set every
    // field, or a default or comment of the column before would show up in the next.
    std::vector<CDbColumnDef> Columns(const std::string& table, int& status)
    {
        std::vector<CDbColumnDef> columns;
        m_driver.SelectObjectKind(OBJKIND_TABLE);
        m_driver.SelectObject(table.c_str());
        CDbColumnDef col;
        while ((status = m_driver.NextColumnDefinition(col)) == DBRES_OK)
            columns.push_back(col);
        return columns;
    }

    // Works as Columns does, including the status and the reused object.
    std::vector<CDbIndexDef> Indexes(const std::string& table, int& status)
    {
        std::vector<CDbIndexDef> indexes;
        m_driver.SelectObjectKind(OBJKIND_TABLE);
        m_driver.SelectObject(table.c_str());
        CDbIndexDef index;
        while ((status = m_driver.NextIndexDefinition(index)) == DBRES_OK)
            indexes.push_back(index);
        return indexes;
    }

    // The fixture's objects of every kind the schema can hold.
    void CreateObjects()
    {
        // The columns cover the length and default cases: fixed size, varchar with a limit,
        // numeric with and without precision, text. PRIMARY KEY and UNIQUE make item_pkey and
        // item_code_key, so with the two indexes below the table has four.
        Run("CREATE TABLE item (id integer PRIMARY KEY, code varchar(10) UNIQUE, "
            "price numeric(10,2) NOT NULL DEFAULT 0, qty numeric, note text DEFAULT 'none', a int, b int)");
        // The order is the reverse of the table's columns, so a list built in table order would be
        // noticed.
        Run("CREATE INDEX item_ba ON item (b, a)");
        Run("CREATE INDEX item_expr ON item ((a + b))");
        Run("COMMENT ON TABLE item IS 'items'");
        Run("COMMENT ON COLUMN item.price IS '価格'");
        Run("CREATE TABLE item_child (extra int) INHERITS (item)");
        Run("CREATE VIEW item_view AS SELECT id, code FROM item");
        Run("CREATE SEQUENCE item_seq INCREMENT 5 START 10");
        Run("CREATE FUNCTION add_one(integer, text) RETURNS integer AS 'select $1 + 1' LANGUAGE sql");
        Run("COMMENT ON FUNCTION add_one(integer, text) IS 'adds one'");
        // Has to exist before the trigger that names it.
        Run("CREATE FUNCTION item_touch() RETURNS trigger AS 'begin return new; end' LANGUAGE plpgsql");
        Run("CREATE TRIGGER item_trg BEFORE INSERT OR UPDATE ON item FOR EACH ROW EXECUTE FUNCTION item_touch()");
        Run("CREATE RULE item_rule AS ON DELETE TO item_view DO INSTEAD NOTHING");
        // The server makes an array type _mood along with it, which the sheet test opens.
        Run("CREATE TYPE mood AS ENUM ('sad', 'ok')");
        Run("CREATE AGGREGATE my_sum(integer) (sfunc = int4pl, stype = integer, initcond = '0')");
        Run("CREATE OPERATOR === (leftarg = integer, rightarg = integer, procedure = int4eq)");
        // The large-object tests count the objects of the database under this lock
        // (held until the session ends): make this one only while they do not run.
        Value("SELECT pg_advisory_lock(724101)");
        // Through Value, because the object id chosen by the server is needed for the comment, the
        // checks and the cleanup.
        m_lo = Value("SELECT lo_create(0)");
        Run("COMMENT ON LARGE OBJECT " + m_lo + " IS 'blob'");
    }

    PgServer m_server;
    CPostgreSQLDriver m_driver;
    StatementLog m_log;
    std::string m_schema;
    // Object id, as text, of the large object made by CreateObjects; empty if there is none.
    std::string m_lo;
};

} // namespace

TEST_F(PgCatalogTest, KindsOfACurrentServerInOrder)
{
    std::vector<int> kinds;
    // A value that is no kind, so an untouched output would stand out in the list.
    int kind = -99;
    m_driver.RewindObjectKinds();
    while (m_driver.NextObjectKind(kind) == DBRES_OK)
        kinds.push_back(kind);
    // The order matters as well as the set: the vectors are compared element by element.
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2, 4, 7, 9, 10, 26, 17, 37, 19, 20, 21, 22, 25, 33, 63, 32}));
    // The end does not advance: the next call ends again, a rewind starts over.
    EXPECT_EQ(m_driver.NextObjectKind(kind), DBRES_END_OF_LIST);
    m_driver.RewindObjectKinds();
    ASSERT_EQ(m_driver.NextObjectKind(kind), DBRES_OK);
    EXPECT_EQ(kind, OBJKIND_TABLE);

    // A name set beforehand shows whether the call wrote to it: a kind this driver does not offer
    // leaves the text alone.
    std::string name = "kept";
    m_driver.GetObjectKindName(OBJKIND_PROCESS, name);
    EXPECT_EQ(name, "サーバープロセス");
    name = "kept";
    m_driver.GetObjectKindName(OBJKIND_PACKAGE, name);
    EXPECT_EQ(name, "kept");

    // Views, functions and indexes have a source tab; triggers, procedures and types
    // do not.
    EXPECT_TRUE(m_driver.ViewHasSource());
    EXPECT_TRUE(m_driver.FunctionHasSource());
    EXPECT_TRUE(m_driver.IndexHasSource());
    EXPECT_FALSE(m_driver.TriggerHasSource());
    EXPECT_FALSE(m_driver.ProcedureHasSource());
    EXPECT_FALSE(m_driver.TypeHasSource());
}

TEST_F(PgCatalogTest, EveryKindListsAndEverySheetFills)
{
    CreateObjects();
    // The id of the driver's own session, so the process list is sure to hold this entry while the
    // test runs.
    const std::string pid = Value("SELECT pg_backend_pid()");
    const std::string process = pid + " (" + m_server["user"] + " using " + m_server["db_utf8"] + ")";

    // Every kind lists without error, with system objects hidden and shown.
    for (bool shown : {true, false}) {
        // Hidden comes second and stays in force for the cases below, so plpgsql,
        // pg_read_all_settings, public and work_mem must be listed even then.
        m_driver.SetShowSystemObjects(shown);
        int kind = 0;
        m_driver.RewindObjectKinds();
        // Names selects each kind inside this loop, so selecting a kind must not move the position
        // of the kind list.
        while (m_driver.NextObjectKind(kind) == DBRES_OK)
            EXPECT_FALSE(Names(kind).empty()) << "kind " << kind << (shown ? " shown" : " hidden");
    }

    struct Case {
        int kind;
        std::string name; // as the kind's list gives it
        int rows;
        std::string label, value; // one row checked
    };
    // Each kind has its own name form, and the sheet has to take it apart again: "item_trg (item)"
    // is trigger and table, "(bool)(int4 === int4)" is result, operands and operator. Functions
    // have a space before the parenthesis and SQL type names, aggregates no space and internal
    // ones. Some values rest on the server's setup: the login is not a superuser and work_mem is
    // 4MB.
    const Case cases[] = {
        {OBJKIND_SERVER, "", 8, "DBMS名", "PostgreSQL"},
        {OBJKIND_TABLE, "item", 7, "ｽｷｰﾏ", m_schema},
        {OBJKIND_INDEX, "item_ba", 13, "ﾃｰﾌﾞﾙ名", "item"},
        {OBJKIND_VIEW, "item_view", 5, "ﾋﾞｭｰ名", "item_view"},
        {OBJKIND_FUNCTION, "add_one (integer, text)", 16, "引数", "int4,text"},
        {OBJKIND_TYPE, "_mood", 22, "配列型", "mood"},
        {OBJKIND_TRIGGER, "item_trg (item)", 15, "種類", "BEFORE INSERT OR UPDATE FOR EACH ROW "},
        {OBJKIND_SEQUENCE, "item_seq", 12, "増分値", "5"},
        {OBJKIND_DATABASE, m_server["db_utf8"], 13, "ｴﾝｺｰﾃﾞｨﾝｸﾞ", "UTF8"},
        {OBJKIND_USER, m_server["user"], 7, "特権ﾕｰｻﾞ", "false"},
        {OBJKIND_GROUP, "pg_read_all_settings", 3, "ｸﾞﾙｰﾌﾟ名", "pg_read_all_settings"},
        {OBJKIND_AGGREGATE, "my_sum(int4)", 10, "推移関数名", "int4pl"},
        {OBJKIND_LANGUAGE, "plpgsql", 7, "実行関数名", "plpgsql_call_handler"},
        {OBJKIND_OPERATOR, "(bool)(int4 === int4)", 19, "種類", "左右両項"},
        {OBJKIND_RULE, "item_rule", 6, "ｲﾍﾞﾝﾄ", "DELETE"},
        {OBJKIND_LARGE_OBJECT, m_lo, 2, "ｺﾒﾝﾄ", "blob"},
        {OBJKIND_PROCESS, process, 6, "ﾌﾟﾛｾｽID", pid},
        {OBJKIND_SCHEMA, m_schema, 4, "ｵｰﾅｰ", m_server["user"]},
        {OBJKIND_SCHEMA, "public", 4, "ｵｰﾅｰ", "pg_database_owner"},
        {OBJKIND_PARAMETER, "work_mem", 2, "値", "4MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " " + c.name);
        // The server's sheet is opened with an empty name, so there is no list entry to look for.
        if (c.kind != OBJKIND_SERVER) {
            EXPECT_TRUE(Has(Names(c.kind), c.name));
        }
        CDbPropertyList list;
        ASSERT_EQ(Properties(c.kind, c.name, list), DBRES_OK) << Error();
        // The exact number of rows, so adding a row to a sheet means changing the table above.
        EXPECT_EQ(list.m_count, c.rows);
        EXPECT_EQ(Row(list, c.label), c.value);
        for (int i = 0; i < list.m_count; ++i)
            EXPECT_FALSE(list.m_label[size_t(i)].empty()) << "row " << i;
    }
}

TEST_F(PgCatalogTest, SheetDetailsSourcesAndLookups)
{
    CreateObjects();
    CDbPropertyList list;

    ASSERT_EQ(Properties(OBJKIND_TABLE, "item_child", list), DBRES_OK) << Error();
    EXPECT_EQ(Row(list, "親ｸﾗｽ"), "item");
    EXPECT_EQ(Row(list, "ｵｰﾅｰ"), m_server["user"]);
    ASSERT_EQ(Properties(OBJKIND_TABLE, "item", list), DBRES_OK) << Error();
    EXPECT_EQ(Row(list, "ｺﾒﾝﾄ"), "items");
    // The same list held "item" as the parent just before, so an empty value also shows that the
    // old row was replaced.
    EXPECT_EQ(Row(list, "親ｸﾗｽ"), "");

    ASSERT_EQ(Properties(OBJKIND_VIEW, "item_view", list), DBRES_OK) << Error();
    EXPECT_NE(list.m_source.find("FROM item"), std::string::npos) << list.m_source;

    // An index: its definition, its columns in index order, the operator classes.
    ASSERT_EQ(Properties(OBJKIND_INDEX, "item_ba", list), DBRES_OK) << Error();
    EXPECT_NE(list.m_source.find("(b, a)"), std::string::npos) << list.m_source;
    // m_detail holds the columns one per line, in index order rather than table order.
    EXPECT_EQ(list.m_detail, "b\na");
    EXPECT_EQ(Row(list, "演算子ｸﾗｽ"), "int4_ops,int4_ops");
    EXPECT_EQ(Row(list, "ﾕﾆｰｸ"), "false");
    EXPECT_EQ(Row(list, "ｴｸｽﾌﾟﾚｯｼｮﾝﾂﾘｰ"), "");
    ASSERT_EQ(Properties(OBJKIND_INDEX, "item_pkey", list), DBRES_OK) << Error();
    EXPECT_EQ(Row(list, "ﾌﾟﾗｲﾏﾘ"), "true");
    // Made here and not in CreateObjects, because another test counts the indexes of item.
    Run("CREATE INDEX item_partial ON item (a) WHERE a > 5");
    ASSERT_EQ(Properties(OBJKIND_INDEX, "item_partial", list), DBRES_OK) << Error();
    EXPECT_EQ(Row(list, "ｴｸｽﾌﾟﾚｯｼｮﾝﾂﾘｰ"), "(a > 5)");
    ASSERT_EQ(Properties(OBJKIND_INDEX, "item_expr", list), DBRES_OK) << Error();
    EXPECT_EQ(list.m_detail, ""); // an expression has no column
    EXPECT_EQ(Row(list, "実行関数"), "(a + b)");

    ASSERT_EQ(Properties(OBJKIND_FUNCTION, "add_one (integer, text)", list), DBRES_OK) << Error();
    // The body alone, without the CREATE FUNCTION around it.
    EXPECT_EQ(list.m_source, "select $1 + 1");
    EXPECT_EQ(Row(list, "ｺﾒﾝﾄ"), "adds one");
    EXPECT_EQ(Row(list, "戻値型"), "int4");
    EXPECT_EQ(Row(list, "集約関数"), "false");

    ASSERT_EQ(Properties(OBJKIND_TYPE, "int4", list), DBRES_OK) << Error();
    EXPECT_EQ(Row(list, "配列型"), ""); // a base type has no element type

    ASSERT_EQ(Properties(OBJKIND_TRIGGER, "item_trg (item)", list), DBRES_OK) << Error();
    EXPECT_EQ(Row(list, "関数名"), "item_touch");
    EXPECT_EQ(Row(list, "有効"), "true");
    // False because the trigger was created by hand; those the server makes for foreign keys are
    // the referential ones.
    EXPECT_EQ(Row(list, "RI制約"), "false");

    ASSERT_EQ(Properties(OBJKIND_SEQUENCE, "item_seq", list), DBRES_OK) << Error();
    // Nothing has drawn from the sequence yet, so the last value is its START of 10.
    EXPECT_EQ(Row(list, "最終値"), "10");
    // Here the value is the server's own "f", while the index and trigger rows say "false".
    EXPECT_EQ(Row(list, "ｻｲｸﾙ"), "f");
    EXPECT_EQ(Row(list, "ｵｰﾅｰ"), m_server["user"]);

    ASSERT_EQ(Properties(OBJKIND_AGGREGATE, "my_sum(int4)", list), DBRES_OK) << Error();
    EXPECT_EQ(Row(list, "推移関数戻型"), "int4");
    EXPECT_EQ(Row(list, "最終演算関数名"), ""); // none
    EXPECT_EQ(Row(list, "推移関数初期値"), "0");

    ASSERT_EQ(Properties(OBJKIND_OPERATOR, "(bool)(int4 === int4)", list), DBRES_OK) << Error();
    EXPECT_EQ(Row(list, "実行関数名"), "int4eq");
    EXPECT_EQ(Row(list, "ｽｷｰﾏ"), m_schema);
    // A prefix operator has no left operand, so its list name has only the right type and the left
    // type row is empty.
    ASSERT_EQ(Properties(OBJKIND_OPERATOR, "(int4)(- int4)", list), DBRES_OK) << Error();
    EXPECT_EQ(Row(list, "種類"), "左単項");
    EXPECT_EQ(Row(list, "左項型"), "");

    ASSERT_EQ(Properties(OBJKIND_RULE, "item_rule", list), DBRES_OK) << Error();
    EXPECT_NE(list.m_source.find("DO INSTEAD NOTHING"), std::string::npos) << list.m_source;
    EXPECT_EQ(Row(list, "INSTEAD"), "true");

    // A process name whose user or database holds " using " cannot be taken apart.
    EXPECT_EQ(Properties(OBJKIND_PROCESS, "1 (a using b using c)", list), DBRES_ERROR);
    // The name could mean user "a" on database "b using c" or user "a using b" on "c". The driver
    // refuses instead of choosing one.
    EXPECT_EQ(Error(), CPgPropertySheets::kBadProcessName);

    // A group's members: each id as its user name (a role that cannot log in has
    // none) with the id in parentheses.
    ASSERT_EQ(Properties(OBJKIND_GROUP, "pg_read_all_settings", list), DBRES_OK) << Error();
    // pg_monitor is a built-in member of this group and cannot log in, so it takes the path where
    // an id has no user name.
    const std::string monitor = Value("SELECT oid FROM pg_roles WHERE rolname = 'pg_monitor'");
    EXPECT_NE(Row(list, "ﾕｰｻﾞ").find(std::string("??\?(object unknown)(") + monitor + ")"), std::string::npos)
        << Row(list, "ﾕｰｻﾞ");
}

TEST_F(PgCatalogTest, ColumnsDecodeLengthsDefaultsAndComments)
{
    CreateObjects();
    int status = 0;
    const std::vector<CDbColumnDef> columns = Columns("item", status);
    EXPECT_EQ(status, DBRES_END_OF_LIST) << Error();
    // The end of the list leaves this text behind as well, so the status, not the message, tells
    // whether reading failed.
    EXPECT_EQ(Error(), CPgPropertySheets::kObjectNotFound);
    // ASSERT, because the loop below uses the same index on both arrays.
    ASSERT_EQ(columns.size(), 7u);
    struct Expected {
        const char *name, *type, *length, *not_null, *deflt, *comment;
    };
    // PostgreSQL stores a length as a type modifier with 4 added: varchar(10) has 14, and 14 - 4
    // is 10. For numeric(10,2), less the 4, the upper 16 bits are 10 and the lower 2. Without a
    // limit the modifier is -1, which gives -5: shown as it is for text, and split into 65535 and
    // 65531 for numeric. Defaults appear as the server prints them, cast included.
    const Expected expected[] = {
        {"id", "int4", "4", "NOT NULL", "", ""},
        {"code", "varchar", "10", "", "", ""},
        {"price", "numeric", "10,2", "NOT NULL", "0", "価格"},
        {"qty", "numeric", "65535,65531", "", "", ""},
        {"note", "text", "-5", "", "'none'::text", ""},
        {"a", "int4", "4", "", "", ""},
        {"b", "int4", "4", "", "", ""},
    };
    for (size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(columns[i].m_name, expected[i].name);
        EXPECT_EQ(columns[i].m_type, expected[i].type);
        EXPECT_EQ(columns[i].m_length, expected[i].length);
        EXPECT_EQ(columns[i].m_not_null, expected[i].not_null);
        EXPECT_EQ(columns[i].m_default, expected[i].deflt);
        EXPECT_EQ(columns[i].m_comment, expected[i].comment);
    }
}

TEST_F(PgCatalogTest, IndexesListTheirColumnsAndAGoneTableFails)
{
    CreateObjects();
    int status = 0;
    const std::vector<CDbIndexDef> indexes = Indexes("item", status);
    EXPECT_EQ(status, DBRES_END_OF_LIST) << Error();
    // Keyed by name because the order of the indexes is not part of the check.
    std::map<std::string, CDbIndexDef> byName;
    for (const CDbIndexDef& index : indexes)
        byName[index.m_name] = index;
    // Checked before the lookups: operator[] would add an empty entry for a missing index.
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_EQ(byName["item_pkey"].m_columns, "id");
    EXPECT_EQ(byName["item_pkey"].m_primary, "true");
    EXPECT_EQ(byName["item_pkey"].m_unique, "true");
    EXPECT_EQ(byName["item_code_key"].m_primary, "false");
    EXPECT_EQ(byName["item_code_key"].m_unique, "true");
    EXPECT_EQ(byName["item_ba"].m_columns, "b\na");
    EXPECT_EQ(byName["item_expr"].m_columns, "");

    // Selected, then dropped before the list is read.
    Run("CREATE TABLE gone (x int PRIMARY KEY)");
    // The kind is still OBJKIND_TABLE from Indexes above. The selection also has to outlast the
    // DROP, which runs on the same driver.
    m_driver.SelectObject("gone");
    Run("DROP TABLE gone");
    CDbIndexDef index;
    // Filled in beforehand, to show that a failing call clears the output instead of leaving old
    // data.
    index.m_name = "stale";
    // An existing table ends its list with DBRES_END_OF_LIST; a table that is gone is an error
    // from the first call, though the message is the same.
    EXPECT_EQ(m_driver.NextIndexDefinition(index), DBRES_ERROR);
    EXPECT_EQ(Error(), CPgPropertySheets::kObjectNotFound);
    EXPECT_EQ(index.m_name, "");
    CDbPropertyList list;
    EXPECT_EQ(Properties(OBJKIND_TABLE, "gone", list), DBRES_ERROR);
    EXPECT_EQ(Error(), CPgPropertySheets::kObjectNotFound);
    EXPECT_EQ(list.m_count, 0);
}

TEST_F(PgCatalogTest, StatisticsOfEachKind)
{
    CreateObjects();
    ASSERT_TRUE(m_driver.HasStatistics());
    struct Case {
        int kind;
        std::string name;
        int rows;
    };
    const Case cases[] = {
        {OBJKIND_DATABASE, m_server["db_utf8"], 5},
        {OBJKIND_TABLE, "item", 15},
        {OBJKIND_INDEX, "item_pkey", 5},
        {OBJKIND_SEQUENCE, "item_seq", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_driver.SelectObjectKind(c.kind);
        m_driver.SelectObject(c.name.c_str());
        CDbPropertyList list;
        ASSERT_EQ(m_driver.GetObjectStatistics(list), DBRES_OK) << Error();
        // Only the number of rows is checked, since the figures depend on what the server has been
        // doing.
        EXPECT_EQ(list.m_count, c.rows);
    }
}

TEST_F(PgCatalogTest, HostileNamesListAndOpenWithoutRunningAnythingElse)
{
    Run("CREATE TABLE canary (x int)");
    for (const char* name : kHostileNames) {
        // In SQL a double quote inside a quoted identifier is doubled: a"b is written "a""b".
        const std::string quoted = CPgCatalogQueries::QuoteIdentifier(name);
        // The column is hostile too, and the primary key gives the table its one index, whose
        // column list must return that name intact.
        Run("CREATE TABLE " + quoted + " (" + CPgCatalogQueries::QuoteIdentifier(std::string(name) + "col")
            + " int PRIMARY KEY)");
        Run("CREATE SEQUENCE " + CPgCatalogQueries::QuoteIdentifier(std::string(name) + "seq"));
        Run("CREATE VIEW " + CPgCatalogQueries::QuoteIdentifier(std::string(name) + "view") + " AS SELECT 1 AS one");
        Run("CREATE FUNCTION " + quoted + "(integer) RETURNS integer AS 'select 1' LANGUAGE sql");
    }
    // Turned on after the objects are built, which keeps their CREATE statements out of the log.
    m_driver.SetTraceEnabled(true);
    // Both ways a server may read backslashes in string literals.
    for (const char* setting : {"on", "off"}) {
    SCOPED_TRACE(std::string("standard_conforming_strings ") + setting);
    // With "on" a backslash in a literal is an ordinary character. With "off" it starts an escape,
    // so 'back\slash' would be read as backslash and the table would not be found unless the
    // driver doubles it.
    Run(std::string("SET standard_conforming_strings = ") + setting);
    // With the setting off, the server would otherwise warn about backslashes in plain literals.
    Run("SET escape_string_warning = off");
    // Throws away the two SET statements. From here to the check of the log, nothing but list and
    // sheet calls may run, as any other statement would fail it.
    m_log.Take();

    const std::vector<std::string> tables = Names(OBJKIND_TABLE);
    const std::vector<std::string> sequences = Names(OBJKIND_SEQUENCE);
    const std::vector<std::string> views = Names(OBJKIND_VIEW);
    const std::vector<std::string> functions = Names(OBJKIND_FUNCTION);
    for (const char* name : kHostileNames) {
        SCOPED_TRACE(name);
        const std::string text(name);
        EXPECT_TRUE(Has(tables, text));
        EXPECT_TRUE(Has(sequences, text + "seq"));
        EXPECT_TRUE(Has(views, text + "view"));
        EXPECT_TRUE(Has(functions, text + " (integer)"));

        CDbPropertyList list;
        ASSERT_EQ(Properties(OBJKIND_TABLE, text, list), DBRES_OK) << Error();
        EXPECT_EQ(Row(list, "ﾃｰﾌﾞﾙ名"), text);
        ASSERT_EQ(Properties(OBJKIND_SEQUENCE, text + "seq", list), DBRES_OK) << Error();
        EXPECT_EQ(Row(list, "ｼｰｹﾝｽ名"), text + "seq");
        // The sequence is unused, so this is its default start.
        EXPECT_EQ(Row(list, "最終値"), "1");
        ASSERT_EQ(Properties(OBJKIND_VIEW, text + "view", list), DBRES_OK) << Error();
        EXPECT_NE(list.m_source.find("one"), std::string::npos);
        ASSERT_EQ(Properties(OBJKIND_FUNCTION, text + " (integer)", list), DBRES_OK) << Error();
        EXPECT_EQ(Row(list, "関数名"), text);

        int status = 0;
        const std::vector<CDbColumnDef> columns = Columns(text, status);
        // ASSERT guards the access to the first element that follows.
        ASSERT_EQ(columns.size(), 1u) << Error();
        EXPECT_EQ(columns[0].m_name, text + "col");
        const std::vector<CDbIndexDef> indexes = Indexes(text, status);
        ASSERT_EQ(indexes.size(), 1u) << Error();
        EXPECT_EQ(indexes[0].m_columns, text + "col");
    }
    // Only catalogue queries went out, and the canary is still there.
    for (const std::string& statement : m_log.Take()) {
        // The first six characters decide, in either case, so a catalogue query has to begin with
        // SELECT, with no blank or comment before it.
        const std::string head = statement.substr(0, 6);
        EXPECT_TRUE(head == "SELECT" || head == "select") << statement;
    }
    }
    // If the table had been dropped, the query would fail and Value would give "" instead of "0".
    EXPECT_EQ(Value("SELECT count(*) FROM canary"), "0");
}

TEST_F(PgCatalogTest, AFolderOfManyTablesIsOneQuery)
{
    Run("DO $$ BEGIN FOR i IN 1..300 LOOP EXECUTE format('CREATE TABLE t%s (x int)', i); END LOOP; END $$");
    m_driver.SetTraceEnabled(true);
    m_log.Take();
    const std::vector<std::string> tables = Names(OBJKIND_TABLE);
    // The schema holds nothing else, so the count is exact: t1 to t300.
    EXPECT_EQ(tables.size(), 300u);
    // The list statement itself (sent again only when a rewritten form of it fails).
    EXPECT_LE(m_log.Take().size(), 2u);
}

TEST_F(PgCatalogTest, ShowingSystemObjectsListsTheSystemsOwn)
{
    // The schema is empty here, so whatever is listed in this test comes from the system's own
    // schemas.
    m_driver.SetShowSystemObjects(false);
    EXPECT_FALSE(Has(Names(OBJKIND_TYPE), "int4"));
    EXPECT_FALSE(Has(Names(OBJKIND_AGGREGATE), "sum(int4)"));
    EXPECT_FALSE(Has(Names(OBJKIND_OPERATOR), "(bool)(int4 = int4)"));
    m_driver.SetShowSystemObjects(true);
    // The setting takes effect on the next listing, without reconnecting.
    EXPECT_TRUE(Has(Names(OBJKIND_TYPE), "int4"));
    EXPECT_TRUE(Has(Names(OBJKIND_AGGREGATE), "sum(int4)"));
    EXPECT_TRUE(Has(Names(OBJKIND_OPERATOR), "(bool)(int4 = int4)"));
    EXPECT_TRUE(Has(Names(OBJKIND_FUNCTION), "lower (text)"));
}

TEST_F(PgCatalogTest, JapaneseNamesThroughTheDriversOwnEucConversion)
{
    // The same catalogue on an EUC_JP database, with the driver converting itself.
    Run("DROP SCHEMA " + m_schema + " CASCADE");
    // The schema was dropped before this because TearDown cleans only the database connected at
    // the end, which is now the EUC_JP one.
    ASSERT_TRUE(m_driver.Disconnect());
    ASSERT_TRUE(ConnectTo("db_euc")) << Error();
    // Set before the first statement with Japanese text, so names and comments are converted both
    // on the way to the server and on the way back.
    m_driver.SetEucConversion(true);
    Run("CREATE SCHEMA " + m_schema);
    Run("SET search_path TO " + m_schema);
    Run("CREATE TABLE \"日本語ソ表\" (\"名前\" varchar(20) PRIMARY KEY)");
    Run("COMMENT ON TABLE \"日本語ソ表\" IS '表の説明'");

    // Compares the whole list: the name must come back unchanged, and as the only table.
    EXPECT_EQ(Names(OBJKIND_TABLE), (std::vector<std::string>{"日本語ソ表"}));
    CDbPropertyList list;
    ASSERT_EQ(Properties(OBJKIND_TABLE, "日本語ソ表", list), DBRES_OK) << Error();
    EXPECT_EQ(Row(list, "ｺﾒﾝﾄ"), "表の説明");
    int status = 0;
    const std::vector<CDbColumnDef> columns = Columns("日本語ソ表", status);
    ASSERT_EQ(columns.size(), 1u) << Error();
    EXPECT_EQ(columns[0].m_name, "名前");
    const std::vector<CDbIndexDef> indexes = Indexes("日本語ソ表", status);
    ASSERT_EQ(indexes.size(), 1u) << Error();
    // The column name also has to survive the index query, which is separate from the column list
    // above.
    EXPECT_EQ(indexes[0].m_columns, "名前");
}
