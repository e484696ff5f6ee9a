// One column of a PostgreSQL result as the driver describes it.
//
// Rebuilt by CPostgreSQLDriver for every result set and read by the thread that
// runs the driver's operations. Plain data.
#pragma once

#include <string>

struct CPgColumnDesc {
    std::string name;  // as the server names it, in Shift-JIS
    int type = 0;      // type OID
    int size = 0;      // storage size, -1 for variable-length types
    std::string value; // the text last given by SetColumnValue, single quotes doubled
    bool key = false;  // part of the table's primary key
};
