// The Oracle functions of the supported subset, as SQLite functions of a
// connection: DECODE, NVL, LPAD, RPAD, TO_CHAR (dates and numbers), TO_DATE,
// TO_NUMBER, and the helpers the rewriter emits (ORA_CONCAT, ORA_USER,
// ORA_SYSDATE). Dates are held as text "YYYY-MM-DD HH:MM:SS".
#pragma once

#include <sqlite3.h>

#include <string>

class COra7Functions {
public:
    // Registers the functions; ORA_USER answers `user` (the string must outlive
    // the connection).
    static bool Register(sqlite3* db, const std::string* user);
    // Reads a date of the held form (or "YYYY/MM/DD", time optional) into its parts.
    static bool ParseDate(const std::string& text, int parts[6]);
    static std::string FormatDate(const int parts[6]);
};
