// The servers that tests/servers/ started for the tests (PostgreSQL: its socket
// folder, port, roles and databases; MariaDB: its socket, logins and databases), read
// from the file the build names (VARNOLT_PG_SERVER_FILE, VARNOLT_MARIADB_SERVER_FILE)
// or the one the environment's VARNOLT_PG_SERVER or VARNOLT_MARIADB_SERVER names.
// A missing server is a failure of the test, never a skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

struct PgServer {
    std::map<std::string, std::string> values;
    std::string operator[](const std::string& key) const
    {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
};

// Reads the key=value login file a tests/servers/ script wrote: the one the
// environment variable `envName` names, else `builtPath`.
inline bool ReadServerFile(PgServer& server, const char* envName, const char* builtPath,
                           const char* what)
{
    const char* path = std::getenv(envName);
    if (!path || !*path)
        path = builtPath;
    std::ifstream in(path ? path : "");
    if (!in) {
        ADD_FAILURE() << "no " << what << " test server: cannot read " << (path ? path : "(no file named)")
                      << "; run the tests through ctest, or start it with its tests/servers/ script"
                         " and set " << envName << " to its login file";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            server.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return true;
}

inline bool ReadServer(PgServer& server)
{
#ifdef VARNOLT_PG_SERVER_FILE
    return ReadServerFile(server, "VARNOLT_PG_SERVER", VARNOLT_PG_SERVER_FILE, "PostgreSQL");
#else
    return ReadServerFile(server, "VARNOLT_PG_SERVER", nullptr, "PostgreSQL");
#endif
}

// The MariaDB server that tests/servers/mariadb_server.sh started (socket, logins,
// databases).
inline bool ReadMariaDbServer(PgServer& server)
{
#ifdef VARNOLT_MARIADB_SERVER_FILE
    return ReadServerFile(server, "VARNOLT_MARIADB_SERVER", VARNOLT_MARIADB_SERVER_FILE, "MariaDB");
#else
    return ReadServerFile(server, "VARNOLT_MARIADB_SERVER", nullptr, "MariaDB");
#endif
}

// Logs a PostgreSQL driver in to the test server's database `dbKey` (db_utf8 by
// default) as the tests' role, which is no superuser.
template <typename Driver>
bool ConnectToPgServer(Driver& driver, const PgServer& server, const std::string& dbKey = "db_utf8")
{
    if (!driver.IsClientLibraryLoaded() && !driver.LoadClientLibrary())
        return false;
    driver.SetDatabaseName(server[dbKey].c_str());
    driver.SetPort(server["port"].c_str());
    return driver.Connect(server["user"].c_str(), server["password"].c_str(), server["host"].c_str());
}
