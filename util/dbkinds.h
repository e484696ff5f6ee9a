// Codes shared by every driver and its callers: operation status, database kind and
// the kind of the statement run last.
#pragma once

// Status of the driver operations that report one.
enum : int {
    DBRES_ERROR = 0,       // failed; the reason is in GetErrorMessage
    DBRES_OK = 1,          // done; for an enumeration: one more item was delivered
    DBRES_CANCELLED = 2,   // stopped by CancelQuery (or a prompt's Cancel)
    DBRES_END_OF_LIST = 3, // an enumeration has no further item
};

// Database kinds; the same numbers are stored in the settings and saved connections.
enum : int {
    DBKIND_NONE = 0,
    DBKIND_POSTGRESQL = 1,
    DBKIND_MYSQL = 2,
    DBKIND_ODBC = 3,
    DBKIND_ORACLE = 4,
};

// What the statement run last was.
enum : int {
    STMTKIND_ROWS = 0,  // a result set; GetRowCount = rows of the result
    STMTKIND_DML = 1,   // INSERT, UPDATE or DELETE; GetRowCount = rows affected
    STMTKIND_OTHER = 2, // anything else; GetRowCount = 0
};
