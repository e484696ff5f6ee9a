// CMySQLDriver's connection and statements against a real MariaDB server.
#include "drivers/mysql/mysqldriver.h"
#include "platform/uicall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "mysqltestfixture.h"
#include "recordingsinks.h"

namespace {

const char* const kJapanese = "日本語ソ表"; // ソ and 表 end in 0x5C

} // namespace

TEST(MySQLLibrary, ALibraryLackingOneEntryPointIsRefusedAndUnloaded)
{
    CMySQLLibrary stub;
    // The stub lacks mysql_field_seek, and the load has to name the entry point it missed.
    EXPECT_FALSE(stub.Load(VARNOLT_MARIADB_STUB));
    EXPECT_FALSE(stub.IsLoaded());
    EXPECT_EQ(stub.MissingEntry(), "mysql_field_seek");
    // After a refused load the entry points are null again, so none is left pointing into a
    // library that has been unloaded.
    EXPECT_EQ(stub.mysql_init, nullptr);

    CMySQLLibrary real;
    ASSERT_TRUE(real.Load()) << real.LoadError();
    EXPECT_NE(real.mysql_ping, nullptr);
}

// Parsing stops at the first part that is not a number, and the parts from there on are 0: "4.x.1"
// gives 4, 0, 0, and its last 1 is not read.
TEST(MySQLVersionParse, ReadsThreeNumbersUpToTheFirstThatIsNot)
{
    struct Case {
        const char* text;
        int major, minor, patch;
    };
    const Case cases[] = {
        {"3.23.49-nt", 3, 23, 49},
        {"10.11.19-MariaDB-0+deb12u1", 10, 11, 19},
        {"4.0", 4, 0, 0},       // no second "."
        {"4.x.1", 4, 0, 0},     // the minor is not a number
        {"5.1.beta", 5, 1, 0},  // no digits after the second "."
        {"x.1.2", 0, 0, 0},
        {"", 0, 0, 0},
        {nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that all three numbers are written for every input, a null text
        // included.
        int major = -1, minor = -1, patch = -1;
        CMySQLDriver::ParseVersion(c.text, major, minor, patch);
        // Streaming a null char pointer is undefined, so the null case gets a printable name.
        EXPECT_EQ(major, c.major) << (c.text ? c.text : "(null)");
        EXPECT_EQ(minor, c.minor) << (c.text ? c.text : "(null)");
        EXPECT_EQ(patch, c.patch) << (c.text ? c.text : "(null)");
    }
}

TEST(MySQLNames, BackticksAndLikePatterns)
{
    EXPECT_EQ(CMySQLDriver::QuoteName("order"), "`order`");
    EXPECT_EQ(CMySQLDriver::QuoteName("a`b"), "`a``b`");
    // Without the C++ escapes, t_1%\x becomes t\_1\%\\x: the two wildcards and the backslash
    // itself each get a backslash in front.
    EXPECT_EQ(CMySQLDriver::EscapeLikePattern("t_1%\\x"), "t\\_1\\%\\\\x");
    // The trail byte 0x5C of a double-byte character is not an escape.
    EXPECT_EQ(CMySQLDriver::EscapeLikePattern(kJapanese), kJapanese);
}

TEST_F(MySQLTest, ConnectsWithTheRightPasswordOnly)
{
    CMySQLDriver driver;
    EXPECT_FALSE(ConnectAs(driver, m_server["user"], "wrong", m_server["db_utf8"]));
    // 1045 is the server's "access denied", so the connect got as far as the login and failed on
    // the password.
    EXPECT_EQ(ErrorOf(driver).rfind("ERROR 1045: ", 0), 0u) << ErrorOf(driver);
    EXPECT_FALSE(driver.IsConnected());

    // The same driver object is used again: a failed connect must not stop a later one.
    ASSERT_TRUE(Connect(driver, m_server["db_utf8"])) << ErrorOf(driver);
    EXPECT_TRUE(driver.IsConnected());
    std::string version, dbms, db;
    driver.GetServerVersion(version);
    driver.GetDbmsName(dbms);
    driver.GetDatabaseName(db);
    EXPECT_EQ(version.rfind("MySQL 10.", 0), 0u) << version;
    EXPECT_EQ(dbms, "MySQL");
    EXPECT_EQ(db, m_server["db_utf8"]);
    EXPECT_EQ(driver.GetDbKind(), DBKIND_MYSQL);
    EXPECT_FALSE(driver.CanBeginTransaction());
    EXPECT_TRUE(driver.CanCancel());
    EXPECT_TRUE(driver.Disconnect());
    EXPECT_FALSE(driver.IsConnected());
}

TEST_F(MySQLTest, WithoutADatabaseTheCaptionAndKeyEndEmpty)
{
    ASSERT_TRUE(Connect(m_driver, "")) << Error();
    std::string host, caption, key;
    m_driver.GetServerName(host);
    m_driver.GetConnectionCaption(caption);
    m_driver.GetConnectionKey(key);
    EXPECT_FALSE(host.empty());
    EXPECT_EQ(caption, host + "(ﾕｰｻﾞ:" + m_server["user"] + " DB:)");
    // The key is "mysql-", the host and the database name joined by "-". The host is read back
    // from the driver, so the test does not depend on how the driver words it.
    EXPECT_EQ(key, "mysql-" + host + "-");
    // Asks the server as well, since caption and key show only what the driver believes.
    EXPECT_EQ(Query("SELECT DATABASE() IS NULL"), (Rows{{"1"}}));
}

// The kind follows from the first word at the very start of the text, in any letter case. A
// leading blank or comment, or a verb such as REPLACE, makes it STMTKIND_OTHER, and then the row
// count is 0 even though rows were changed.
TEST_F(MySQLTest, StatementKindsAndRowCounts)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    ASSERT_EQ(Run("CREATE TABLE k (id INT PRIMARY KEY, v INT)"), DBRES_OK);
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_OTHER);
    struct Case {
        const char* sql;
        int kind;
        int rows;
    };
    // The cases run in this order on one table, and the check after the loop depends on all of
    // them.
    const Case cases[] = {
        {"INSERT INTO k VALUES (1, 1), (2, 2), (3, 3)", STMTKIND_DML, 3},
        {"update k SET v = v + 1 WHERE id < 3", STMTKIND_DML, 2},
        // The row that already holds the value still counts: matched, not changed.
        {"UPDATE k SET v = 4 WHERE id = 3", STMTKIND_DML, 1},
        {" UPDATE k SET v = 5", STMTKIND_OTHER, 0},
        {"/* c */UPDATE k SET v = 6", STMTKIND_OTHER, 0},
        {"REPLACE INTO k VALUES (1, 9)", STMTKIND_OTHER, 0},
        {"Delete FROM k WHERE id = 2", STMTKIND_DML, 1},
        {"SET @a = 1", STMTKIND_OTHER, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(c.sql), DBRES_OK) << c.sql;
        EXPECT_EQ(m_driver.GetStatementKind(), c.kind) << c.sql;
        EXPECT_EQ(m_driver.GetRowCount(), c.rows) << c.sql;
    }
    // The statements that reported 0 rows did run: v became 5 and then 6 everywhere, row 1 was
    // replaced with 9 and row 2 deleted, which leaves (1, 9) and (3, 6).
    EXPECT_EQ(Query("SELECT id, v FROM k ORDER BY id"), (Rows{{"1", "9"}, {"3", "6"}}));
}

TEST_F(MySQLTest, EmptySelectIsAtEndAtOnce)
{
    ASSERT_TRUE(Connect(m_driver, m_server["db_utf8"])) << Error();
    ASSERT_EQ(Run("SELECT 1 AS one FROM DUAL WHERE 1 = 0"), DBRES_OK);
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_ROWS);
    EXPECT_EQ(m_driver.GetRowCount(), 0);
    // The end is known right after Execute, before any fetch, and the column names can still be
    // read.
    EXPECT_TRUE(m_driver.IsEOF());
    EXPECT_EQ(m_driver.GetColumnCount(), 1);
    std::string name;
    m_driver.GetColumnName(0, name);
    EXPECT_EQ(name, "one");
}

TEST_F(MySQLTest, ValuesAreReadByTheirLengthInShiftJis)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    ASSERT_EQ(Run("CREATE TABLE v (id INT, s VARCHAR(20)) CHARACTER SET utf8mb4"), DBRES_OK);
    // The server receives a backslash and a 0 between a and b, and stores them as one zero byte.
    ASSERT_EQ(Run(std::string("INSERT INTO v VALUES (1, NULL), (2, ''), (3, 'a\\0b'), (4, '") + kJapanese + "')"),
              DBRES_OK);
    const Rows rows = Query("SELECT s, LENGTH(s) FROM v ORDER BY id");
    ASSERT_EQ(rows.size(), 4u);
    // NULL and the empty string both arrive as empty text, so the value alone does not tell them
    // apart.
    EXPECT_EQ(rows[0][0], "");
    EXPECT_EQ(rows[1][0], "");
    // The length is given because a string built from the literal alone would stop at the zero
    // byte.
    EXPECT_EQ(rows[2][0], std::string("a\0b", 3));
    EXPECT_EQ(rows[2][1], "3");
    EXPECT_EQ(rows[3][0], kJapanese);
    EXPECT_EQ(rows[3][1], "15"); // five characters of three bytes each in utf8mb4
    EXPECT_EQ(m_driver.GetRowCount(), 4);
}

TEST_F(MySQLTest, RowsArriveAsTheyAreReadAndAnUnreadRestIsDropped)
{
    ASSERT_TRUE(Connect(m_driver, m_server["db_utf8"])) << Error();
    ASSERT_EQ(Run("SELECT seq FROM seq_1_to_100000"), DBRES_OK);
    EXPECT_EQ(m_driver.GetRowCount(), 1); // only the first row so far
    // Execute already stands on the first row, so nine more fetches lead to row 10.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(m_driver.FetchNext(), DBRES_OK);
    std::string value;
    m_driver.GetValue(0, value);
    EXPECT_EQ(value, "10");
    EXPECT_EQ(m_driver.GetRowCount(), 10);
    // The next statement reads past the rest.
    EXPECT_EQ(Query("SELECT 7"), (Rows{{"7"}}));
}

TEST_F(MySQLTest, ExplainGivesAPaddedTableAndTheServersErrorOtherwise)
{
    ASSERT_TRUE(Connect(m_driver, m_server["db_utf8"])) << Error();
    // The statement is only set, not executed; Explain takes its text from here.
    m_driver.SetSQL("SELECT 1");
    std::string plan;
    ASSERT_EQ(m_driver.Explain(plan), DBRES_OK) << Error();
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_OTHER);
    // The header line names the columns, each followed by at least two blanks.
    ASSERT_EQ(plan.rfind("id  ", 0), 0u) << plan;
    EXPECT_NE(plan.find("select_type  "), std::string::npos) << plan;
    EXPECT_EQ(plan.substr(plan.size() - 4), "\r\n\r\n");
    EXPECT_NE(plan.find("No tables used"), std::string::npos) << plan;

    // The server does not accept EXPLAIN in front of SHOW TABLES and answers with syntax error
    // 1064. The caller's text must then stay as it was.
    m_driver.SetSQL("SHOW TABLES");
    plan = "(untouched)";
    EXPECT_EQ(m_driver.Explain(plan), DBRES_ERROR);
    EXPECT_EQ(Error().rfind("ERROR 1064: ", 0), 0u) << Error();
    EXPECT_EQ(plan, "(untouched)");
}

TEST_F(MySQLTest, ErrorKeepsTheServersNumberAndText)
{
    ASSERT_TRUE(Connect(m_driver, m_server["db_utf8"])) << Error();
    m_driver.SetSQL("SELECT * FROM no_such_table");
    EXPECT_EQ(m_driver.Execute(), DBRES_ERROR);
    EXPECT_EQ(Error().rfind("ERROR 1146: ", 0), 0u) << Error();
    EXPECT_TRUE(m_driver.IsConnected()); // a statement's error is no loss of the connection
    EXPECT_EQ(Query("SELECT 2"), (Rows{{"2"}}));
}

TEST_F(MySQLTest, EveryStatementIsTraced)
{
    ASSERT_TRUE(Connect(m_driver, m_server["db_utf8"])) << Error();
    CRecordingTrace trace;
    m_driver.SetTraceWindow(&trace);
    m_driver.SetTraceEnabled(true);
    Run("SELECT 1");
    // The trace is a local while the driver lives on in the fixture, so it has to be detached
    // before it goes away.
    m_driver.SetTraceWindow(nullptr);
    EXPECT_EQ(trace.Text(), "SELECT 1\r\n");
}

TEST_F(MySQLTest, CancelStopsASleepWithinASecondAndTheConnectionStillWorks)
{
    ASSERT_TRUE(Connect(m_driver, m_server["db_utf8"])) << Error();
    int status = -1;
    // Execute blocks until the statement ends, so it runs on a thread of its own while this one
    // cancels.
    std::thread worker([&] {
        m_driver.SetSQL("SELECT SLEEP(30)");
        status = m_driver.Execute();
    });
    ASSERT_TRUE(platform::WaitWithEvents([&] { return m_driver.IsBusy(); }, 10000));
    // The driver may count as busy before the server has begun the statement; the pause lets the
    // SLEEP get under way, so that the cancel meets it running.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_driver.CancelQuery());
    const auto took = std::chrono::steady_clock::now() - start;
    // Checked before the join: when CancelQuery returns, the worker's statement has already let go
    // of the connection.
    EXPECT_FALSE(m_driver.IsBusy());
    // The worker writes `status`, so it may be read only after the join.
    worker.join();
    EXPECT_EQ(status, DBRES_CANCELLED);
    EXPECT_LT(took, std::chrono::seconds(5)); // far below the statement's 30 s
    EXPECT_TRUE(m_driver.IsConnected()); // KILL QUERY ends the statement, not the session
    EXPECT_EQ(Query("SELECT 3"), (Rows{{"3"}}));
}

TEST_F(MySQLTest, CancelBetweenTheRowsEndsThemAndTheNextStatementRuns)
{
    ASSERT_TRUE(Connect(m_driver, m_server["db_utf8"])) << Error();
    // A million rows, far more than two fetches take, so the result is still open when the cancel
    // comes.
    ASSERT_EQ(Run("SELECT a.seq FROM seq_1_to_1000 a, seq_1_to_1000 b"), DBRES_OK);
    ASSERT_EQ(m_driver.FetchNext(), DBRES_OK);
    EXPECT_TRUE(m_driver.CancelQuery()); // nobody holds the connection between fetches
    // The cancel shows at the next fetch, which ends the rows with a status different from a
    // normal end.
    EXPECT_EQ(m_driver.FetchNext(), DBRES_CANCELLED);
    EXPECT_TRUE(m_driver.IsEOF());
    EXPECT_EQ(Query("SELECT 5"), (Rows{{"5"}})) << Error();
    // A cancel that met a result already read whole does not reach the next statement.
    ASSERT_EQ(Run("SELECT 1 UNION SELECT 2"), DBRES_OK);
    EXPECT_TRUE(m_driver.CancelQuery());
    // Gives a late KILL QUERY time to arrive. SLEEP returns 1 when it is interrupted, so the 0
    // below shows that the cancel did not reach this statement.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Query("SELECT SLEEP(0.5)"), (Rows{{"0"}})) << Error();
}
