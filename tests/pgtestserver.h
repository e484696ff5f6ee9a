// The PostgreSQL server that tests/servers/pg_server.sh started for the tests:
// its socket folder, port, roles and databases, read from the file the build names
// (VARNOLT_PG_SERVER_FILE) or the one the environment's VARNOLT_PG_SERVER names.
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

inline bool ReadServer(PgServer& server)
{
    const char* path = std::getenv("VARNOLT_PG_SERVER");
#ifdef VARNOLT_PG_SERVER_FILE
    if (!path || !*path)
        path = VARNOLT_PG_SERVER_FILE;
#endif
    std::ifstream in(path ? path : "");
    if (!in) {
        ADD_FAILURE() << "no PostgreSQL test server: cannot read " << (path ? path : "(no file named)")
                      << "; run the tests through ctest, or tests/servers/pg_server.sh start DIR"
                         " and VARNOLT_PG_SERVER=DIR/pg_server.env";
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
