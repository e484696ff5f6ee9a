// A logon of the stand-in library for its tests: a fresh database in a private
// folder, and helpers that run a statement and read its rows as text.
#pragma once

#include "standins/ora7/ora7.h"
#include "standins/ora7/ora7control.h"

#include <string>
#include <vector>

class COra7TestSession {
public:
    // A new database of `profile` with the administrator ADMIN/secret.
    static std::string NewDatabase(const char* profile = "8.1");

    COra7TestSession() = default;
    ~COra7TestSession();
    COra7TestSession(const COra7TestSession&) = delete;
    COra7TestSession& operator=(const COra7TestSession&) = delete;

    int Logon(const std::string& path, const char* user = "ADMIN", const char* password = "secret");
    // Parses and executes; the code of the first call that failed.
    int Run(const std::string& sql);
    // Runs a SELECT and fetches every row, each column as text (NULL as "<null>");
    // returns the code that ended the fetch (1403 normally) or the failure.
    int Query(const std::string& sql, std::vector<std::vector<std::string>>& rows);
    // The first column of the first row, or the error as "ORA-n".
    std::string One(const std::string& sql);
    std::string Message(int code);

    Ora7Lda lda{};
    Ora7Hda hda{};
    Ora7Cda cda{};
    bool logged = false;
};
