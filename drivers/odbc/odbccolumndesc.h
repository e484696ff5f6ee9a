// One column of an ODBC result as the driver describes it.
//
// Rebuilt by CODBCDriver for every result set and read by the thread that runs the
// driver's operations. Plain data.
#pragma once

#include <string>

struct CODBCColumnDesc {
    std::string name;         // as the data source names it
    int type = 1;             // SQL data type (SQL_CHAR when it cannot be described)
    long size = 1;            // column size
    bool is_unsigned = false; // an unsigned number column
    bool quoted = true;       // values are written as quoted literals
    bool binary = false;      // a binary or long binary type
    bool datetime = false;    // a date, time or timestamp type
    bool updatable = true;    // may appear in SET
    std::string table;        // SQL_COLUMN_TABLE_NAME; empty for an expression
    std::string base_name;    // the column's name in its table when the driver says it
};
