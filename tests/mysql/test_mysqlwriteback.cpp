// CMySQLDriver's result editing against a real MariaDB server: which results may be
// edited, the key check, and rows written back byte for byte.
#include "drivers/mysql/mysqldriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "mysqltestfixture.h"

namespace {

// Each ends in or holds a byte the server reads as an escape when it is not escaped
// by the connection's character set: ソ is 0x83 0x5C in Shift-JIS.
const char* const kTricky[] = {"O'Brien", "C:\\new", "ソn"};

} // namespace

TEST_F(MySQLTest, EditableOnlyWhenEveryColumnComesStraightFromOneTable)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    Run("CREATE TABLE emp (id INT PRIMARY KEY, name VARCHAR(20), dept INT)");
    Run("CREATE TABLE dept (id INT PRIMARY KEY, name VARCHAR(20))");
    Run("CREATE TABLE `order` (id INT PRIMARY KEY, `a``b` INT)");
    Run("INSERT INTO emp VALUES (1, 'a', 1)");
    Run("INSERT INTO dept VALUES (1, 'd')");
    std::string wide = "SELECT ";
    for (int i = 0; i < 256; ++i)
        wide += std::string(i ? ", " : "") + "id AS c" + std::to_string(i);
    struct Case {
        std::string sql;
        bool editable;
    };
    const Case cases[] = {
        {"select * from emp", true},
        {"SELECT e.id AS k, e.name FROM emp e WHERE e.id > 0", true},
        {"SELECT * FROM " + m_own_db + ".emp", true},
        {"SELECT * FROM `order`", true},
        {" SELECT * FROM emp", false},                  // a leading blank
        {"SELECT * FROM emp -- note", false},           // a comment
        {"SELECT /* cols */ * FROM emp", false},
        {"SELECT * FROM emp, dept", false},             // a comma join
        {"SELECT emp.id, emp.name FROM emp, dept", true}, // every column from emp
        {"SELECT a.id, b.name FROM emp a, emp b", false}, // one table under two names
        {"SELECT id, name, dept + 1 FROM emp", false},  // an expression
        {"SELECT id, id FROM emp", false},
        {"SELECT count(*) FROM emp", false},
        {"SELECT 1", false},
        {"SELECT id FROM emp UNION SELECT id FROM dept", false},
        {wide + " FROM emp", false},
    };
    for (const Case& c : cases) {
        FetchEditable(m_driver, c.sql);
        EXPECT_EQ(m_driver.IsEditable(), c.editable) << c.sql;
    }
}

TEST_F(MySQLTest, KeyCheckFindsTheKeyByTheColumnsNamesInTheTable)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    Run("CREATE TABLE k2 (a INT, b INT, v VARCHAR(5), PRIMARY KEY (b, a))");
    Run("CREATE TABLE nokey (a INT, v VARCHAR(5))");
    struct Case {
        const char* sql;
        bool hasKey, keyInResult;
    };
    const Case cases[] = {
        {"SELECT * FROM k2", true, true},
        {"SELECT v, A AS first, b FROM k2", true, true}, // aliased and in another case
        {"SELECT a, v FROM k2", true, false},            // b left out
        {"SELECT * FROM nokey", false, false},
    };
    for (const Case& c : cases) {
        FetchEditable(m_driver, c.sql);
        ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << c.sql << ": " << Error();
        EXPECT_EQ(m_driver.HasPrimaryKey(), c.hasKey) << c.sql;
        EXPECT_EQ(m_driver.HasKeyColumnsInResult(), c.keyInResult) << c.sql;
    }
    // The statement text stays the user's.
    std::string sql;
    m_driver.GetSQL(sql);
    EXPECT_EQ(sql, "SELECT * FROM nokey");
    // No key: nothing is written.
    GiveRow(m_driver, {"1", "x"});
    EXPECT_EQ(m_driver.UpdateRow(1), DBRES_ERROR);

    // A table wider than a result may be cannot be checked.
    std::string wide = "CREATE TABLE wide (c0 INT PRIMARY KEY";
    for (int i = 1; i < 256; ++i)
        wide += ", c" + std::to_string(i) + " INT";
    Run(wide + ")");
    FetchEditable(m_driver, "SELECT c0, c1 FROM wide");
    EXPECT_EQ(m_driver.CheckPrimaryKey(), DBRES_ERROR);
    EXPECT_EQ(Error(), "テーブルのカラム数が多すぎる為、プライマリキーのチェックを行う事が出来ませんでした。");
}

TEST_F(MySQLTest, WriteBackStoresTrickyTextsByteExactInBothCharacterSets)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    CMySQLDriver check; // reads what was written, leaving the edited result alone
    ASSERT_TRUE(Connect(check, m_own_db)) << ErrorOf(check);
    for (const char* charset : {"utf8mb4", "cp932"}) {
        SCOPED_TRACE(charset);
        Run("DROP TABLE IF EXISTS w");
        Run(std::string("CREATE TABLE w (id INT PRIMARY KEY, v VARCHAR(20), n INT) CHARACTER SET ") + charset);
        Run("INSERT INTO w VALUES (1, 'x', NULL), (2, 'y', 2), (3, 'z', 3)");
        // The aliased column is written by its name in the table.
        FetchEditable(m_driver, "SELECT id, v AS shown, n FROM w ORDER BY id");
        ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
        for (int r = 0; r < 3; ++r) {
            GiveRow(m_driver, {std::to_string(r + 1), kTricky[r], r == 0 ? "" : std::to_string(r + 1)});
            ASSERT_EQ(m_driver.UpdateRow(r + 1), DBRES_OK) << kTricky[r] << ": " << Error();
        }
        EXPECT_EQ(Query(check, "SELECT v, n IS NULL FROM w ORDER BY id"),
                  (Rows{{"O'Brien", "1"}, {"C:\\new", "0"}, {"ソn", "0"}}));
        // The new values are the rows' keys and texts from now on: a second change
        // finds the rows, and a value cleared becomes NULL.
        GiveRow(m_driver, {"3", "ソn", ""});
        ASSERT_EQ(m_driver.UpdateRow(3), DBRES_OK) << Error();
        EXPECT_EQ(Query(check, "SELECT n IS NULL FROM w WHERE id = 3"), (Rows{{"1"}}));
        // A key with the same bytes finds its row.
        Run("CREATE TABLE IF NOT EXISTS wk (k VARCHAR(20) PRIMARY KEY, n INT)");
        Run("DELETE FROM wk");
        Run("INSERT INTO wk VALUES ('ソn', 1), ('C:\\\\new', 2)");
        FetchEditable(m_driver, "SELECT * FROM wk ORDER BY n");
        ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
        GiveRow(m_driver, {"ソn", "10"});
        EXPECT_EQ(m_driver.UpdateRow(1), DBRES_OK) << Error();
        EXPECT_EQ(m_driver.DeleteRow(2), DBRES_OK) << Error();
        EXPECT_EQ(Query("SELECT k, n FROM wk"), (Rows{{"ソn", "10"}}));
        Run("DROP TABLE wk");
    }
}

TEST_F(MySQLTest, WriteBackNeedsExactlyOneRowAndAnUnchangedRowSucceeds)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    Run("CREATE TABLE w (id INT PRIMARY KEY, price DECIMAL(6,2), note VARCHAR(10))");
    Run("INSERT INTO w VALUES (1, 1.50, 'a'), (2, 2.00, 'b')");
    FetchEditable(m_driver, "SELECT * FROM w ORDER BY id");
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
    // Nothing changed: nothing is sent, and it is no error.
    GiveRow(m_driver, {"1", "1.50", "a"});
    EXPECT_EQ(m_driver.UpdateRow(1), DBRES_OK) << Error();
    // A new text for the same value leaves the row as it was: it still counts as the
    // one row the UPDATE matched.
    GiveRow(m_driver, {"1", "1.5", "a"});
    EXPECT_EQ(m_driver.UpdateRow(1), DBRES_OK) << Error();

    // The row was deleted meanwhile by another session.
    CMySQLDriver other;
    ASSERT_TRUE(Connect(other, m_own_db)) << ErrorOf(other);
    Run(other, "DELETE FROM w WHERE id = 2");
    GiveRow(m_driver, {"2", "3.00", "b"});
    EXPECT_EQ(m_driver.UpdateRow(2), DBRES_ERROR);
    EXPECT_FALSE(Error().empty());
    EXPECT_EQ(m_driver.DeleteRow(2), DBRES_ERROR);
    EXPECT_STREQ(m_driver.GetCachedValue(2, 1), "2.00"); // the cache keeps the old row
}

TEST_F(MySQLTest, AutoIncrementInsertIsReadBackThenUpdatedAndDeleted)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    CMySQLDriver check;
    ASSERT_TRUE(Connect(check, m_own_db)) << ErrorOf(check);
    Run("CREATE TABLE a (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(10), made VARCHAR(5) DEFAULT 'dflt', "
        "at TIMESTAMP NULL)");
    Run("INSERT INTO a (id, name) VALUES (41, 'old')");
    FetchEditable(m_driver, "SELECT * FROM a");
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
    // Cells left empty take their defaults; the key comes from the server.
    GiveRow(m_driver, {"", "new", "", "2024-01-02 03:04:05"});
    int row = 0;
    ASSERT_EQ(m_driver.InsertRow(&row), DBRES_OK) << Error();
    EXPECT_EQ(row, 2);
    EXPECT_STREQ(m_driver.GetCachedValue(row, 0), "42");
    EXPECT_STREQ(m_driver.GetCachedValue(row, 2), "dflt"); // the row as the server made it
    EXPECT_EQ(Query(check, "SELECT name, made, at FROM a WHERE id = 42"),
              (Rows{{"new", "dflt", "2024-01-02 03:04:05"}}));
    GiveRow(m_driver, {"42", "newer", "", "2024-01-02 03:04:05"});
    ASSERT_EQ(m_driver.UpdateRow(row), DBRES_OK) << Error();
    EXPECT_EQ(Query(check, "SELECT name FROM a WHERE id = 42"), (Rows{{"newer"}}));
    ASSERT_EQ(m_driver.DeleteRow(row), DBRES_OK) << Error();
    EXPECT_EQ(Query(check, "SELECT id FROM a"), (Rows{{"41"}}));

    // A row of nothing but defaults; the CSV import's insert caches nothing.
    FetchEditable(m_driver, "SELECT * FROM a");
    GiveRow(m_driver, {"", "", "", ""});
    ASSERT_EQ(m_driver.InsertRow(&row), DBRES_OK) << Error();
    EXPECT_STREQ(m_driver.GetCachedValue(row, 0), "43");
    GiveRow(m_driver, {"", "csv", "", ""});
    ASSERT_EQ(m_driver.InsertRow(nullptr), DBRES_OK) << Error();
    EXPECT_EQ(m_driver.GetCachedRowCount(), 2);
    EXPECT_EQ(Query("SELECT id, name, made FROM a ORDER BY id"),
              (Rows{{"41", "old", "dflt"}, {"43", "", "dflt"}, {"44", "csv", "dflt"}}));
}

namespace {

// The driver as it is on a MySQL server, which has no INSERT ... RETURNING.
class CMySQLServerDriver : public CMySQLDriver {
public:
    void ActAsMySQL() { m_version = "MySQL 8.0.36"; }
};

} // namespace

TEST_F(MySQLTest, WithoutReturningTheInsertIdIsTheNewRowsKey)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    Run("CREATE TABLE a (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(10))");
    Run("INSERT INTO a VALUES (7, 'old')");
    CMySQLServerDriver driver;
    ASSERT_TRUE(Connect(driver, m_own_db)) << ErrorOf(driver);
    driver.ActAsMySQL();
    FetchEditable(driver, "SELECT * FROM a");
    ASSERT_EQ(driver.CheckPrimaryKey(), DBRES_OK) << ErrorOf(driver);
    GiveRow(driver, {"", "new"});
    int row = 0;
    ASSERT_EQ(driver.InsertRow(&row), DBRES_OK) << ErrorOf(driver);
    EXPECT_STREQ(driver.GetCachedValue(row, 0), "8");
    GiveRow(driver, {"8", "newer"});
    ASSERT_EQ(driver.UpdateRow(row), DBRES_OK) << ErrorOf(driver);
    EXPECT_EQ(Query("SELECT id, name FROM a ORDER BY id"), (Rows{{"7", "old"}, {"8", "newer"}}));
}

TEST_F(MySQLTest, AWriteInsideTheUsersTransactionStaysPartOfIt)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    Run("CREATE TABLE t (id INT PRIMARY KEY, n INT) ENGINE=InnoDB");
    Run("INSERT INTO t VALUES (1, 1), (2, 2)");
    Run("START TRANSACTION");
    Run("UPDATE t SET n = 20 WHERE id = 2");
    FetchEditable(m_driver, "SELECT * FROM t ORDER BY id");
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
    GiveRow(m_driver, {"1", "10"});
    ASSERT_EQ(m_driver.UpdateRow(1), DBRES_OK) << Error();
    EXPECT_EQ(Query("SELECT n FROM t ORDER BY id"), (Rows{{"10"}, {"20"}}));
    // The write did not commit the user's work: the rollback takes back both.
    Run("ROLLBACK");
    EXPECT_EQ(Query("SELECT n FROM t ORDER BY id"), (Rows{{"1"}, {"2"}}));
}

TEST_F(MySQLTest, LiteralsAndNames)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    Run("CREATE TABLE l (i INT, d DECIMAL(5,2), f DOUBLE, y YEAR, ts TIMESTAMP NULL, s VARCHAR(10))");
    RunStatement(m_driver, "SELECT NULL, ''");
    EXPECT_TRUE(m_driver.IsValueNull(0));
    EXPECT_FALSE(m_driver.IsValueNull(1));
    Query("SELECT * FROM l");
    struct Case {
        int col;
        const char* value;
        const char* literal;
    };
    const Case cases[] = {
        {0, "42", "42"},
        {0, "1; DROP TABLE l", "'1; DROP TABLE l'"}, // bare only when it is a number
        {1, "-1.25", "-1.25"},
        {2, "1e3", "1e3"},
        {3, "2024", "2024"},
        {4, "2024-01-02 03:04:05", "'2024-01-02 03:04:05'"},
        {5, "12", "'12'"},
        {5, "O'Brien", "'O\\'Brien'"},
        {5, "C:\\new", "'C:\\\\new'"},
        {5, "ソn", "'ソn'"}, // the trail byte 0x5C is no escape
    };
    for (const Case& c : cases) {
        std::string out;
        m_driver.FormatLiteral(c.col, c.value, out);
        EXPECT_EQ(out, c.literal) << c.value;
    }
    // Through the base class too.
    CDbDriver& base = m_driver;
    std::string name;
    base.QuoteName("a`b", name);
    EXPECT_EQ(name, "`a``b`");
}

TEST_F(MySQLTest, AnInsertScriptOfTheLiteralsReplaysByteExactThroughTheClient)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    Run("CREATE TABLE src (id INT PRIMARY KEY, v VARCHAR(20)) CHARACTER SET cp932");
    Run("CREATE TABLE dst LIKE src");
    Run("INSERT INTO src VALUES (1, 'O\\'Brien'), (2, 'C:\\\\new'), (3, 'ソn')");
    // The script as the INSERT-script export writes it: each value through FormatLiteral.
    const std::string path = ::testing::TempDir() + "varnolt_mysql_insert_script.sql";
    {
        std::ofstream script(path, std::ios::binary);
        RunStatement(m_driver, "SELECT id, v FROM src ORDER BY id");
        std::string value, id, v;
        while (!m_driver.IsEOF()) {
            value.clear();
            m_driver.GetValue(0, value);
            m_driver.FormatLiteral(0, value.c_str(), id);
            value.clear();
            m_driver.GetValue(1, value);
            m_driver.FormatLiteral(1, value.c_str(), v);
            script << "INSERT INTO dst(id,v) VALUES(" << id << "," << v << ");\r\n";
            if (m_driver.FetchNext() != DBRES_OK)
                break;
        }
    }
    const std::string command = "MYSQL_PWD='" + m_server["password"] +
                                "' mariadb --no-defaults --default-character-set=cp932 -S '" + m_server["socket"] +
                                "' -u '" + m_server["user"] + "' '" + m_own_db + "' < '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(path.c_str());
    EXPECT_EQ(Query("SELECT HEX(v) FROM dst ORDER BY id"), Query("SELECT HEX(v) FROM src ORDER BY id"));
    EXPECT_EQ(Query("SELECT v FROM dst ORDER BY id"), (Rows{{"O'Brien"}, {"C:\\new"}, {"ソn"}}));
}
