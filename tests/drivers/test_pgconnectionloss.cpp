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
