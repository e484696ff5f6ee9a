// One logon: a SQLite connection to the shared WAL-mode database file, its user,
// its transaction state, its DBMS_OUTPUT buffer, and the break flags.
//
// Transactions: with autocommit off a transaction opens at the first DML and stays
// open until COMMIT or ROLLBACK; DDL commits first and runs on its own; logoff
// commits. With autocommit on every statement commits by itself.
// Threads: the calls of a logon come from one thread at a time; Break may come
// from any thread and interrupts the call in progress (or, when none runs, the
// next call).
#pragma once

#include "standins/ora7/ora7rewriter.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class COra7Session {
public:
    COra7Session();
    ~COra7Session();
    COra7Session(const COra7Session&) = delete;
    COra7Session& operator=(const COra7Session&) = delete;

    // Opens (creating on first use) the database at `path` and checks the login.
    // 0 or an ORA7_* code with `detail`.
    int Logon(const std::string& path, const std::string& user, const std::string& password, std::string& detail);
    // Commits, leaves V$SESSION and closes the connection.
    void Logoff();

    sqlite3* Db() const { return m_db; }
    const std::string& User() const { return m_user; }
    const std::string& Profile() const { return m_profile; }
    bool IsUser(const std::string& name) const;
    bool IsView(const std::string& name) const;
    const COra7Rewriter& Rewriter() const { return m_rewriter; }

    // Transactions
    bool m_autocommit = false;
    int BeginForDml(std::string& detail);
    int Commit(std::string& detail);
    int Rollback(std::string& detail);
    int Savepoint(const std::string& name, std::string& detail);
    int RollbackTo(const std::string& name, std::string& detail);
    bool InTransaction() const { return m_in_txn; }

    // Calls and breaks: Enter gives 1013 when a break is pending (and clears it).
    int Enter();
    void Leave();
    void Break();
    // Waits `ms`; false (and the break consumed) when a break came meanwhile.
    bool Sleep(int ms);
    // True (once) when a break came during the current call.
    bool TakeBreak();

    // DBMS_OUTPUT
    bool m_output_enabled = false;
    std::deque<std::string> m_output_lines;
    std::string m_output_partial;

    // The detail of the last failure of each code, for the message text.
    void SetDetail(int code, const std::string& detail);
    std::string Detail(int code) const;

    // A new number for an object id.
    long NextId();

private:
    int Exec(const char* sql, std::string& detail);
    bool AttachLive(const std::string& path, std::string& error);

    sqlite3* m_db = nullptr;
    std::string m_user;
    std::string m_profile;
    std::string m_live_path; // the live logons and the id counter
    long m_sid = 0;
    bool m_in_txn = false;
    // The savepoints of the open transaction in order; the first is "" when a
    // statement opened it.
    std::vector<std::string> m_savepoints;
    COra7Rewriter m_rewriter;
    std::map<int, std::string> m_details;

    std::mutex m_break_mutex;
    std::condition_variable m_break_cv;
    std::atomic<bool> m_break_pending{false};
    std::atomic<bool> m_in_call{false};
};
