// Running a statement on a driver and reading its rows as the execution engine does,
// for the driver tests. A failure shows the statement and the driver's error text in
// the test's output.
#pragma once

#include "drivers/dbdriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Rows = std::vector<std::vector<std::string>>;

inline int RunStatement(CDbDriver& driver, const std::string& sql)
{
    driver.SetSQL(sql.c_str());
    const int status = driver.Execute();
    if (status == DBRES_ERROR) {
        std::string error;
        driver.GetErrorMessage(error);
        ADD_FAILURE() << sql << ": " << error;
    }
    return status;
}

inline Rows QueryRows(CDbDriver& driver, const std::string& sql)
{
    Rows rows;
    if (RunStatement(driver, sql) != DBRES_OK)
        return rows;
    std::string value;
    while (!driver.IsEOF()) {
        std::vector<std::string> row;
        for (int c = 0; c < driver.GetColumnCount(); ++c) {
            value.clear();
            driver.GetValue(c, value);
            row.push_back(value);
        }
        rows.push_back(row);
        if (driver.FetchNext() != DBRES_OK)
            break;
    }
    return rows;
}

// Reads a result as the execution engine does and caches every row for write-back.
inline void FetchEditable(CDbDriver& driver, const std::string& sql)
{
    driver.SetSQL(sql.c_str());
    ASSERT_EQ(driver.Execute(), DBRES_OK) << sql;
    std::string value;
    for (int r = 1; !driver.IsEOF(); ++r) {
        for (int c = 0; c < driver.GetColumnCount(); ++c) {
            value.clear();
            driver.GetValue(c, value);
            driver.SetColumnValue(c, value.c_str());
        }
        driver.CacheRow(r);
        if (driver.FetchNext() != DBRES_OK)
            break;
    }
}

// The grid's texts of one row, given to the driver before a write.
inline void GiveRow(CDbDriver& driver, const std::vector<std::string>& texts)
{
    for (size_t c = 0; c < texts.size(); ++c)
        driver.SetColumnValue(int(c), texts[c].c_str());
}
