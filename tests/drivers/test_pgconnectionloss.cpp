// CPostgreSQLDriver when its session dies under it: ended by a second session on the
// shared server (pg_terminate_backend), or its own server stopped.
#include "drivers/postgresql/postgresqldriver.h"

#include <gtest/gtest.h>

#include <atomic>

#include "connectionlossroads.h"
#include "pgtestserver.h"
#include "privateserver.h"

namespace {

const LossRoadSql kSql = {"SELECT pg_sleep(30)", "SELECT 1; SELECT pg_sleep(30); SELECT 3",
                          "SELECT a FROM generate_series(1, 5000000) a", 5000000, "SELECT id, v FROM w ORDER BY id",
                          false};

class PgConnectionLossTest : public ::testing::Test {
protected:
    std::string Error()
    {
        std::string error;
        m_driver.GetErrorMessage(error);
        return error;
    }
    // A table of this session's own for the write-back road.
    void MakeTable()
    {
        RunStatement(m_driver, "CREATE TEMP TABLE w (id int PRIMARY KEY, v text)");
        RunStatement(m_driver, "INSERT INTO w VALUES (1, 'a'), (2, 'b')");
    }

    CPostgreSQLDriver m_driver;
    std::atomic<int> m_lost{0};
};

} // namespace

// Ended by a second session on every road: and a new connect works.
TEST_F(PgConnectionLossTest, ATerminatedSessionIsReportedLostOnceOnEveryRoadAndCanConnectAgain)
{
    PgServer server;
    ASSERT_TRUE(ReadServer(server));
    m_driver.SetConnectionLostHandler([this] { ++m_lost; });
    for (const LossRoad& road : LossRoads(kSql)) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(ConnectToPgServer(m_driver, server)) << Error();
        MakeTable();
        m_lost = 0;
        const Rows pid = QueryRows(m_driver, "SELECT pg_backend_pid()");
        ASSERT_EQ(pid.size(), 1u);
        ExpectLostOnce(m_driver, road.run(m_driver, [&] {
            CPostgreSQLDriver killer;
            ASSERT_TRUE(ConnectToPgServer(killer, server));
            EXPECT_EQ(QueryRows(killer, "SELECT pg_terminate_backend(" + pid[0][0] + ")"), (Rows{{"t"}}));
        }), m_lost);
        ASSERT_TRUE(ConnectToPgServer(m_driver, server)) << Error();
        EXPECT_EQ(QueryRows(m_driver, "SELECT 3"), (Rows{{"3"}}));
        EXPECT_EQ(m_lost.load(), 1);
    }
    m_driver.Disconnect();
    EXPECT_EQ(m_lost.load(), 1); // a disconnect of our own is no loss
}

// The server stopped on every road: a new connect fails with libpq's reason, and
// the loss is still told only once.
TEST_F(PgConnectionLossTest, AStoppedServerIsReportedLostOnceOnEveryRoad)
{
    m_driver.SetConnectionLostHandler([this] { ++m_lost; });
    for (const LossRoad& road : LossRoads(kSql)) {
        SCOPED_TRACE(road.name);
        CPrivateServer own("pg_server.sh", "pg_server.env");
        ASSERT_TRUE(own.Start());
        ASSERT_TRUE(ConnectToPgServer(m_driver, own.server)) << Error();
        MakeTable();
        m_lost = 0;
        ExpectLostOnce(m_driver, road.run(m_driver, [&] { own.Stop(); }), m_lost);

        EXPECT_FALSE(ConnectToPgServer(m_driver, own.server));
        EXPECT_NE(Error().find("connection to server"), std::string::npos) << Error();
        EXPECT_FALSE(m_driver.IsConnected());
        EXPECT_EQ(m_lost.load(), 1);
    }
}

// The grid keeps the rows a failed apply did not write; connected again to the same
// place (a first try may fail while the server comes back), the result is still
// editable and a second apply writes them. A temporary table went with its session,
// and a connection elsewhere takes nothing up.
TEST_F(PgConnectionLossTest, TheLostSessionsEditsCanBeWrittenAfterConnectingAgainToTheSamePlace)
{
    PgServer server;
    ASSERT_TRUE(ReadServer(server));
    ASSERT_TRUE(ConnectToPgServer(m_driver, server)) << Error();
    RunStatement(m_driver, "DROP TABLE IF EXISTS lost_edits");
    RunStatement(m_driver, "CREATE TABLE lost_edits (id int PRIMARY KEY, v text)");
    RunStatement(m_driver, "INSERT INTO lost_edits VALUES (1, 'a'), (2, 'b')");
    MakeTable(); // the temporary w
    auto loseWithAnEdit = [&](const std::string& table, const std::string& text) {
        const Rows pid = QueryRows(m_driver, "SELECT pg_backend_pid()");
        ASSERT_EQ(pid.size(), 1u);
        FetchEditable(m_driver, "SELECT id, v FROM " + table + " ORDER BY id");
        ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
        CPostgreSQLDriver killer;
        ASSERT_TRUE(ConnectToPgServer(killer, server));
        QueryRows(killer, "SELECT pg_terminate_backend(" + pid[0][0] + ")");
        GiveRow(m_driver, {"1", text});
        EXPECT_EQ(m_driver.UpdateRow(1), DBRES_ERROR);
        EXPECT_FALSE(m_driver.IsConnected());
    };
    loseWithAnEdit("lost_edits", "changed");
    PgServer wrong = server;
    wrong.values["password"] = "wrong";
    EXPECT_FALSE(ConnectToPgServer(m_driver, wrong));
    ASSERT_TRUE(ConnectToPgServer(m_driver, server)) << Error();
    WriteTheKeptEdits(m_driver);
    EXPECT_EQ(QueryRows(m_driver, "SELECT v FROM lost_edits ORDER BY id"), (Rows{{"changed"}, {"b2"}}));

    MakeTable();
    loseWithAnEdit("w", "x");
    ASSERT_TRUE(ConnectToPgServer(m_driver, server)) << Error();
    // The table went with its session: no key is found for it and nothing is written.
    EXPECT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
    EXPECT_FALSE(m_driver.HasPrimaryKey());
    GiveRow(m_driver, {"1", "x"});
    EXPECT_EQ(m_driver.UpdateRow(1), DBRES_ERROR);

    loseWithAnEdit("lost_edits", "again");
    ASSERT_TRUE(ConnectToPgServer(m_driver, server, "db_euc")) << Error();
    EXPECT_FALSE(m_driver.IsEditable());
    ASSERT_TRUE(ConnectToPgServer(m_driver, server)) << Error(); // nothing is left to take up
    EXPECT_FALSE(m_driver.IsEditable());
    RunStatement(m_driver, "DROP TABLE lost_edits");
}
