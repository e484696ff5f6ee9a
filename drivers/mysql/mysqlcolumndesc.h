// One column of a MySQL result as the driver describes it.
//
// Rebuilt by CMySQLDriver for every result set and read by the thread that runs the
// driver's operations. Plain data.
#pragma once

#include <string>

struct CMySQLColumnDesc {
    std::string name;      // the column's name in the result (an alias when given)
    int type = 0;          // the client's field type code (MYSQL_TYPE_*)
    int length = 0;        // the column's defined length
    unsigned flags = 0;    // the client's field flags (NOT NULL, key, auto-increment...)
    std::string org_name;  // the column's name in its table; empty for an expression
    std::string table;     // the table as the statement names it (its alias)
    std::string org_table; // the table the column comes from; empty for an expression
    std::string db;        // the database of that table
};
