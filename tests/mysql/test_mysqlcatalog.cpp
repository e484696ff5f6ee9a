// CMySQLDriver's catalogue against a real MariaDB server: kinds, lists, sheets,
// columns and indexes.
#include "drivers/dbcolumndef.h"
#include "drivers/dbindexdef.h"
#include "drivers/dbpropertylist.h"
#include "drivers/mysql/mysqlcatalog.h"
#include "util/objkinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "mysqltestfixture.h"

namespace {

// In Shift-JIS the second byte of this character has the backslash's code, so quoting or LIKE
// escaping that goes byte by byte would damage the name.
const char* const kSo = "ソ"; // ends in 0x5C

// Adds two readers to the shared fixture: List walks the names of one kind, Sheet reads the
// properties of one object. Each has a form for a given driver and a short form for m_driver. Both
// work by changing the driver's selected kind, and Sheet its selected object too, so a test that
// goes on to read definitions has to select its table again.
class MySQLCatalogTest : public MySQLTest {
protected:
    void TearDown() override
    {
        // Users belong to the server and not to the test's database, so the DROP DATABASE in the
        // base class would leave them behind.
        for (const std::string& user : m_users)
            Run("DROP USER IF EXISTS " + user);
        MySQLTest::TearDown();
    }

    // Reads names until the driver answers anything but DBRES_OK. Without `end` the walk must
    // finish with DBRES_END_OF_LIST or the test fails; with it the caller gets the last status and
    // judges it, which is how a refused list is tested. Names read before an error are still
    // returned.
    std::vector<std::string> List(CMySQLDriver& driver, int kind, int* end = nullptr)
    {
        std::vector<std::string> names;
        driver.SelectObjectKind(kind);
        std::string name;
        int status;
        while ((status = driver.NextObjectName(name)) == DBRES_OK)
            names.push_back(name);
        if (end)
            *end = status;
        else
            EXPECT_EQ(status, DBRES_END_OF_LIST) << ErrorOf(driver);
        return names;
    }
    std::vector<std::string> List(int kind, int* end = nullptr) { return List(m_driver, kind, end); }

    // The sheet as label -> value; `status` receives the call's result.
    std::map<std::string, std::string> Sheet(CMySQLDriver& driver, int kind, const std::string& name,
                                             int* status = nullptr, int* count = nullptr)
    {
        driver.SelectObjectKind(kind);
        driver.SelectObject(name.c_str());
        CDbPropertyList list;
        const int result = driver.GetObjectProperties(list);
        // Without `status` the call has to succeed. A test that expects a refusal passes the
        // pointer, which also keeps this helper from recording a failure.
        if (status)
            *status = result;
        else
            EXPECT_EQ(result, DBRES_OK) << name << ": " << ErrorOf(driver);
        // Taken from the list and not from the map, where two rows with the same label would count
        // as one.
        if (count)
            *count = list.m_count;
        std::map<std::string, std::string> sheet;
        for (int i = 0; i < list.m_count; ++i)
            sheet[list.m_label[i]] = list.m_value[i];
        return sheet;
    }
    std::map<std::string, std::string> Sheet(int kind, const std::string& name, int* status = nullptr,
                                             int* count = nullptr)
    {
        return Sheet(m_driver, kind, name, status, count);
    }

    static bool Has(const std::vector<std::string>& names, const std::string& name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // A user made for this test and dropped after it.
    std::string MakeUser(const std::string& name)
    {
        // Quoting the two parts separately lets the name hold an "@" of its own: we@ird becomes
        // 'we@ird'@'localhost', and the server does not have to guess where the host starts.
        const std::string user = "'" + name + "'@'localhost'";
        // A user left over from an interrupted run would make the CREATE USER fail.
        Run("DROP USER IF EXISTS " + user);
        Run("CREATE USER " + user + " IDENTIFIED BY 'pw'");
        m_users.push_back(user);
        return user;
    }

    // Held in the quoted 'name'@'host' form, so that TearDown can put them straight after DROP
    // USER.
    std::vector<std::string> m_users;
};

} // namespace

// A user name may itself contain "@" or " on ", so the first of either is not always the place to
// split. "a on b@localhost on db" has to give the user "a on b", the host "localhost" and the rest
// "db". No server is needed for this.
TEST(MySQLPrivilegeNames, SplitAtTheHostThatCanFollow)
{
    struct Case {
        const char* name;
        // True when " on " and a further part must follow the host: "u@localhost" is refused with
        // it, while "root@localhost" is accepted without it.
        bool withRest;
        bool ok;
        const char* user;
        const char* host;
        const char* rest;
    };
    const Case cases[] = {
        {"root@localhost", false, true, "root", "localhost", ""},
        {"we@ird@localhost", false, true, "we@ird", "localhost", ""},
        {"@localhost", false, true, "", "localhost", ""}, // the anonymous user
        {"nohost", false, false, "", "", ""},
        {"u@% on db", true, true, "u", "%", "db"},
        {"we@ird@localhost on my db.t_1", true, true, "we@ird", "localhost", "my db.t_1"},
        {"a on b@localhost on db", true, true, "a on b", "localhost", "db"},
        {"u@localhost", true, false, "", "", ""},
    };
    for (const Case& c : cases) {
        std::string user, host, rest;
        ASSERT_EQ(CMySQLCatalog::SplitUserHost(c.name, c.withRest, user, host, rest), c.ok) << c.name;
        // For a refused name only the return value is checked, not what the three strings hold.
        if (!c.ok)
            continue;
        EXPECT_EQ(user, c.user) << c.name;
        EXPECT_EQ(host, c.host) << c.name;
        EXPECT_EQ(rest, c.rest) << c.name;
    }
}

TEST_F(MySQLCatalogTest, SixKindsOrThirteenWithSystemObjects)
{
    ASSERT_TRUE(Connect(m_driver, m_server["db_utf8"])) << Error();
    for (const auto& [show, expected] : {std::pair{false, 6}, std::pair{true, 13}}) {
        m_driver.SetShowSystemObjects(show);
        // The first pass leaves the walk at its end; the second needs it started again under the
        // new setting.
        m_driver.RewindObjectKinds();
        int kind = -2, count = 0;
        while (m_driver.NextObjectKind(kind) == DBRES_OK) {
            std::string name;
            m_driver.GetObjectKindName(kind, name);
            EXPECT_FALSE(name.empty()) << kind;
            ++count;
        }
        EXPECT_EQ(count, expected);
    }
    // The driver has no name for views and leaves the caller's string alone. The marker text tells
    // that apart from a name set to empty.
    std::string name = "(untouched)";
    m_driver.GetObjectKindName(OBJKIND_VIEW, name);
    EXPECT_EQ(name, "(untouched)");
}

// Each name upsets a different shortcut: `order` is a reserved word, t_1 read as a LIKE pattern
// also matches tx1, O'Brien holds a quote, and kSo holds the byte 0x5C. Each table has a COMMENT
// of its own, so the sheet shows which table's row was really read.
TEST_F(MySQLCatalogTest, TablesWithAwkwardNamesListAndOpenTheirOwnSheets)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    Run("CREATE TABLE `order` (id INT PRIMARY KEY, note VARCHAR(10) DEFAULT 'x') COMMENT 'o'");
    Run("CREATE TABLE t_1 (a INT NOT NULL, b INT, c INT, INDEX ab (a, b), UNIQUE INDEX cu (c)) COMMENT 'mine'");
    Run("CREATE TABLE tx1 (z INT) COMMENT 'other'");
    Run("CREATE TABLE `O'Brien` (q INT) COMMENT 'irish'");
    Run(std::string("CREATE TABLE `") + kSo + "` (s INT) COMMENT 'kana'");

    const std::vector<std::string> tables = List(OBJKIND_TABLE);
    for (const std::string& t : {std::string("order"), std::string("t_1"), std::string("tx1"),
                                 std::string("O'Brien"), std::string(kSo)})
        EXPECT_TRUE(Has(tables, t)) << t;

    int count = 0;
    auto sheet = Sheet(OBJKIND_TABLE, "t_1", nullptr, &count);
    EXPECT_EQ(count, 15);
    EXPECT_EQ(sheet["ﾃｰﾌﾞﾙ名"], "t_1");
    EXPECT_EQ(sheet["ｺﾒﾝﾄ"], "mine"); // not tx1's row, which LIKE 't_1' also matches
    EXPECT_EQ(sheet["種類"], "InnoDB");
    EXPECT_FALSE(sheet["作成時刻"].empty());
    EXPECT_EQ(Sheet(OBJKIND_TABLE, "O'Brien")["ｺﾒﾝﾄ"], "irish");
    EXPECT_EQ(Sheet(OBJKIND_TABLE, kSo)["ｺﾒﾝﾄ"], "kana");
    EXPECT_EQ(Sheet(OBJKIND_TABLE, "order")["ｺﾒﾝﾄ"], "o");

    int status = -1;
    // As a pattern "t%" would match both t_1 and tx1, but no table has exactly that name, so the
    // sheet must fail and stay without rows.
    sheet = Sheet(OBJKIND_TABLE, "t%", &status, &count);
    EXPECT_EQ(status, DBRES_ERROR);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Error(), CMySQLCatalog::kObjectNotFound);
}

TEST_F(MySQLCatalogTest, ColumnsAndIndexesOfOneTable)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    Run("CREATE TABLE `order` (id INT PRIMARY KEY, note VARCHAR(10) DEFAULT 'x')");
    Run("CREATE TABLE t_1 (a INT NOT NULL, b INT, c INT, INDEX ab (a, b), UNIQUE INDEX cu (c))");
    Run("CREATE TABLE tx1 (z INT)");

    m_driver.SelectObjectKind(OBJKIND_TABLE);
    m_driver.SelectObject("t_1");
    CDbColumnDef col;
    std::vector<std::string> names;
    while (m_driver.NextColumnDefinition(col) == DBRES_OK) {
        names.push_back(col.m_name);
        if (col.m_name == "a") {
            EXPECT_EQ(col.m_type, "int(11)");
            EXPECT_EQ(col.m_not_null, "NOT NULL");
            // The server marks a column MUL when it comes first in an index that allows
            // duplicates. Here that is a, the first column of ab; b is only its second.
            EXPECT_EQ(col.m_key, "MUL");
        }
        if (col.m_name == "b") {
            EXPECT_EQ(col.m_not_null, "");
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));

    CDbIndexDef index;
    // The index walk has its own position: it starts at the first index although the column walk
    // on the same table has just reached its end.
    ASSERT_EQ(m_driver.NextIndexDefinition(index), DBRES_OK) << Error();
    // The unique index comes first although ab was declared before it, because the server lists
    // unique indexes ahead of the others.
    EXPECT_EQ(index.m_name, "cu");
    EXPECT_EQ(index.m_columns, "c\n");
    EXPECT_EQ(index.m_unique, "true");
    EXPECT_EQ(index.m_primary, "---");
    ASSERT_EQ(m_driver.NextIndexDefinition(index), DBRES_OK) << Error();
    EXPECT_EQ(index.m_name, "ab");
    // Every column name ends in a line feed, the last one too, and the names stand in index order.
    // The two columns make one definition, so the third call already meets the end of the list.
    EXPECT_EQ(index.m_columns, "a\nb\n");
    EXPECT_EQ(index.m_unique, "false");
    EXPECT_EQ(m_driver.NextIndexDefinition(index), DBRES_END_OF_LIST);

    // Selecting another table starts both walks again, with no need to select the kind anew.
    m_driver.SelectObject("order");
    ASSERT_EQ(m_driver.NextColumnDefinition(col), DBRES_OK) << Error();
    EXPECT_EQ(col.m_name, "id");
    EXPECT_EQ(col.m_key, "PRI");
    ASSERT_EQ(m_driver.NextColumnDefinition(col), DBRES_OK);
    EXPECT_EQ(col.m_default, "x");
    ASSERT_EQ(m_driver.NextIndexDefinition(index), DBRES_OK) << Error();
    EXPECT_EQ(index.m_name, "PRIMARY");

    // Definitions are for tables only.
    m_driver.SelectObjectKind(OBJKIND_DATABASE);
    // This name gave columns a moment ago as a table, so it is the kind that ends the list here.
    m_driver.SelectObject("order");
    EXPECT_EQ(m_driver.NextColumnDefinition(col), DBRES_END_OF_LIST);
}

TEST_F(MySQLCatalogTest, ServerSheetAndTheOtherSingleRowSheets)
{
    ASSERT_TRUE(Connect(m_driver, m_server["db_utf8"])) << Error();
    int count = 0;
    auto sheet = Sheet(OBJKIND_SERVER, "", nullptr, &count);
    // No binary log and no replica: the eight rows of the connection only.
    EXPECT_EQ(count, 8);
    EXPECT_EQ(sheet["DBMS名"], "MySQL");
    EXPECT_EQ(sheet["ﾎﾟｰﾄ番号"], "");
    // ConnectAs sets the socket before every connect, so the sheet must show the path the test
    // server reported.
    EXPECT_EQ(sheet["UNIXｿｹｯﾄ"], m_server["socket"]);
    EXPECT_EQ(sheet["圧縮ﾌﾟﾛﾄｺﾙ使用"], "false");
    EXPECT_EQ(sheet["ﾃﾞｰﾀﾍﾞｰｽ名"], m_server["db_utf8"]);

    EXPECT_EQ(Sheet(OBJKIND_DATABASE, "mysql")["ﾃﾞｰﾀﾍﾞｰｽ名"], "mysql");
    // Only the release series is compared, since the patch number moves with the installed server.
    // A server of another series fails here.
    EXPECT_EQ(Sheet(OBJKIND_PARAMETER, "version")["値"].rfind("10.11.", 0), 0u);
    EXPECT_FALSE(Sheet(OBJKIND_STATUS, "Uptime")["値"].empty());
    int status = -1;
    Sheet(OBJKIND_STATUS, "No_such_status", &status);
    EXPECT_EQ(status, DBRES_ERROR);
    EXPECT_EQ(Error(), CMySQLCatalog::kStatusNotFound);

    // The lists of this server: variables, status, no binary log, no mysql.host.
    EXPECT_TRUE(Has(List(OBJKIND_PARAMETER), "sql_mode"));
    EXPECT_TRUE(Has(List(OBJKIND_STATUS), "Uptime"));
    // List without `end` also checks that the walk ended normally, so empty means that there are
    // no entries and not that the query failed.
    EXPECT_TRUE(List(OBJKIND_BINARY_LOG).empty());
    EXPECT_TRUE(List(OBJKIND_FUNCTION).empty());
    // An empty list alone would not tell a kind the driver refuses from one without entries; the
    // end status and the error text do.
    int end = -1;
    EXPECT_TRUE(List(OBJKIND_HOST_PRIV, &end).empty());
    EXPECT_EQ(end, DBRES_ERROR);
    EXPECT_EQ(Error(), CMySQLCatalog::kNotImplemented);
}

TEST_F(MySQLCatalogTest, ProcessesAndOpenTables)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    Run("CREATE TABLE t_1 (a INT)");
    // Reading the table puts it into the server's table cache, which is what the list of open
    // tables shows.
    Query("SELECT * FROM t_1");
    const std::string id = Query("SELECT CONNECTION_ID()").at(0).at(0);

    const std::vector<std::string> processes = List(OBJKIND_PROCESS);
    // A process is named by its number and its account: connection 42 of user u appears as "42
    // (u@localhost)".
    const std::string mine = id + " (" + m_server["user"] + "@localhost)";
    ASSERT_TRUE(Has(processes, mine)) << mine;
    auto sheet = Sheet(OBJKIND_PROCESS, mine);
    EXPECT_EQ(sheet["ﾌﾟﾛｾｽID"], id);
    EXPECT_EQ(sheet["ﾕｰｻﾞ名"], m_server["user"]);
    EXPECT_EQ(sheet["DB名"], m_own_db);
    int status = -1;
    // The bare number lacks the account part and is refused as a bad name. The next call has the
    // right form but a number no session has, which gives a different error.
    Sheet(OBJKIND_PROCESS, id, &status);
    EXPECT_EQ(Error(), CMySQLCatalog::kBadName);
    Sheet(OBJKIND_PROCESS, "999999 (x@y)", &status);
    EXPECT_EQ(Error(), CMySQLCatalog::kProcessNotFound);

    const std::string open = m_own_db + ".t_1";
    ASSERT_TRUE(Has(List(OBJKIND_OPEN_TABLE), open)) << open;
    sheet = Sheet(OBJKIND_OPEN_TABLE, open);
    EXPECT_EQ(sheet["ﾃｰﾌﾞﾙ名"], open);
    // Asks whether the row exists. Reading it with [] would add an empty entry and could not tell
    // a missing row from an empty one.
    EXPECT_EQ(sheet.count("In_use"), 1u);
}

TEST_F(MySQLCatalogTest, PrivilegeSheetsOfAUserWithAnAtInItsName)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    Run("CREATE TABLE t_1 (a INT, b INT)");
    // Users are shared by all tests on the server, and these run in parallel, so a piece of the
    // test's name goes into the user's: "t_PrivilegeSheets..." gives "we@irdPrivileg".
    const std::string user = MakeUser("we@ird" + m_own_db.substr(2, 8));
    const std::string plain = "we@ird" + m_own_db.substr(2, 8);
    // One right on each level, a different one each time, so that a sheet reading the wrong level
    // shows the wrong right.
    Run("GRANT SELECT ON " + m_own_db + ".* TO " + user);
    Run("GRANT INSERT ON " + m_own_db + ".t_1 TO " + user);
    Run("GRANT UPDATE (a) ON " + m_own_db + ".t_1 TO " + user);
    m_driver.SetShowSystemObjects(true);

    const std::string base = plain + "@localhost";
    ASSERT_TRUE(Has(List(OBJKIND_USER_PRIV), base));
    auto sheet = Sheet(OBJKIND_USER_PRIV, base);
    EXPECT_EQ(sheet["ﾕｰｻﾞ名"], plain);
    EXPECT_EQ(sheet["ﾎｽﾄ名"], "localhost");
    EXPECT_EQ(sheet["ﾊﾟｽﾜｰﾄﾞ"], "(設定済み)");
    // SELECT was granted on the database only, and the user's own sheet does not add up the levels
    // below it.
    EXPECT_EQ(sheet["SELECT権限"], "N");

    const std::string onDb = base + " on " + m_own_db;
    ASSERT_TRUE(Has(List(OBJKIND_DB_PRIV), onDb));
    sheet = Sheet(OBJKIND_DB_PRIV, onDb);
    EXPECT_EQ(sheet["DB名"], m_own_db);
    EXPECT_EQ(sheet["SELECT権限"], "Y");
    // INSERT was granted on t_1 alone, so the database level still says no.
    EXPECT_EQ(sheet["INSERT権限"], "N");

    // The names grow with the level: user@host, then " on db", then ".table", then ".column". The
    // driver has to take them apart again to find the row.
    const std::string onTable = onDb + ".t_1";
    ASSERT_TRUE(Has(List(OBJKIND_TABLE_PRIV), onTable));
    sheet = Sheet(OBJKIND_TABLE_PRIV, onTable);
    EXPECT_EQ(sheet["ﾃｰﾌﾞﾙ名"], "t_1");
    EXPECT_NE(sheet["TABLE権限"].find("Insert"), std::string::npos) << sheet["TABLE権限"];
    EXPECT_FALSE(sheet["権限付与者"].empty());

    const std::string onColumn = onTable + ".a";
    ASSERT_TRUE(Has(List(OBJKIND_COLUMN_PRIV), onColumn));
    sheet = Sheet(OBJKIND_COLUMN_PRIV, onColumn);
    EXPECT_EQ(sheet["ｶﾗﾑ名"], "a");
    EXPECT_EQ(sheet["COLUMN権限"], "Update");

    int status = -1;
    Sheet(OBJKIND_TABLE_PRIV, onDb, &status); // no table part
    EXPECT_EQ(status, DBRES_ERROR);
    EXPECT_EQ(Error(), CMySQLCatalog::kBadName);
    // The name has the right form, but no grant exists for that database, so this is a missing
    // object and not a bad name.
    Sheet(OBJKIND_DB_PRIV, base + " on nosuchdb", &status);
    EXPECT_EQ(Error(), CMySQLCatalog::kObjectNotFound);
}

TEST_F(MySQLCatalogTest, AnUnprivilegedUserSeesItsSheetsAndAnErrorForTheMysqlTables)
{
    CMySQLDriver plain;
    ASSERT_TRUE(ConnectAs(plain, m_server["plain_user"], m_server["password"], m_server["db_utf8"]))
        << ErrorOf(plain);
    // This user works in the shared database, which TearDown does not drop, so the table is
    // removed at both ends of the test.
    Run(plain, "DROP TABLE IF EXISTS plain_sheet");
    Run(plain, "CREATE TABLE plain_sheet (a INT) COMMENT 'p'");
    int count = 0;
    auto sheet = Sheet(plain, OBJKIND_SERVER, "", nullptr, &count);
    EXPECT_EQ(count, 8); // no right to the replication status: left out
    EXPECT_EQ(sheet["ﾕｰｻﾞ名"], m_server["plain_user"]);
    EXPECT_EQ(Sheet(plain, OBJKIND_TABLE, "plain_sheet")["ｺﾒﾝﾄ"], "p");
    EXPECT_FALSE(Sheet(plain, OBJKIND_PARAMETER, "version")["値"].empty());

    plain.SetShowSystemObjects(true);
    int end = -1;
    EXPECT_TRUE(List(plain, OBJKIND_USER_PRIV, &end).empty());
    EXPECT_EQ(end, DBRES_ERROR);
    // 1142 is the server's refusal of a command on a table. The driver passes it on instead of
    // showing an empty list.
    EXPECT_EQ(ErrorOf(plain).rfind("ERROR 1142: ", 0), 0u) << ErrorOf(plain);
    int status = -1;
    Sheet(plain, OBJKIND_USER_PRIV, "root@localhost", &status);
    EXPECT_EQ(status, DBRES_ERROR);
    Run(plain, "DROP TABLE plain_sheet");
}
