// CPostgreSQLDriver against a real PostgreSQL 15 server that tests/servers/pg_server.sh
// started (ctest does it first); its socket folder, port and login are in the file the
// build names (VARNOLT_PG_SERVER_FILE), or in the one VARNOLT_PG_SERVER names.
// Each test works in temporary tables of its own session or in tables named after it,
// because ctest runs the tests in parallel processes.
#include "drivers/consolesink.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "drivers/sqltracesink.h"
#include "platform/uicall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "driverrows.h"
#include "pgtestserver.h"
#include "recordingsinks.h"

namespace {

class PostgreSQLDriverTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ReadServer(m_server)); }
    void TearDown() override { m_driver.SetConsoleWindow(nullptr); }

    bool ConnectTo(CPostgreSQLDriver& driver, const std::string& db,
                   const std::string& password)
    {
        if (!driver.IsClientLibraryLoaded() && !driver.LoadClientLibrary())
            return false;
        driver.SetDatabaseName(db.c_str());
        driver.SetPort(m_server["port"].c_str());
        return driver.Connect(m_server["user"].c_str(), password.c_str(), m_server["host"].c_str());
    }
    bool Connect(const std::string& dbKey = "db_utf8")
    {
        return ConnectTo(m_driver, m_server[dbKey], m_server["password"]);
    }

    static int Run(CPostgreSQLDriver& driver, const std::string& sql) { return RunStatement(driver, sql); }
    int Run(const std::string& sql) { return Run(m_driver, sql); }
    static Rows Query(CPostgreSQLDriver& driver, const std::string& sql) { return QueryRows(driver, sql); }
    Rows Query(const std::string& sql) { return Query(m_driver, sql); }

    std::string Error()
    {
        std::string error;
        m_driver.GetErrorMessage(error);
        return error;
    }

    // The server process of m_driver's session.
    std::string BackendPid()
    {
        const Rows rows = Query("SELECT pg_backend_pid()");
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "0";
    }

    // Waits (10 s at most) until a second session sees the session of backend pid
    // in pg_stat_activity as `where` describes it.
    bool WaitForSession(const std::string& pid, const std::string& where)
    {
        CPostgreSQLDriver watcher;
        if (!ConnectTo(watcher, m_server["db_utf8"], m_server["password"]))
            return false;
        const std::string sql = "SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid + " AND " + where;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Query(watcher, sql) == Rows{{"1"}})
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Inside its pg_sleep: a cancel now meets the statement on the server.
    bool WaitUntilSleeping(const std::string& pid)
    {
        return WaitForSession(pid, "state = 'active' AND wait_event = 'PgSleep'");
    }

    PgServer m_server;
    CPostgreSQLDriver m_driver;
    CRecordingConsole m_console;
};

const char* const kJapanese = "日本語ソ表"; // ソ and 表 end in 0x5C

} // namespace

TEST(PostgreSQLVersionParse, ReadsMajorAndMinor)
{
    struct Case {
        const char* text;
        int major;
        int minor;
    };
    const Case cases[] = {
        {"PostgreSQL 7.3.2 on i686-pc-linux-gnu", 7, 3},
        {"PostgreSQL 7.2 on i686-pc-cygwin", 7, 2},
        {"PostgreSQL 15.18 (Debian 15.18-0+deb12u1) on x86_64-pc-linux-gnu", 15, 18},
        {"PostgreSQL 7.1", 7, 0},       // the minor number needs a "." or blank after it
        {"PostgreSQL 7.x on", 7, 0},    // not a number
        {"PostgreSQL 16beta1 on", 0, 0}, // no "."
        {"PostgreSQL x.1 on", 0, 0},
        {"PostgreSQL", 0, 0},           // shorter than 11 characters
        {"", 0, 0},
        {nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        int major = -1, minor = -1;
        CPostgreSQLDriver::ParseVersion(c.text, major, minor);
        EXPECT_EQ(major, c.major) << (c.text ? c.text : "(null)");
        EXPECT_EQ(minor, c.minor) << (c.text ? c.text : "(null)");
    }
}

TEST(PostgreSQLLibrary, MissingEntryPointLeavesNothingLoaded)
{
    CPqLibrary other;
    EXPECT_FALSE(other.Load("libc.so.6"));
    EXPECT_FALSE(other.IsLoaded());
    EXPECT_EQ(other.PQexec, nullptr);
    EXPECT_FALSE(other.LoadError().empty());

    CPqLibrary pq;
    ASSERT_TRUE(pq.Load()) << pq.LoadError();
    EXPECT_NE(pq.PQcancel, nullptr);
    EXPECT_NE(pq.lo_export, nullptr);
}

TEST_F(PostgreSQLDriverTest, ConnectsWithTheRightPasswordOnly)
{
    CPostgreSQLDriver driver;
    EXPECT_FALSE(driver.IsClientLibraryLoaded());
    EXPECT_FALSE(ConnectTo(driver, m_server["db_utf8"], m_server["password"] + "x"));
    EXPECT_FALSE(driver.IsConnected());
    EXPECT_TRUE(driver.IsClientLibraryLoaded());
    std::string error;
    driver.GetErrorMessage(error);
    EXPECT_NE(error.find("password authentication failed"), std::string::npos) << error;

    ASSERT_TRUE(ConnectTo(driver, m_server["db_utf8"], m_server["password"]));
    EXPECT_TRUE(driver.IsConnected());
    EXPECT_EQ(driver.GetDbKind(), DBKIND_POSTGRESQL);
    std::string text;
    driver.GetServerVersion(text);
    EXPECT_EQ(text.rfind("PostgreSQL 15.", 0), 0u) << text;
    EXPECT_TRUE(driver.HasStatistics());
    driver.GetLoginUser(text);
    EXPECT_EQ(text, m_server["user"]);
    driver.GetServerName(text);
    EXPECT_EQ(text, m_server["host"]);
    driver.GetDatabaseName(text);
    EXPECT_EQ(text, m_server["db_utf8"]);
    driver.GetConnectionCaption(text);
    EXPECT_EQ(text, m_server["host"] + "(ﾕｰｻﾞ:" + m_server["user"] + " DB:" + m_server["db_utf8"] + ")");
    driver.GetConnectionKey(text);
    EXPECT_EQ(text, "postgresql-" + m_server["host"] + "-" + m_server["db_utf8"]);
    driver.GetDbmsName(text);
    EXPECT_EQ(text, "PostgreSQL");

    // Disconnect forgets the connection but keeps the library for the next connect.
    EXPECT_TRUE(driver.Disconnect());
    EXPECT_FALSE(driver.IsConnected());
    EXPECT_TRUE(driver.IsClientLibraryLoaded());
    text = "kept";
    driver.GetServerVersion(text);
    EXPECT_EQ(text, "");
    ASSERT_TRUE(ConnectTo(driver, m_server["db_utf8"], m_server["password"]));
    EXPECT_EQ(Query(driver, "SELECT 1"), (Rows{{"1"}}));
}

TEST_F(PostgreSQLDriverTest, ConnectToAServerThatNeverAnswersGivesUp)
{
    // A socket that takes the connection but never answers, like a host that hangs.
    char folder[] = "/tmp/varnolt-silent-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/.s.PGSQL.5999";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    CPostgreSQLDriver driver;
    ASSERT_TRUE(driver.LoadClientLibrary());
    driver.SetPort("5999");
    driver.SetDatabaseName("varnolt_utf8");
    driver.SetConnectTimeout(2); // the shortest libpq counts
    // Without a connect time-out this would never return: the guard ends the program
    // with a failure instead of letting the run hang.
    std::promise<bool> connected;
    std::future<bool> outcome = connected.get_future();
    std::thread attempt([&] { connected.set_value(driver.Connect("nobody", "secret", folder)); });
    if (outcome.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        ADD_FAILURE() << "Connect to a silent server did not give up";
        std::_Exit(1);
    }
    attempt.join();
    EXPECT_FALSE(outcome.get());
    EXPECT_FALSE(driver.IsConnected());
    std::string error;
    driver.GetErrorMessage(error);
    EXPECT_NE(error.find("timeout"), std::string::npos) << error;

    ::close(listener);
    ::unlink(path.c_str());
    ::rmdir(folder);
}

TEST_F(PostgreSQLDriverTest, DatabaseNameIsUsedAsGiven)
{
    ASSERT_TRUE(Connect("db_mixed")) << Error();
    std::string name;
    m_driver.GetDatabaseName(name);
    EXPECT_EQ(name, "VarnoltMixed");
    EXPECT_EQ(Query("SELECT current_database()"), (Rows{{"VarnoltMixed"}}));
}

TEST_F(PostgreSQLDriverTest, SelectWithoutRowsIsAtEndAtOnce)
{
    ASSERT_TRUE(Connect()) << Error();
    ASSERT_EQ(Run("CREATE TEMP TABLE empty_rows (id int, name text)"), DBRES_OK);
    ASSERT_EQ(Run("SELECT id, name FROM empty_rows"), DBRES_OK);
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_ROWS);
    EXPECT_TRUE(m_driver.IsEOF());
    EXPECT_EQ(m_driver.GetRowCount(), 0);
    ASSERT_EQ(m_driver.GetColumnCount(), 2);
    std::string name;
    m_driver.GetColumnName(1, name);
    EXPECT_EQ(name, "name");
    name = "kept";
    m_driver.GetValue(0, name); // no current row
    EXPECT_EQ(name, "kept");
}

TEST_F(PostgreSQLDriverTest, RowsWithNullsAndJapaneseTextRoundTrip)
{
    ASSERT_TRUE(Connect()) << Error();
    ASSERT_EQ(Run("CREATE TEMP TABLE three_rows (id int, name text, note text)"), DBRES_OK);
    ASSERT_EQ(Run(std::string("INSERT INTO three_rows VALUES (1, '") + kJapanese
                  + "', NULL), (2, NULL, 'abc'), (3, '', ' x ')"),
              DBRES_OK);
    EXPECT_EQ(Query("SELECT id, name, note FROM three_rows ORDER BY id"),
              (Rows{{"1", kJapanese, ""}, {"2", "", "abc"}, {"3", "", " x "}}));
    EXPECT_EQ(m_driver.GetRowCount(), 3);
    std::string text = "kept";
    m_driver.GetValue(3, text); // past the last column
    EXPECT_EQ(text, "kept");

    // The server stored proper characters, not the Shift-JIS bytes.
    EXPECT_EQ(Query("SELECT encode(convert_to(name, 'UTF8'), 'hex') FROM three_rows WHERE id = 1"),
              (Rows{{"e697a5e69cace8aa9ee382bde8a1a8"}}));
    // Japanese column names come back in Shift-JIS too.
    ASSERT_EQ(Run(std::string("SELECT 1 AS \"") + kJapanese + "\""), DBRES_OK);
    m_driver.GetColumnName(0, text);
    EXPECT_EQ(text, kJapanese);
}

TEST_F(PostgreSQLDriverTest, StatementKindsAndRowCounts)
{
    ASSERT_TRUE(Connect()) << Error();
    ASSERT_EQ(Run("CREATE TEMP TABLE kinds (id int, v text)"), DBRES_OK);
    ASSERT_EQ(Run("INSERT INTO kinds VALUES (1, 'a'), (2, 'b'), (3, 'c')"), DBRES_OK);
    struct Case {
        const char* sql;
        int kind;
        int rows;
    };
    // Classified by what the server did, whatever comes before the keyword.
    const Case cases[] = {
        {"UPDATE kinds SET v = v", STMTKIND_DML, 3},
        {"  update kinds SET v = v WHERE id < 3", STMTKIND_DML, 2},
        {"\r\nUPDATE kinds SET v = v WHERE id = 1", STMTKIND_DML, 1},
        {"-- one row\nDELETE FROM kinds WHERE id = 3", STMTKIND_DML, 1},
        {"/* back */ insert into kinds VALUES (3, 'c')", STMTKIND_DML, 1},
        {"WITH x AS (SELECT 1) UPDATE kinds SET v = 'w'", STMTKIND_DML, 3},
        {"UPDATE kinds SET v = v WHERE id > 99", STMTKIND_DML, 0},
        {"select * from kinds", STMTKIND_ROWS, 3},
        {"SELECT FROM kinds", STMTKIND_OTHER, 0}, // rows without columns
        {"CREATE TEMP TABLE kinds2 (id int)", STMTKIND_OTHER, 0},
        {"SET statement_timeout TO 0", STMTKIND_OTHER, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.sql), DBRES_OK) << c.sql;
        EXPECT_EQ(m_driver.GetStatementKind(), c.kind) << c.sql;
        // The rows of a query are counted as they are read: the count is there at the end.
        while (c.kind == STMTKIND_ROWS && !m_driver.IsEOF())
            ASSERT_EQ(m_driver.FetchNext(), DBRES_OK) << c.sql;
        EXPECT_EQ(m_driver.GetRowCount(), c.rows) << c.sql;
    }

    // A failed statement leaves the kind and count of the one before.
    ASSERT_EQ(Run("UPDATE kinds SET v = v"), DBRES_OK);
    m_driver.SetSQL("UPDATE no_such_table SET v = 1");
    EXPECT_EQ(m_driver.Execute(), DBRES_ERROR);
    EXPECT_NE(Error().find("no_such_table"), std::string::npos) << Error();
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_DML);
    EXPECT_EQ(m_driver.GetRowCount(), 3);
}

TEST_F(PostgreSQLDriverTest, EmptyStatementIsAnError)
{
    ASSERT_TRUE(Connect()) << Error();
    m_driver.SetSQL("  \r\n ");
    EXPECT_EQ(m_driver.Execute(), DBRES_ERROR);
    EXPECT_EQ(Error(), "PGRES_EMPTY_QUERY");
    EXPECT_EQ(Query("SELECT 2"), (Rows{{"2"}}));
}

TEST_F(PostgreSQLDriverTest, SetSqlNormalisesLineBreaks)
{
    std::string sql;
    m_driver.SetSQL("a\r\nb\rc\nd\r");
    m_driver.GetSQL(sql);
    EXPECT_EQ(sql, "a\nb\nc\nd\n");
}

TEST_F(PostgreSQLDriverTest, NoticeGoesToTheConsoleAsSent)
{
    ASSERT_TRUE(Connect()) << Error();
    m_driver.SetConsoleWindow(&m_console);
    ASSERT_EQ(Run(std::string("DO $$ BEGIN RAISE NOTICE '") + kJapanese + "'; END $$;"), DBRES_OK);
    EXPECT_EQ(m_console.Texts(), (std::vector<std::string>{std::string("NOTICE:  ") + kJapanese + "\n"}));
}

TEST_F(PostgreSQLDriverTest, ExplainGivesThePlanAndKeepsItsNoticesOffTheConsole)
{
    ASSERT_TRUE(Connect()) << Error();
    m_driver.SetConsoleWindow(&m_console);
    // The planner evaluates an immutable function with constant arguments, so this
    // notice is raised while EXPLAIN plans the statement.
    ASSERT_EQ(Run("CREATE FUNCTION pg_temp.planner_notice() RETURNS int IMMUTABLE LANGUAGE plpgsql"
                  " AS $$ BEGIN RAISE NOTICE 'planning'; RETURN 1; END $$"),
              DBRES_OK);
    ASSERT_EQ(Run("CREATE TEMP TABLE explained (id int)"), DBRES_OK);
    m_driver.SetSQL("SELECT * FROM explained WHERE id = pg_temp.planner_notice()");
    std::string plan;
    ASSERT_EQ(m_driver.Explain(plan), DBRES_OK) << Error();
    EXPECT_NE(plan.find("Seq Scan on explained"), std::string::npos) << plan;
    EXPECT_NE(plan.find("Filter: (id = 1)"), std::string::npos) << plan;
    EXPECT_EQ(plan.substr(plan.size() - 2), "\r\n");
    EXPECT_TRUE(m_console.Texts().empty());
    EXPECT_FALSE(m_driver.IsBusy());
    // The plan was read here: the caller finds no result set left to fetch.
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_OTHER);
    std::string sql;
    m_driver.GetSQL(sql);
    EXPECT_EQ(sql.rfind("EXPLAIN SELECT", 0), 0u) << sql;

    m_driver.SetSQL("SELEC 1");
    EXPECT_EQ(m_driver.Explain(plan), DBRES_ERROR);
    EXPECT_NE(Error().find("syntax error"), std::string::npos) << Error();
}

TEST_F(PostgreSQLDriverTest, CancelStopsARunningStatementAndTheConnectionStillWorks)
{
    ASSERT_TRUE(Connect()) << Error();
    const std::string pid = BackendPid();
    int status = -1;
    std::thread worker([&] {
        m_driver.SetSQL("SELECT pg_sleep(30)");
        status = m_driver.Execute();
    });
    const bool sleeping = WaitUntilSleeping(pid);
    EXPECT_TRUE(sleeping) << "the statement never reached the server";
    EXPECT_TRUE(m_driver.CancelQuery());
    EXPECT_FALSE(m_driver.IsBusy()); // CancelQuery waited the statement out
    worker.join();
    EXPECT_EQ(status, DBRES_CANCELLED);
    EXPECT_NE(Error().find("canceling statement due to user request"), std::string::npos) << Error();
    EXPECT_EQ(Query("SELECT 3"), (Rows{{"3"}}));
}

// The cancel is for the statement it met: the clean-up that follows at once (a
// ROLLBACK while CancelQuery is still making sure) runs, and the session is sound.
TEST_F(PostgreSQLDriverTest, CancelDoesNotSwallowTheStatementThatFollows)
{
    ASSERT_TRUE(Connect()) << Error();
    const std::string pid = BackendPid();
    int sleep = -1, rollback = -1;
    std::thread worker([&] {
        m_driver.SetSQL("BEGIN");
        m_driver.Execute();
        m_driver.SetSQL("SELECT pg_sleep(30)");
        sleep = m_driver.Execute();
        m_driver.SetSQL("ROLLBACK");
        rollback = m_driver.Execute();
    });
    const bool sleeping = WaitUntilSleeping(pid);
    EXPECT_TRUE(sleeping) << "the statement never reached the server";
    EXPECT_TRUE(m_driver.CancelQuery());
    worker.join();
    EXPECT_EQ(sleep, DBRES_CANCELLED);
    EXPECT_EQ(rollback, DBRES_OK) << Error();
    EXPECT_EQ(Query("SELECT 5"), (Rows{{"5"}})) << Error();
}

TEST_F(PostgreSQLDriverTest, SecondThreadWaitsForTheConnection)
{
    ASSERT_TRUE(Connect()) << Error();
    m_driver.SetSQL("SELECT 4");
    std::atomic<bool> released{false};
    std::atomic<bool> releasedBeforeRun{false};
    int status = -1;
    std::thread worker;
    {
        CDbDriver::CBusyHold hold(m_driver); // another thread is using the connection
        worker = std::thread([&] {
            status = m_driver.Execute();
            releasedBeforeRun = released.load();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(m_driver.IsBusy());
        released = true;
    }
    worker.join();
    EXPECT_EQ(status, DBRES_OK);
    EXPECT_TRUE(releasedBeforeRun.load());
    std::string value;
    m_driver.GetValue(0, value);
    EXPECT_EQ(value, "4");
}

TEST_F(PostgreSQLDriverTest, StatementThatFinishedIsNotReportedAsCancelled)
{
    // A driver that lets the test see a cancel arrive.
    class Driver : public CPostgreSQLDriver {
    public:
        using CPostgreSQLDriver::IsCancelRequested;
    };
    // The console hears the statement's notice while the driver is still reading the
    // answer. It waits there until the server has finished (and committed) the
    // statement, has the cancel sent, and goes on once the driver holds it.
    class LateCanceller : public CConsoleSink {
    public:
        LateCanceller(Driver& driver, std::function<bool()> server_done)
            : m_driver(driver), m_server_done(std::move(server_done)) {}
        ~LateCanceller() override
        {
            if (m_thread.joinable())
                m_thread.join();
        }
        void AppendConsole(const std::string&) override
        {
            if (m_thread.joinable())
                return;
            finished_first = m_server_done();
            m_thread = std::thread([this] { m_driver.CancelQuery(); });
            cancel_seen = platform::WaitWithEvents([this] { return m_driver.IsCancelRequested(); }, 10000);
        }
        std::thread m_thread;
        bool finished_first = false;
        bool cancel_seen = false;

    private:
        Driver& m_driver;
        std::function<bool()> m_server_done;
    };

    Driver driver;
    ASSERT_TRUE(ConnectTo(driver, m_server["db_utf8"], m_server["password"]));
    Run(driver, "DROP TABLE IF EXISTS late_cancel");
    ASSERT_EQ(Run(driver, "CREATE TABLE late_cancel (id int)"), DBRES_OK);
    const Rows pid = Query(driver, "SELECT pg_backend_pid()");
    ASSERT_EQ(pid.size(), 1u);
    LateCanceller canceller(driver, [&] { return WaitForSession(pid[0][0], "state = 'idle'"); });
    driver.SetConsoleWindow(&canceller);
    driver.SetSQL("DO $$ BEGIN INSERT INTO late_cancel VALUES (1); RAISE NOTICE 'inserted'; END $$");
    const int status = driver.Execute();
    driver.SetConsoleWindow(nullptr);
    canceller.m_thread.join();
    EXPECT_TRUE(canceller.finished_first) << "the server did not finish the statement";
    EXPECT_TRUE(canceller.cancel_seen) << "the cancel did not arrive during the statement";
    std::string error;
    driver.GetErrorMessage(error);
    EXPECT_EQ(status, DBRES_OK) << error;

    CPostgreSQLDriver other;
    ASSERT_TRUE(ConnectTo(other, m_server["db_utf8"], m_server["password"]));
    EXPECT_EQ(Query(other, "SELECT count(*) FROM late_cancel"), (Rows{{"1"}}));
    Run(other, "DROP TABLE late_cancel");
}

TEST_F(PostgreSQLDriverTest, RollbackLeavesNoRowAndCommitKeepsIt)
{
    ASSERT_TRUE(Connect()) << Error();
    ASSERT_EQ(Run("CREATE TEMP TABLE txn (id int)"), DBRES_OK);
    ASSERT_EQ(m_driver.BeginTransaction(), DBRES_OK);
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_OTHER);
    ASSERT_EQ(Run("INSERT INTO txn VALUES (1)"), DBRES_OK);
    EXPECT_EQ(Query("SELECT count(*) FROM txn"), (Rows{{"1"}}));
    ASSERT_EQ(m_driver.Rollback(), DBRES_OK);
    EXPECT_EQ(Query("SELECT count(*) FROM txn"), (Rows{{"0"}}));

    ASSERT_EQ(m_driver.BeginTransaction(), DBRES_OK);
    ASSERT_EQ(Run("INSERT INTO txn VALUES (2)"), DBRES_OK);
    ASSERT_EQ(m_driver.Commit(), DBRES_OK);
    ASSERT_EQ(m_driver.Rollback(), DBRES_OK); // outside a transaction: only a warning
    EXPECT_EQ(Query("SELECT id FROM txn"), (Rows{{"2"}}));
}

// A session killed by the server: the next call fails, the driver counts as
// disconnected and says so once, and connecting again works.
TEST_F(PostgreSQLDriverTest, AKilledSessionIsReportedDisconnectedOnceAndCanConnectAgain)
{
    int lost = 0;
    m_driver.SetConnectionLostHandler([&lost] { ++lost; });
    ASSERT_TRUE(Connect()) << Error();
    const Rows pid = Query("SELECT pg_backend_pid()");
    ASSERT_EQ(pid.size(), 1u);
    CPostgreSQLDriver killer;
    ASSERT_TRUE(ConnectTo(killer, m_server["db_utf8"], m_server["password"]));
    ASSERT_EQ(Query(killer, "SELECT pg_terminate_backend(" + pid[0][0] + ")"), (Rows{{"t"}}));

    m_driver.SetSQL("SELECT 1");
    EXPECT_EQ(m_driver.Execute(), DBRES_ERROR);
    EXPECT_FALSE(m_driver.IsConnected());
    m_driver.SetSQL("SELECT 2");
    EXPECT_EQ(m_driver.Execute(), DBRES_ERROR);
    EXPECT_EQ(lost, 1);

    ASSERT_TRUE(Connect()) << Error();
    EXPECT_TRUE(m_driver.IsConnected());
    EXPECT_EQ(Query("SELECT 3"), (Rows{{"3"}}));
    m_driver.Disconnect();
    EXPECT_EQ(lost, 1); // a disconnect of our own is no loss
}

TEST_F(PostgreSQLDriverTest, EucDatabaseRoundTripWithTheDriversConversion)
{
    ASSERT_TRUE(Connect("db_euc")) << Error();
    CRecordingTrace trace;
    m_driver.SetTraceWindow(&trace);
    m_driver.SetTraceEnabled(true);
    m_driver.SetConsoleWindow(&m_console);
    m_driver.SetEucConversion(true);
    EXPECT_TRUE(m_console.Texts().empty()) << m_console.Texts().front();

    const std::string text = std::string(kJapanese) + "ｱｲｳ";
    ASSERT_EQ(Run("CREATE TEMP TABLE euc_text (v text)"), DBRES_OK);
    const std::string insert = "INSERT INTO euc_text VALUES ('" + text + "')";
    ASSERT_EQ(Run(insert), DBRES_OK);
    EXPECT_NE(trace.Text().find(insert + "\r\n"), std::string::npos); // traced as Shift-JIS
    EXPECT_EQ(Query(std::string("SELECT v AS \"") + kJapanese + "\" FROM euc_text"), (Rows{{text}}));
    std::string name;
    m_driver.GetColumnName(0, name);
    EXPECT_EQ(name, kJapanese);
    // The statement reached the server as EUC-JP.
    EXPECT_EQ(Query("SELECT encode(convert_to(v, 'EUC_JP'), 'hex') FROM euc_text"),
              (Rows{{"c6fccbdcb8eca5bdc9bd8eb18eb28eb3"}}));
    ASSERT_EQ(Run(std::string("DO $$ BEGIN RAISE NOTICE '") + kJapanese + "'; END $$"), DBRES_OK);
    EXPECT_EQ(m_console.Texts(), (std::vector<std::string>{std::string("NOTICE:  ") + kJapanese + "\n"}));

    // Off again: the server converts, and the text still comes back the same.
    m_driver.SetEucConversion(false);
    EXPECT_EQ(Query("SELECT v FROM euc_text"), (Rows{{text}}));
    m_driver.SetTraceWindow(nullptr);
}

// A lead byte before a quote reaches an EUC-JP server as a geta mark and the quote:
// the driver sees the three statements the server runs and gives the last result.
TEST_F(PostgreSQLDriverTest, ALeadByteBeforeAQuoteEndsTheLiteralAsOnTheEucServer)
{
    ASSERT_TRUE(Connect("db_euc")) << Error();
    m_driver.SetEucConversion(true);
    ASSERT_EQ(Run("CREATE TEMP TABLE canary (v int)"), DBRES_OK);
    EXPECT_EQ(Query("select '\x81', 'x'; insert into canary values (2); select 'y'"), (Rows{{"y"}}));
    EXPECT_EQ(Query("select count(*) from canary"), (Rows{{"1"}}));
    EXPECT_EQ(Query("select '\x81' || 'x'"), (Rows{{"\x81\xAC" "x"}}));
}

TEST_F(PostgreSQLDriverTest, EucConversionIsRefusedOnAnotherDatabaseEncoding)
{
    ASSERT_TRUE(Connect()) << Error();
    m_driver.SetConsoleWindow(&m_console);
    m_driver.SetEucConversion(true);
    ASSERT_EQ(m_console.Texts().size(), 1u);
    EXPECT_NE(m_console.Texts()[0].find("EUC_JP"), std::string::npos);
    // Still the server's conversion: Japanese text is intact.
    EXPECT_EQ(Query(std::string("SELECT '") + kJapanese + "'::text"), (Rows{{kJapanese}}));
}

namespace {

// Rows 1 to 199 are a kilobyte each; row 200 waits for advisory lock `key`, so a test
// that holds the lock on another connection keeps the statement running after the
// first rows have been sent.
std::string RowsThenWait(int key)
{
    return "SELECT g, CASE WHEN g = 200 THEN pg_temp.wait_for(" + std::to_string(key)
        + ") ELSE repeat('x', 1000) END FROM generate_series(1, 200) g";
}

const char* const kWaitFor =
    "CREATE FUNCTION pg_temp.wait_for(k bigint) RETURNS text LANGUAGE plpgsql AS $$"
    " BEGIN PERFORM pg_advisory_lock(k); PERFORM pg_advisory_unlock(k); RETURN 'late'; END $$";

} // namespace

TEST_F(PostgreSQLDriverTest, RowsArriveWhileTheStatementStillRuns)
{
    ASSERT_TRUE(Connect()) << Error();
    CPostgreSQLDriver locker;
    ASSERT_TRUE(ConnectTo(locker, m_server["db_utf8"], m_server["password"]));
    ASSERT_EQ(Run(locker, "SELECT pg_advisory_lock(7301)"), DBRES_OK);
    ASSERT_EQ(Run(kWaitFor), DBRES_OK);

    m_driver.SetSQL(RowsThenWait(7301).c_str());
    std::future<int> executed = std::async(std::launch::async, [&] { return m_driver.Execute(); });
    // A driver that waited for the whole result would still be waiting here.
    const bool returnedEarly = executed.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(returnedEarly);
    EXPECT_TRUE(returnedEarly && !m_driver.IsBusy()); // the connection is not held between rows
    Run(locker, "SELECT pg_advisory_unlock(7301)");
    ASSERT_EQ(executed.get(), DBRES_OK) << Error();
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_ROWS);
    ASSERT_EQ(m_driver.GetColumnCount(), 2);

    int rows = 0;
    std::string id, text;
    int status = DBRES_OK;
    while (status == DBRES_OK && !m_driver.IsEOF()) {
        ++rows;
        m_driver.GetValue(0, id);
        m_driver.GetValue(1, text);
        EXPECT_EQ(id, std::to_string(rows));
        status = m_driver.FetchNext();
    }
    EXPECT_EQ(status, DBRES_OK) << Error();
    EXPECT_EQ(rows, 200);
    EXPECT_EQ(text, "late");
    EXPECT_EQ(m_driver.GetRowCount(), 200);
    // At the end the last row is still the current one.
    m_driver.GetValue(0, id);
    EXPECT_EQ(id, "200");
}

TEST_F(PostgreSQLDriverTest, ErrorAfterSomeRowsComesFromFetchNext)
{
    ASSERT_TRUE(Connect()) << Error();
    m_driver.SetSQL("SELECT 1/(n-5) FROM generate_series(1,10) n");
    ASSERT_EQ(m_driver.Execute(), DBRES_OK) << Error();
    std::vector<std::string> values;
    std::string value;
    int status = DBRES_OK;
    while (status == DBRES_OK && !m_driver.IsEOF()) {
        m_driver.GetValue(0, value);
        values.push_back(value);
        status = m_driver.FetchNext();
    }
    EXPECT_EQ(status, DBRES_ERROR);
    EXPECT_NE(Error().find("division by zero"), std::string::npos) << Error();
    EXPECT_EQ(values, (std::vector<std::string>{"0", "0", "0", "-1"}));
    EXPECT_TRUE(m_driver.IsEOF());
    EXPECT_EQ(Query("SELECT 6"), (Rows{{"6"}}));
}

TEST_F(PostgreSQLDriverTest, CancelDuringTheRowsThenANewStatementWorks)
{
    ASSERT_TRUE(Connect()) << Error();
    CPostgreSQLDriver locker;
    ASSERT_TRUE(ConnectTo(locker, m_server["db_utf8"], m_server["password"]));
    ASSERT_EQ(Run(locker, "SELECT pg_advisory_lock(7302)"), DBRES_OK);
    ASSERT_EQ(Run(kWaitFor), DBRES_OK);

    // The statement cannot end while the lock is held, so the cancel always meets it
    // during the rows: between two fetches or inside one.
    std::promise<int> executed;
    int rows = 0;
    int status = -1;
    std::thread worker([&] {
        m_driver.SetSQL(RowsThenWait(7302).c_str());
        status = m_driver.Execute();
        executed.set_value(status);
        while (status == DBRES_OK && !m_driver.IsEOF()) {
            ++rows;
            status = m_driver.FetchNext();
        }
    });
    std::future<int> first = executed.get_future();
    if (first.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        Run(locker, "SELECT pg_advisory_unlock(7302)"); // let a driver that waits finish
    EXPECT_EQ(first.get(), DBRES_OK) << Error();
    EXPECT_TRUE(m_driver.CancelQuery());
    worker.join();
    EXPECT_EQ(status, DBRES_CANCELLED) << Error();
    EXPECT_LT(rows, 200);
    EXPECT_FALSE(m_driver.IsBusy());
    EXPECT_EQ(Query("SELECT 3"), (Rows{{"3"}}));
    Run(locker, "SELECT pg_advisory_unlock(7302)");
}

TEST_F(PostgreSQLDriverTest, NextStatementBeforeTheRowsAreReadToTheirEnd)
{
    ASSERT_TRUE(Connect()) << Error();
    ASSERT_EQ(Run("CREATE TEMP TABLE after_rows (id int)"), DBRES_OK);
    struct Case {
        const char* name;
        std::function<void()> next;
    };
    const Case cases[] = {
        {"query", [&] { EXPECT_EQ(Query("SELECT 7"), (Rows{{"7"}})); }},
        {"insert",
         [&] {
             ASSERT_EQ(Run("INSERT INTO after_rows VALUES (1), (2)"), DBRES_OK);
             EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_DML);
             EXPECT_EQ(m_driver.GetRowCount(), 2);
         }},
        {"explain",
         [&] {
             m_driver.SetSQL("SELECT * FROM after_rows");
             std::string plan;
             ASSERT_EQ(m_driver.Explain(plan), DBRES_OK) << Error();
             EXPECT_NE(plan.find("Seq Scan on after_rows"), std::string::npos) << plan;
         }},
        {"transaction",
         [&] {
             ASSERT_EQ(m_driver.BeginTransaction(), DBRES_OK) << Error();
             ASSERT_EQ(Run("INSERT INTO after_rows VALUES (3)"), DBRES_OK);
             ASSERT_EQ(m_driver.Rollback(), DBRES_OK) << Error();
             EXPECT_EQ(Query("SELECT count(*) FROM after_rows WHERE id = 3"), (Rows{{"0"}}));
         }},
    };
    // A long result, and one that would fail after the rows read: neither's rest
    // reaches the next statement.
    const char* const abandoned[] = {"SELECT g FROM generate_series(1, 100000) g",
                                     "SELECT 1/(n-5) FROM generate_series(1,10) n"};
    for (const char* first : abandoned) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(first) + " then " + c.name);
            ASSERT_EQ(Run(first), DBRES_OK);
            ASSERT_EQ(m_driver.FetchNext(), DBRES_OK);
            c.next();
        }
    }
    // A COPY leaves the connection waiting for data the program never sends; the
    // next statement still runs.
    for (const char* copy : {"COPY after_rows TO STDOUT", "COPY after_rows FROM STDIN"}) {
        SCOPED_TRACE(copy);
        ASSERT_EQ(Run(copy), DBRES_OK);
        for (const Case& c : cases)
            c.next();
    }
}

TEST_F(PostgreSQLDriverTest, DisconnectDuringTheRowsIsSafe)
{
    ASSERT_TRUE(Connect()) << Error();
    ASSERT_EQ(Run("SELECT g FROM generate_series(1, 100000) g"), DBRES_OK);
    ASSERT_EQ(m_driver.FetchNext(), DBRES_OK);
    EXPECT_TRUE(m_driver.Disconnect());
    EXPECT_FALSE(m_driver.IsConnected());
    EXPECT_FALSE(m_driver.IsBusy());
    std::string value = "kept";
    m_driver.GetValue(0, value);
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(m_driver.FetchNext(), DBRES_OK); // nothing to read, nothing sent
    EXPECT_TRUE(m_driver.IsEOF());
    ASSERT_TRUE(Connect()) << Error();
    EXPECT_EQ(Query("SELECT 8"), (Rows{{"8"}}));
}

TEST_F(PostgreSQLDriverTest, SeveralStatementsGiveTheLastResultAsBefore)
{
    ASSERT_TRUE(Connect()) << Error();
    struct Case {
        const char* sql;
        Rows rows;
    };
    // Semicolons inside quotes, names and comments do not end a statement; quotes
    // inside comments and dollar quotes do not start one.
    const Case cases[] = {
        {"SELECT 1; SELECT 2", {{"2"}}},
        {"SELECT ';'; SELECT 2", {{"2"}}},
        {"SELECT 1 -- it's\n; SELECT 2", {{"2"}}},
        {"SELECT 1 /* it's /* ; */ */; SELECT 2", {{"2"}}},
        {"SELECT $x$;'$x$; SELECT 2", {{"2"}}},
        {"SELECT 1 AS \"';\"; SELECT 2", {{"2"}}},
        {"SELECT E'ソ'; SELECT 2", {{"2"}}}, // ソ ends in a backslash byte
        {"SELECT 1;", {{"1"}}},
        {"SELECT 1;; -- done", {{"1"}}},
        {"SELECT 'a;b', \"x;y\", $$c;d$$ FROM (SELECT 1 AS \"x;y\") s", {{"a;b", "1", "c;d"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Query(c.sql), c.rows) << c.sql;
    // The whole text fails when a later statement does, as it did.
    m_driver.SetSQL("SELECT 1; SELECT 1/0");
    EXPECT_EQ(m_driver.Execute(), DBRES_ERROR);
    EXPECT_NE(Error().find("division by zero"), std::string::npos) << Error();
    ASSERT_EQ(Run("CREATE TEMP TABLE several (id int); INSERT INTO several VALUES (1), (2)"), DBRES_OK);
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_DML);
    EXPECT_EQ(m_driver.GetRowCount(), 2);
}

// ---- result editing ---------------------------------------------------------------

TEST_F(PostgreSQLDriverTest, EditableOnlyWhenEveryColumnComesFromOneTableTable)
{
    ASSERT_TRUE(Connect());
    Run("DROP TABLE IF EXISTS varnolt_edit_emp, varnolt_edit_dept, \"VarnoltEdit Emp\"");
    Run("CREATE TABLE varnolt_edit_emp (id int PRIMARY KEY, name text, dept int)");
    Run("CREATE TABLE varnolt_edit_dept (id int PRIMARY KEY, name text)");
    Run("CREATE TABLE \"VarnoltEdit Emp\" (id int PRIMARY KEY, name text)");
    Run("INSERT INTO varnolt_edit_emp VALUES (1, 'a', 1)");
    Run("INSERT INTO varnolt_edit_dept VALUES (1, 'd')");
    std::string wide = "SELECT ";
    for (int i = 0; i < 256; ++i)
        wide += std::string(i ? ", " : "") + "id AS c" + std::to_string(i);
    struct Case {
        std::string sql;
        bool editable;
    };
    const Case cases[] = {
        {"select * from varnolt_edit_emp", true},
        {"SELECT DISTINCT id, name FROM varnolt_edit_emp", false},
        {"  \r\n SELECT * FROM varnolt_edit_emp", true},
        {"-- a note\nSELECT /* cols */ id, name FROM varnolt_edit_emp", true},
        {"SELECT e.id, d.name FROM varnolt_edit_emp e, varnolt_edit_dept d", false},
        {"SELECT x.id AS k, x.name FROM varnolt_edit_emp x WHERE x.id > 0", true},
        {"SELECT * FROM public.varnolt_edit_emp", true},
        {"SELECT * FROM \"VarnoltEdit Emp\"", true},
        {"SELECT * FROM varnolt_edit_emp;", true},
        {"SELECT id, name || '!' FROM varnolt_edit_emp", false},
        {"SELECT id, id FROM varnolt_edit_emp", false},
        {"SELECT count(*) FROM varnolt_edit_emp", false},
        {wide + " FROM varnolt_edit_emp", false},
        {"SELECT 1; SELECT * FROM varnolt_edit_emp", false},
    };
    for (const Case& c : cases) {
        FetchEditable(m_driver, c.sql);
        EXPECT_EQ(m_driver.IsEditable(), c.editable) << c.sql;
    }
    // The target is the table the columns come from, whatever the text calls it.
    FetchEditable(m_driver, "SELECT x.id AS k, x.name AS n FROM \"VarnoltEdit Emp\" x");
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK);
    EXPECT_TRUE(m_driver.HasPrimaryKey());
    EXPECT_TRUE(m_driver.HasKeyColumnsInResult());
    Run("DROP TABLE varnolt_edit_emp, varnolt_edit_dept, \"VarnoltEdit Emp\"");
}

TEST_F(PostgreSQLDriverTest, WriteBackSetsOnlyChangedValuesEscapedAndExactlyOneRow)
{
    ASSERT_TRUE(Connect());
    Run("DROP TABLE IF EXISTS varnolt_edit_wb");
    Run("CREATE TABLE varnolt_edit_wb (id int PRIMARY KEY, name text, note text, city text)");
    Run("INSERT INTO varnolt_edit_wb VALUES (1, NULL, '', 'Tokyo'), (2, 'b', 'x', 'Osaka')");
    FetchEditable(m_driver, "SELECT * FROM varnolt_edit_wb ORDER BY id");
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK);
    ASSERT_TRUE(m_driver.HasKeyColumnsInResult());

    // Row 1: a value typed into the NULL, the '' untouched, the city cleared.
    GiveRow(m_driver, {"1", "O'Brien \\ 表ソ", "", ""});
    ASSERT_EQ(m_driver.UpdateRow(1), DBRES_OK) << Error();
    EXPECT_EQ(Query("SELECT name, note IS NULL, city IS NULL FROM varnolt_edit_wb WHERE id = 1"),
              (Rows{{"O'Brien \\ 表ソ", "f", "t"}}));

    // The row was removed by someone else meanwhile: an error, nothing written.
    CPostgreSQLDriver companion;
    ASSERT_TRUE(ConnectTo(companion, m_server["db_utf8"], m_server["password"]));
    GiveRow(m_driver, {"2", "c", "x", "Osaka"});
    Run(companion, "DELETE FROM varnolt_edit_wb WHERE id = 2");
    EXPECT_EQ(m_driver.UpdateRow(2), DBRES_ERROR);
    EXPECT_FALSE(Error().empty());
    EXPECT_EQ(Query("SELECT count(*) FROM varnolt_edit_wb"), (Rows{{"1"}}));

    // Delete of the remaining row, then of it again (gone: an error).
    FetchEditable(m_driver, "SELECT * FROM varnolt_edit_wb");
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK);
    EXPECT_EQ(m_driver.DeleteRow(1), DBRES_OK) << Error();
    EXPECT_EQ(m_driver.DeleteRow(1), DBRES_ERROR);
    Run("DROP TABLE varnolt_edit_wb");
}

TEST_F(PostgreSQLDriverTest, WriteBackByACompositeKeyAndASerialInsert)
{
    ASSERT_TRUE(Connect());
    Run("CREATE TEMP TABLE wk (a int, b int, v text, PRIMARY KEY (b, a))");
    Run("INSERT INTO wk VALUES (1, 1, 'x'), (1, 2, 'y'), (2, 1, 'z')");
    FetchEditable(m_driver, "SELECT a, b, v FROM wk ORDER BY a, b");
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK);
    ASSERT_TRUE(m_driver.HasKeyColumnsInResult());
    GiveRow(m_driver, {"1", "2", "Y"});
    ASSERT_EQ(m_driver.UpdateRow(2), DBRES_OK) << Error();
    EXPECT_EQ(Query("SELECT v FROM wk ORDER BY a, b"), (Rows{{"x"}, {"Y"}, {"z"}}));

    // A new row leaves its serial key to the default and can be changed at once.
    Run("CREATE TEMP TABLE ws (id serial PRIMARY KEY, name text, made text DEFAULT 'now')");
    FetchEditable(m_driver, "SELECT * FROM ws");
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK);
    GiveRow(m_driver, {"", "first", ""});
    int row = 0;
    ASSERT_EQ(m_driver.InsertRow(&row), DBRES_OK) << Error();
    EXPECT_EQ(row, 1);
    EXPECT_STREQ(m_driver.GetCachedValue(row, 0), "1");
    GiveRow(m_driver, {"1", "second", "now"});
    ASSERT_EQ(m_driver.UpdateRow(row), DBRES_OK) << Error();
    EXPECT_EQ(Query("SELECT id, name, made FROM ws"), (Rows{{"1", "second", "now"}}));
}

TEST_F(PostgreSQLDriverTest, AFailedWriteInsideTheUsersTransactionLeavesItUsable)
{
    ASSERT_TRUE(Connect());
    Run("CREATE TEMP TABLE wt (id int PRIMARY KEY, n int)");
    Run("INSERT INTO wt VALUES (1, 1)");
    ASSERT_EQ(m_driver.BeginTransaction(), DBRES_OK);
    FetchEditable(m_driver, "select * from wt");
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK);
    GiveRow(m_driver, {"1", "not a number"});
    EXPECT_EQ(m_driver.UpdateRow(1), DBRES_ERROR);
    GiveRow(m_driver, {"1", "5"});
    EXPECT_EQ(m_driver.UpdateRow(1), DBRES_OK) << Error();
    EXPECT_EQ(Query("SELECT n FROM wt"), (Rows{{"5"}}));
    ASSERT_EQ(m_driver.Rollback(), DBRES_OK);
    EXPECT_EQ(Query("SELECT n FROM wt"), (Rows{{"1"}}));
}

TEST_F(PostgreSQLDriverTest, FormatLiteralTable)
{
    ASSERT_TRUE(Connect());
    Query("SELECT 1::int AS i, 1.5::float8 AS f, 2::numeric AS n, 'a'::text AS t");
    struct Case {
        int col;
        const char* value;
        const char* literal;
    };
    const Case cases[] = {
        {0, "42", "42"},           {0, "-7", "-7"},          {1, "1.5e3", "1.5e3"},
        {1, "NaN", "'NaN'"},       {1, "Infinity", "'Infinity'"}, {2, "1; DROP TABLE x", "'1; DROP TABLE x'"},
        {3, "12", "'12'"},         {3, "O'Brien", "'O''Brien'"},
    };
    for (const Case& c : cases) {
        std::string out;
        m_driver.FormatLiteral(c.col, c.value, out);
        EXPECT_EQ(out, c.literal) << c.value;
    }
    std::string name;
    m_driver.QuoteName("My \"Table\"", name);
    EXPECT_EQ(name, "\"My \"\"Table\"\"\"");
}

namespace {

// What a statement gave: the column names and rows read before the end or a
// failure, the error text, and the notices.
struct Outcome {
    std::vector<std::string> names;
    Rows rows;
    std::string error;
    std::vector<std::string> notices;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "names " << ::testing::PrintToString(o.names) << " rows " << ::testing::PrintToString(o.rows)
        << " error " << ::testing::PrintToString(o.error) << " notices " << ::testing::PrintToString(o.notices);
}

// A libpq connection with client encoding SJIS, read in single-row mode: what the
// driver saw when the server converted every text.
class CSjisReference {
public:
    bool Connect(const PgServer& server)
    {
        if (!m_pq.Load())
            return false;
        const std::string port = server["port"], host = server["host"], user = server["user"],
                          password = server["password"], db = server["db_utf8"];
        const char* keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", nullptr};
        const char* values[] = {host.c_str(), port.c_str(), db.c_str(), user.c_str(), password.c_str(), "SJIS", nullptr};
        m_conn = m_pq.PQconnectdbParams(keys, values, 0);
        if (!m_conn || m_pq.PQstatus(m_conn) != CONNECTION_OK)
            return false;
        m_pq.PQsetNoticeProcessor(m_conn, [](void* self, const char* message) {
            static_cast<CSjisReference*>(self)->m_notices.push_back(message);
        }, this);
        return true;
    }
    ~CSjisReference()
    {
        if (m_conn)
            m_pq.PQfinish(m_conn);
    }

    // A text of several statements keeps what the last one gave, as the driver does.
    Outcome Run(const std::string& sql)
    {
        Outcome out;
        m_notices.clear();
        if (!m_pq.PQsendQuery(m_conn, sql.c_str())) {
            out.error = m_pq.PQerrorMessage(m_conn);
            return out;
        }
        m_pq.PQsetSingleRowMode(m_conn);
        bool ended = false;
        while (PGresult* res = m_pq.PQgetResult(m_conn)) {
            const ExecStatusType status = m_pq.PQresultStatus(res);
            if (ended) {
                out.names.clear();
                out.rows.clear();
                ended = false;
            }
            if (status == PGRES_FATAL_ERROR) {
                out.error = m_pq.PQerrorMessage(m_conn);
            } else if (m_pq.PQnfields(res) > 0) {
                if (out.names.empty())
                    for (int c = 0; c < m_pq.PQnfields(res); ++c)
                        out.names.push_back(m_pq.PQfname(res, c));
                for (int r = 0; r < m_pq.PQntuples(res); ++r) {
                    out.rows.emplace_back();
                    for (int c = 0; c < m_pq.PQnfields(res); ++c)
                        out.rows.back().push_back(m_pq.PQgetvalue(res, r, c));
                }
            }
            ended = status != PGRES_SINGLE_TUPLE;
            m_pq.PQclear(res);
        }
        out.notices = m_notices;
        return out;
    }

private:
    CPqLibrary m_pq;
    PGconn* m_conn = nullptr;
    std::vector<std::string> m_notices;
};

Outcome RunOnDriver(CPostgreSQLDriver& driver, CRecordingConsole& console, const std::string& sql)
{
    Outcome out;
    const size_t noticesBefore = console.Texts().size();
    driver.SetSQL(sql.c_str());
    int status = driver.Execute();
    if (status == DBRES_OK && driver.GetStatementKind() == STMTKIND_ROWS) {
        std::string text;
        for (int c = 0; c < driver.GetColumnCount(); ++c) {
            driver.GetColumnName(c, text);
            out.names.push_back(text);
        }
        while (status == DBRES_OK && !driver.IsEOF()) {
            out.rows.emplace_back();
            for (int c = 0; c < driver.GetColumnCount(); ++c) {
                text.clear();
                driver.GetValue(c, text);
                out.rows.back().push_back(text);
            }
            status = driver.FetchNext();
        }
    }
    if (status != DBRES_OK)
        driver.GetErrorMessage(out.error);
    const std::vector<std::string> notices = console.Texts();
    out.notices.assign(notices.begin() + long(noticesBefore), notices.end());
    return out;
}

} // namespace

// On the UTF8 database the driver converts itself; every text must come out as the
// server's own SJIS conversion gave it, refusals included: the same rows before the
// same error, in the same place (the statement, a row, a column name, a notice, an
// error text), and a transaction failed by it as before.
TEST_F(PostgreSQLDriverTest, ConvertsExactlyAsTheServersSjisConversion)
{
    ASSERT_TRUE(Connect()) << Error();
    m_driver.SetConsoleWindow(&m_console);
    CSjisReference reference;
    ASSERT_TRUE(reference.Connect(m_server));
    // Wave dash, NEC-selected IBM, NEC row 13, IBM not sign, fullwidth backslash,
    // half-width katakana: several of them come back with another code.
    const std::string mixed = std::string(kJapanese) + "\x81\x60\xED\x40\x87\x54\xFA\x54\x81\x5F\xB1";
    const std::vector<std::vector<std::string>> sequences = {
        {"SELECT '" + mixed + "' AS \"" + kJapanese + "\", 'x' AS plain"},
        {"SELECT 'a\xF0\x40' AS user_defined_area", "SELECT 'x\x81' AS lead_before_quote", "SELECT '\x80'",
         "SELECT 'a\x85\x40'", "SELECT 1 AS \"\x81"},
        {"SELECT CASE WHEN g = 3 THEN chr(8212) ELSE g::text END FROM generate_series(1, 5) g",
         "SELECT chr(128512)", "SELECT 1 AS U&\"a\\2014\""},
        {"DO $$BEGIN RAISE NOTICE 'n%', chr(8212); RAISE NOTICE 'after'; END$$",
         std::string("DO $$BEGIN RAISE NOTICE '") + kJapanese + "'; END$$",
         "DO $$BEGIN RAISE EXCEPTION 'e%', chr(8212); END$$",
         std::string("SELECT * FROM \"") + kJapanese + "\""},
        {"SELECT chr(8212); SELECT 1", "SELECT 1; SELECT chr(8212)", "SELECT 'a\xF0\x40'; SELECT 1"},
        // Inside a transaction: each refusal fails it, so the next statement is refused.
        {"BEGIN", "SELECT chr(8212)", "SELECT 1", "ROLLBACK"},
        {"BEGIN", "DO $$BEGIN RAISE EXCEPTION 'e%', chr(8212); END$$", "SELECT 1", "ROLLBACK"},
        {"BEGIN", "SELECT 'a\xF0\x40'", "SELECT 1", "ROLLBACK"},
    };
    for (const auto& sequence : sequences)
        for (const std::string& sql : sequence)
            EXPECT_EQ(RunOnDriver(m_driver, m_console, sql), reference.Run(sql)) << sql;
}

TEST_F(PostgreSQLDriverTest, ClientEncodingFollowsTheDatabase)
{
    ASSERT_TRUE(Connect()) << Error();
    EXPECT_EQ(Query("SHOW client_encoding"), (Rows{{"UTF8"}}));
    m_driver.SetEucConversion(false); // stays with the driver's conversion
    EXPECT_EQ(Query("SHOW client_encoding"), (Rows{{"UTF8"}}));
    EXPECT_EQ(Query(std::string("SELECT '") + kJapanese + "'::text"), (Rows{{kJapanese}}));
    ASSERT_TRUE(Connect("db_euc")) << Error();
    EXPECT_EQ(Query("SHOW client_encoding"), (Rows{{"SJIS"}}));
}

// Literals and names are escaped by libpq in UTF8 and come back with the codes they
// had; the server reads them back as the same text, backslashes either way.
TEST_F(PostgreSQLDriverTest, LiteralsAndNamesEscapedForTheUtf8Connection)
{
    ASSERT_TRUE(Connect()) << Error();
    const std::string texts[] = {std::string(kJapanese) + "'\\", "\xED\x40'\"", "\x95\x5C'", "a''b\\'"};
    for (const char* conforming : {"on", "off"}) {
        ASSERT_EQ(Run(std::string("SET standard_conforming_strings = ") + conforming), DBRES_OK);
        for (const std::string& text : texts) {
            std::string literal, name;
            m_driver.FormatLiteral(0, text.c_str(), literal);
            m_driver.QuoteName(text.c_str(), name);
            EXPECT_NE(literal.find(text.substr(0, 2)), std::string::npos) << literal;
            ASSERT_EQ(Run("SELECT " + literal + " AS " + name), DBRES_OK) << literal << " " << name;
            std::string value, column;
            m_driver.GetValue(0, value);
            m_driver.GetColumnName(0, column);
            // 0xED40 comes back from the server as 0xFA5C, the same character.
            const std::string expected = text[0] == '\xED' ? "\xFA\x5C" + text.substr(2) : text;
            EXPECT_EQ(value, expected) << conforming;
            EXPECT_EQ(column, expected) << conforming;
        }
    }
}

// Disconnect leaves nothing of the connection: no result, no editing target, no
// error, no parameters, and the next connection speaks as its database asks.
TEST_F(PostgreSQLDriverTest, DisconnectLeavesNothingOfTheConnection)
{
    ASSERT_TRUE(Connect()) << Error();
    ASSERT_EQ(Run("CREATE TEMP TABLE left_over (id int PRIMARY KEY, t text)"), DBRES_OK);
    ASSERT_EQ(Run("INSERT INTO left_over VALUES (1, 'a'), (2, 'b')"), DBRES_OK);
    FetchEditable(m_driver, "SELECT id, t FROM left_over");
    ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
    ASSERT_TRUE(m_driver.IsEditable() && m_driver.HasPrimaryKey());
    ASSERT_EQ(Run("SELECT g FROM generate_series(1, 1000) g"), DBRES_OK); // still streaming
    m_driver.SetSQL("SELECT no_such_column");
    ASSERT_EQ(m_driver.Execute(), DBRES_ERROR);

    ASSERT_TRUE(m_driver.Disconnect());
    EXPECT_FALSE(m_driver.IsConnected());
    EXPECT_FALSE(m_driver.IsEditable());
    EXPECT_FALSE(m_driver.HasPrimaryKey());
    EXPECT_EQ(m_driver.GetColumnCount(), 0);
    EXPECT_EQ(m_driver.GetRowCount(), 0);
    EXPECT_TRUE(m_driver.IsEOF());
    EXPECT_EQ(m_driver.GetStatementKind(), STMTKIND_OTHER);
    EXPECT_EQ(Error(), "");
    std::string text = "x";
    m_driver.GetSQL(text);
    EXPECT_EQ(text, "");
    m_driver.GetDatabaseName(text);
    EXPECT_EQ(text, "");

    ASSERT_TRUE(Connect("db_euc")) << Error();
    EXPECT_EQ(Query(std::string("SELECT '") + kJapanese + "'::text"), (Rows{{kJapanese}}));
}
