// The three ODBC data sources of the tests, written into the driver manager's files
// in the folder the test main names (ODBCSYSINI, ODBCINI): psqlODBC against the
// PostgreSQL test server, MariaDB ODBC against the MariaDB test server and SQLite ODBC
// on a file of the test's own. Each source comes with the bits of its SQL dialect
// that the tests need.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "pgtestserver.h"

struct OdbcSource {
    const char* dsn;
    const char* sleep30;    // a statement that runs for 30 s
    const char* integer;    // column types of the value table
    const char* real;
    const char* dbl;
    const char* date;
    const char* timestamp;
    const char* varchar;
    const char* text;
    const char* tinyint;    // a signed one-byte type; null where there is none
    const char* binary;
    const char* binaryNul;  // a literal of the bytes 'a', 0, 'b'
    bool hasUser;           // the login is checked
    bool baseNames;         // the driver names an aliased column's table column
};

// What a test's name and output show of a source.
inline void PrintTo(const OdbcSource& source, std::ostream* out)
{
    *out << source.dsn;
}

inline const OdbcSource kOdbcSources[] = {
    {"varnolt_pg", "SELECT pg_sleep(30)", "INTEGER", "REAL", "DOUBLE PRECISION", "DATE", "TIMESTAMP",
     "VARCHAR", "TEXT", nullptr, "BYTEA", "'a\\000b'::bytea", true, true},
    {"varnolt_maria", "SELECT SLEEP(30)", "INT", "FLOAT", "DOUBLE", "DATE", "DATETIME", "VARCHAR(400)",
     "MEDIUMTEXT", "TINYINT", "VARBINARY(10)", "X'610062'", true, true},
    {"varnolt_sqlite",
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) SELECT count(*) FROM c",
     "INTEGER", "REAL", "DOUBLE", "DATE", "TIMESTAMP", "VARCHAR(400)", "TEXT", "TINYINT", "BLOB", "X'610062'",
     false, false},
};

// Writes odbcinst.ini and odbc.ini for the three sources; false (with a failure) when
// a server's login file is missing.
inline bool WriteOdbcSources(PgServer& pg, PgServer& maria)
{
    if (!ReadServer(pg) || !ReadMariaDbServer(maria))
        return false;
    const char* sysini = std::getenv("ODBCSYSINI");
    const char* ini = std::getenv("ODBCINI");
    if (!sysini || !ini) {
        ADD_FAILURE() << "the test main sets no ODBCSYSINI/ODBCINI";
        return false;
    }
    const std::string drivers = "/usr/lib/x86_64-linux-gnu/odbc/";
    std::ofstream(std::string(sysini) + "/odbcinst.ini")
        << "[psqlODBC]\nDriver=" << drivers << "psqlodbca.so\n\n"
        << "[MariaDB]\nDriver=" << drivers << "libmaodbc.so\n\n"
        << "[SQLite3]\nDriver=" << drivers << "libsqlite3odbc.so\n";
    // Without ConnSettings the ANSI psqlODBC speaks UTF-8; MariaDB ODBC likewise
    // without CHARSET.
    std::ofstream(ini)
        << "[varnolt_pg]\nDriver=psqlODBC\nServername=" << pg["host"] << "\nPort=" << pg["port"]
        << "\nDatabase=" << pg["db_utf8"] << "\nConnSettings=set client_encoding to 'SJIS'\n\n"
        << "[varnolt_maria]\nDriver=MariaDB\nServer=localhost\nSocket=" << maria["socket"]
        << "\nDatabase=" << maria["db_utf8"] << "\nCHARSET=cp932\n\n"
        << "[varnolt_sqlite]\nDriver=SQLite3\nDatabase=" << sysini << "/test.sqlite\n";
    return true;
}
