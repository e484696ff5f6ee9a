// The data dictionary of a stand-in database.
//
// Every dictionary view is a projection of a metadata table ("ORA$..."), which
// holds all columns any supported version has; the views of a version profile
// ("7.3", "8.1") show only that version's columns. Statements of the library keep
// the metadata tables current (a CREATE TABLE adds its ORA$TABLES, ORA$OBJECTS and
// ORA$TAB_COLUMNS rows). The views are temporary views of each logon, so the USER_
// views follow the logon user and the DBA_ views exist only for administrators
// (others get 942). Stateless: every function works on the connection it is given.
#pragma once

#include <sqlite3.h>

#include <string>

class COra7Dictionary {
public:
    // Creates the metadata tables and seeds them (profile, administrator `user`
    // with the password hash `passwordHash`). Runs in one transaction.
    static bool Create(sqlite3* db, const std::string& profile, const std::string& user,
                       const std::string& passwordHash, std::string& error);
    // Creates the logon's temporary views.
    static bool InstallViews(sqlite3* db, const std::string& profile, bool dba, std::string& error);
    // The SQLite affinity for an Oracle column type ("TEXT", "NUMERIC" or "BLOB").
    static const char* Affinity(const std::string& oracleType);
    // Runs `sql` (no result expected); false with SQLite's message.
    static bool Run(sqlite3* db, const std::string& sql, std::string& error);
};
