// What the MySQL driver tests share: a connection to the MariaDB server that
// tests/servers/mariadb_server.sh started (ctest does it first), and a database of
// each test's own, because ctest runs the tests in parallel processes.
#pragma once

#include "drivers/mysql/mysqldriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driverrows.h"
#include "pgtestserver.h"

class MySQLTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ReadMariaDbServer(m_server)); }
    void TearDown() override
    {
        if (!m_own_db.empty() && m_driver.IsConnected())
            Run("DROP DATABASE IF EXISTS " + m_own_db);
    }

    bool ConnectAs(CMySQLDriver& driver, const std::string& user, const std::string& password,
                   const std::string& db)
    {
        if (!driver.IsClientLibraryLoaded() && !driver.LoadClientLibrary())
            return false;
        if (!db.empty())
            driver.SetDatabaseName(db.c_str());
        driver.SetUnixSocket(m_server["socket"].c_str());
        return driver.Connect(user.c_str(), password.c_str(), "localhost");
    }
    bool Connect(CMySQLDriver& driver, const std::string& db)
    {
        return ConnectAs(driver, m_server["user"], m_server["password"], db);
    }
    // Connects to a new database named after the test, dropped again at the end.
    bool ConnectOwn()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_own_db = std::string("t_") + info->name();
        if (m_own_db.size() > 60)
            m_own_db.resize(60);
        if (!Connect(m_driver, m_server["db_utf8"]))
            return false;
        Run("DROP DATABASE IF EXISTS " + m_own_db);
        Run("CREATE DATABASE " + m_own_db + " CHARACTER SET utf8mb4");
        m_driver.Disconnect();
        return Connect(m_driver, m_own_db);
    }

    static int Run(CMySQLDriver& driver, const std::string& sql) { return RunStatement(driver, sql); }
    int Run(const std::string& sql) { return Run(m_driver, sql); }
    static Rows Query(CMySQLDriver& driver, const std::string& sql) { return QueryRows(driver, sql); }
    Rows Query(const std::string& sql) { return Query(m_driver, sql); }

    static std::string ErrorOf(CMySQLDriver& driver)
    {
        std::string error;
        driver.GetErrorMessage(error);
        return error;
    }
    std::string Error() { return ErrorOf(m_driver); }

    PgServer m_server;
    CMySQLDriver m_driver;
    std::string m_own_db;
};
