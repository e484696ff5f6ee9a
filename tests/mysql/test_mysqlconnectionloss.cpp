// CMySQLDriver when its session dies under it: killed by a second session on the
// shared server, or its own server stopped.
#include "drivers/mysql/mysqldriver.h"
#include "platform/uicall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "mysqltestfixture.h"
#include "privateserver.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ender = std::function<void()>;

} // namespace

class MySQLConnectionLossTest : public MySQLTest {
protected:
    struct Road {
        const char* name;
        // Brings the session onto its road, ends the connection there (end()) and
        // gives the status of the call that met the loss.
        std::function<int(MySQLConnectionLossTest& test, const Ender& end)> run;
    };
    static const std::vector<Road>& Roads();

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
    // What every road ends in: the call failed with the library's text, the driver
    // counts as disconnected, and the loss was told once.
    void ExpectLostOnce(int status, const std::atomic<int>& lost)
    {
        EXPECT_EQ(status, DBRES_ERROR);
        EXPECT_NE(Error().find("ERROR 2"), std::string::npos) << Error(); // the library's own number
        EXPECT_FALSE(m_driver.IsConnected());
        m_driver.SetSQL("SELECT 2");
        EXPECT_EQ(m_driver.Execute(), DBRES_ERROR);
        EXPECT_EQ(lost.load(), 1);
    }
};

const std::vector<MySQLConnectionLossTest::Road>& MySQLConnectionLossTest::Roads()
{
    static const std::vector<Road> roads = {
        {"idle",
         [](MySQLConnectionLossTest& t, const Ender& end) {
             end();
             t.m_driver.SetSQL("SELECT 1");
             return t.m_driver.Execute();
         }},
        {"long statement",
         [](MySQLConnectionLossTest& t, const Ender& end) {
             int status = -1;
             std::thread worker([&] {
                 t.m_driver.SetSQL("SELECT SLEEP(30)");
                 status = t.m_driver.Execute();
             });
             EXPECT_TRUE(platform::WaitWithEvents([&] { return t.m_driver.IsBusy(); }, 10000));
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             const Clock::time_point start = Clock::now();
             end();
             worker.join();
             EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
             return status;
         }},
        {"fetch of many rows",
         [](MySQLConnectionLossTest& t, const Ender& end) {
             t.m_driver.SetSQL("SELECT a.seq FROM seq_1_to_2000 a, seq_1_to_2000 b");
             if (t.m_driver.Execute() != DBRES_OK)
                 return -1;
             end();
             int status = DBRES_OK;
             while (status == DBRES_OK && !t.m_driver.IsEOF())
                 status = t.m_driver.FetchNext();
             // A cut-off result never ends as if it were whole.
             EXPECT_LT(t.m_driver.GetRowCount(), 4000000);
             return status;
         }},
        {"write-back",
         [](MySQLConnectionLossTest& t, const Ender& end) {
             FetchEditable(t.m_driver, "SELECT id, v FROM w ORDER BY id");
             EXPECT_EQ(t.m_driver.CheckPrimaryKey(), DBRES_OK) << t.Error();
             GiveRow(t.m_driver, {"1", "changed"});
             end();
             const int status = t.m_driver.UpdateRow(1);
             EXPECT_STREQ(t.m_driver.GetCachedValue(1, 1), "a"); // the row as the server has it
             return status;
         }},
    };
    return roads;
}

// Killed by a second session: and a new connect works.
TEST_F(MySQLConnectionLossTest, AKilledSessionIsReportedLostOnceOnEveryRoadAndCanConnectAgain)
{
    ASSERT_TRUE(ConnectOwn()) << Error();
    MakeTable();
    std::atomic<int> lost{0};
    m_driver.SetConnectionLostHandler([&lost] { ++lost; });
    for (const Road& road : Roads()) {
        SCOPED_TRACE(road.name);
        lost = 0;
        const Rows id = Query("SELECT CONNECTION_ID()");
        ASSERT_EQ(id.size(), 1u);
        ExpectLostOnce(road.run(*this, [&] { KillSession(id[0][0]); }), lost);

        ASSERT_TRUE(Connect(m_driver, m_own_db)) << Error();
        EXPECT_EQ(Query("SELECT v FROM w WHERE id = 1"), (Rows{{"a"}}));
        EXPECT_EQ(lost.load(), 1);
    }
    m_driver.Disconnect();
    EXPECT_EQ(lost.load(), 1); // a disconnect of our own is no loss
    ASSERT_TRUE(Connect(m_driver, m_own_db)) << Error(); // for the fixture's clean-up
}

// The server stopped: a new connect fails with the library's reason, and the loss
// is still told only once.
TEST_F(MySQLConnectionLossTest, AStoppedServerIsReportedLostOnceOnEveryRoad)
{
    std::atomic<int> lost{0};
    m_driver.SetConnectionLostHandler([&lost] { ++lost; });
    for (const Road& road : Roads()) {
        SCOPED_TRACE(road.name);
        CPrivateServer own("mariadb_server.sh", "mariadb_server.env");
        ASSERT_TRUE(own.Start());
        m_server = own.server;
        ASSERT_TRUE(Connect(m_driver, m_server["db_utf8"])) << Error();
        MakeTable();
        lost = 0;
        ExpectLostOnce(road.run(*this, [&] { own.Stop(); }), lost);

        EXPECT_FALSE(Connect(m_driver, m_server["db_utf8"]));
        EXPECT_EQ(Error().rfind("ERROR 2002: ", 0), 0u) << Error();
        EXPECT_FALSE(m_driver.IsConnected());
        EXPECT_EQ(lost.load(), 1);
    }
}
