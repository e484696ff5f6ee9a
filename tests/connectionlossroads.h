// The roads on which a driver's session can meet the end of its connection (idle,
// during a long statement, while the rows of a large result are read, in a
// write-back), for the connection-loss tests of every driver. Each road brings the
// session onto it, ends the connection there through the test's own `end` (a second
// session kills it, or the server stops) and gives the status of the call that met
// the loss.
#pragma once

#include "drivers/dbdriver.h"
#include "platform/uicall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driverrows.h"

using LossEnder = std::function<void()>;

struct LossRoad {
    const char* name;
    std::function<int(CDbDriver& driver, const LossEnder& end)> run;
};

// The kind's SQL for the roads.
struct LossRoadSql {
    std::string sleep;       // runs for 30 s
    std::string several;     // several statements sent at once, one of them long; empty: no such road
    std::string many;        // a result of `manyRows` rows
    int manyRows;
    std::string editable;    // an editable SELECT of (id, v) with a row (1, 'a'), in id order
    bool wholeResults;       // the client reads a result whole at the statement
};

// Runs `sql` on a worker and ends the connection while it runs.
inline int RunWhileEnded(CDbDriver& driver, const std::string& sql, const LossEnder& end)
{
    int status = -1;
    std::thread worker([&] {
        driver.SetSQL(sql.c_str());
        status = driver.Execute();
    });
    EXPECT_TRUE(platform::WaitWithEvents([&] { return driver.IsBusy(); }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    end();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)); // far below the 30 s
    return status;
}

inline std::vector<LossRoad> LossRoads(const LossRoadSql& sql)
{
    std::vector<LossRoad> roads = {
        {"idle",
         [](CDbDriver& driver, const LossEnder& end) {
             end();
             driver.SetSQL("SELECT 1");
             return driver.Execute();
         }},
        {"long statement",
         [sql](CDbDriver& driver, const LossEnder& end) { return RunWhileEnded(driver, sql.sleep, end); }},
        {"fetch of many rows",
         [sql](CDbDriver& driver, const LossEnder& end) {
             driver.SetSQL(sql.many.c_str());
             if (driver.Execute() != DBRES_OK)
                 return -1;
             end();
             int status = DBRES_OK;
             while (status == DBRES_OK && !driver.IsEOF())
                 status = driver.FetchNext();
             if (!sql.wholeResults) {
                 // A cut-off result never ends as if it were whole.
                 EXPECT_LT(driver.GetRowCount(), sql.manyRows);
                 return status;
             }
             // The rows were all there already: the next statement meets the end.
             EXPECT_EQ(status, DBRES_OK);
             EXPECT_EQ(driver.GetRowCount(), sql.manyRows);
             driver.SetSQL("SELECT 1");
             return driver.Execute();
         }},
        {"write-back",
         [sql](CDbDriver& driver, const LossEnder& end) {
             FetchEditable(driver, sql.editable);
             EXPECT_EQ(driver.CheckPrimaryKey(), DBRES_OK);
             GiveRow(driver, {"1", "changed"});
             end();
             const int status = driver.UpdateRow(1);
             EXPECT_STREQ(driver.GetCachedValue(1, 1), "a"); // the row as the server has it
             return status;
         }},
    };
    if (!sql.several.empty())
        roads.push_back({"several statements at once", [sql](CDbDriver& driver, const LossEnder& end) {
                             return RunWhileEnded(driver, sql.several, end);
                         }});
    return roads;
}

// What every road ends in: the call failed with a text, the driver counts as
// disconnected from then on, and the loss was told once.
inline void ExpectLostOnce(CDbDriver& driver, int status, const std::atomic<int>& lost)
{
    EXPECT_EQ(status, DBRES_ERROR);
    std::string error;
    driver.GetErrorMessage(error);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(driver.IsConnected()) << error;
    driver.SetSQL("SELECT 2");
    EXPECT_EQ(driver.Execute(), DBRES_ERROR);
    EXPECT_EQ(lost.load(), 1);
}

// A second apply of the two rows the first one could not write (after connecting
// again): row 1 becomes "changed", row 2 "b2".
inline void WriteTheKeptEdits(CDbDriver& driver)
{
    ASSERT_TRUE(driver.IsEditable());
    ASSERT_EQ(driver.CheckPrimaryKey(), DBRES_OK);
    GiveRow(driver, {"1", "changed"});
    EXPECT_EQ(driver.UpdateRow(1), DBRES_OK);
    GiveRow(driver, {"2", "b2"});
    EXPECT_EQ(driver.UpdateRow(2), DBRES_OK);
}
