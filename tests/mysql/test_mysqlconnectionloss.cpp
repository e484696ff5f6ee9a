// CMySQLDriver when its session dies under it: killed by a second session on the
// shared server, or its own server stopped.
#include "drivers/mysql/mysqldriver.h"

#include <gtest/gtest.h>

#include <atomic>

#include "connectionlossroads.h"
#include "mysqltestfixture.h"
#include "privateserver.h"

namespace {

const LossRoadSql kSql = {"SELECT SLEEP(30)", "", "SELECT a.seq FROM seq_1_to_2000 a, seq_1_to_2000 b", 4000000,
                          "SELECT id, v FROM w ORDER BY id", false};

class MySQLConnectionLossTest : public MySQLTest {
protected:
    void KillSession(const std::string& id)
    {
        CMySQLDriver killer;
        ASSERT_TRUE(Connect(killer, m_server["db_utf8"])) << ErrorOf(killer);
        Run(killer, "KILL CONNECTION " + id);
    }
    void MakeTable()
    {
        Run("CREATE TABLE w (id INT PRIMARY KEY, v VARCHAR(10))");
        Run("INSERT INTO w VALUES (1, 'a'), (2, 'b')");
    }
    // The loss comes with the library's own number (2006, 2013).
    void ExpectLibraryError() { EXPECT_NE(Error().find("ERROR 2"), std::string::npos) << Error(); }

    std::atomic<int> m_lost{0};
};

} // namespace

// Killed by a second session: and a new connect works.
TEST_F(MySQLConnectionLossTest, AKilledSessionIsReportedLostOnceOnEveryRoadAndCanConnectAgain)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    MakeTable();
    m_driver.SetConnectionLostHandler([this] { ++m_lost; });
    for (const LossRoad& road : LossRoads(kSql)) {
        SCOPED_TRACE(road.name);
        m_lost = 0;
        const Rows id = Query("SELECT CONNECTION_ID()");
        ASSERT_EQ(id.size(), 1u);
        const int status = road.run(m_driver, [&] { KillSession(id[0][0]); });
        ExpectLibraryError();
        ExpectLostOnce(m_driver, status, m_lost);

        ASSERT_TRUE(Connect(m_driver, m_own_db)) << Error();
        EXPECT_EQ(Query("SELECT v FROM w WHERE id = 1"), (Rows{{"a"}}));
        EXPECT_EQ(m_lost.load(), 1);
    }
    m_driver.Disconnect();
    EXPECT_EQ(m_lost.load(), 1); // a disconnect of our own is no loss
    ASSERT_TRUE(Connect(m_driver, m_own_db)) << Error(); // for the fixture's clean-up
}

// The server stopped: a new connect fails with the library's reason, and the loss
// is still told only once.
TEST_F(MySQLConnectionLossTest, AStoppedServerIsReportedLostOnceOnEveryRoad)
{
    m_driver.SetConnectionLostHandler([this] { ++m_lost; });
    for (const LossRoad& road : LossRoads(kSql)) {
        SCOPED_TRACE(road.name);
        CPrivateServer own("mariadb_server.sh", "mariadb_server.env");
        ASSERT_TRUE(own.Start());
        m_server = own.server;
        ASSERT_TRUE(Connect(m_driver, m_server["db_utf8"])) << Error();
        MakeTable();
        m_lost = 0;
        const int status = road.run(m_driver, [&] { own.Stop(); });
        ExpectLibraryError();
        ExpectLostOnce(m_driver, status, m_lost);

        EXPECT_FALSE(Connect(m_driver, m_server["db_utf8"]));
        EXPECT_EQ(Error().rfind("ERROR 2002: ", 0), 0u) << Error();
        EXPECT_FALSE(m_driver.IsConnected());
        EXPECT_EQ(m_lost.load(), 1);
    }
}

// The grid keeps the rows a failed apply did not write; connected again to the same
// place (a first try may fail while the server comes back), the result is still
// editable and a second apply writes them. Connected anywhere else it is not.
TEST_F(MySQLConnectionLossTest, TheLostSessionsEditsCanBeWrittenAfterConnectingAgainToTheSamePlace)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    MakeTable();
    auto loseWithAnEdit = [this](const std::string& text) {
        const Rows id = Query("SELECT CONNECTION_ID()");
        ASSERT_EQ(id.size(), 1u);
        FetchEditable(m_driver, "SELECT id, v FROM w ORDER BY id");
        ASSERT_EQ(m_driver.CheckPrimaryKey(), DBRES_OK) << Error();
        KillSession(id[0][0]);
        GiveRow(m_driver, {"1", text});
        EXPECT_EQ(m_driver.UpdateRow(1), DBRES_ERROR);
        EXPECT_FALSE(m_driver.IsConnected());
    };
    loseWithAnEdit("changed");
    EXPECT_FALSE(ConnectAs(m_driver, m_server["user"], "wrong", m_own_db));
    ASSERT_TRUE(Connect(m_driver, m_own_db)) << Error();
    WriteTheKeptEdits(m_driver);
    EXPECT_EQ(Query("SELECT v FROM w ORDER BY id"), (Rows{{"changed"}, {"b2"}}));

    loseWithAnEdit("again");
    ASSERT_TRUE(Connect(m_driver, m_server["db_utf8"])) << Error();
    EXPECT_FALSE(m_driver.IsEditable());
    EXPECT_EQ(m_driver.UpdateRow(1), DBRES_ERROR);
    ASSERT_TRUE(Connect(m_driver, m_own_db)) << Error(); // nothing is left to take up
    EXPECT_FALSE(m_driver.IsEditable());
}
