/*
 * Opens a logon on a SQLite file and carries its transaction, savepoint and break state. Logon
 * opens or creates the file, checks the password, attaches the live file, prepares functions and
 * views, and at last enters the session row; a step that fails after the open closes the
 * connection again. BeginForDml, Commit, Rollback and the savepoint methods keep `m_in_txn` and
 * `m_savepoints` in step with SQLite's own transaction. Break raises a pending flag, which Enter,
 * Sleep or TakeBreak consumes once.
 */
#include "standins/ora7/ora7session.h"

#include "standins/ora7/ora7.h"
#include "standins/ora7/ora7dictionary.h"
#include "standins/ora7/ora7functions.h"

#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <sys/stat.h>

namespace {

int ErrorOf(sqlite3* db)
{
    const int rc = sqlite3_errcode(db);
    // Break calls sqlite3_interrupt, so this result means a cancelled call and not a database
    // failure.
    if (rc == SQLITE_INTERRUPT) {
        return ORA7_CANCELLED;
    }
    return ORA7_INTERNAL;
}

// Runs `sql` with one text parameter; the first column of the first row into `out`.
bool QueryOne(sqlite3* db, const char* sql, const std::string& arg, std::string* out)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
    // A failing step and an empty result both give false and leave `out` as it was; a NULL column
    // gives true with an empty text.
    const bool row = sqlite3_step(st) == SQLITE_ROW;
    if (row && out) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        *out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
    return row;
}

} // namespace

// The rewriter's lookups capture `this`, which holds because the class cannot be copied.
COra7Session::COra7Session()
    : m_rewriter([this](const std::string& name) { return IsUser(name); },
                 [this](const std::string& name) { return IsView(name); })
{
}

COra7Session::~COra7Session() { Logoff(); }

int COra7Session::Exec(const char* sql, std::string& detail)
{
    if (!COra7Dictionary::Run(m_db, sql, detail)) {
        return ErrorOf(m_db);
    }
    return 0;
}

int COra7Session::Logon(const std::string& path, const std::string& user, const std::string& password,
                        std::string& detail)
{
    // sodium_init gives 1 when the library already runs, so just a negative result is a failure.
    if (sodium_init() < 0) {
        detail = "the password library could not start";
        return ORA7_INTERNAL;
    }
    struct stat sb {};
    // Must be read before the open below, which may create the file.
    const bool exists = ::stat(path.c_str(), &sb) == 0;
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        detail = "cannot open the database " + path + ": " + sqlite3_errmsg(m_db);
        // SQLite can hand out a handle even when the open fails; it is closed after its message
        // was read.
        sqlite3_close(m_db);
        m_db = nullptr;
        return ORA7_LOGON_DENIED;
    }
    sqlite3_busy_timeout(m_db, 5000);
    sqlite3_extended_result_codes(m_db, 1);
    std::string err;
    COra7Dictionary::Run(m_db, "PRAGMA journal_mode=WAL; PRAGMA case_sensitive_like=ON;", err);
    std::string upper;
    for (char c : user) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (!exists) {
        char hash[crypto_pwhash_STRBYTES];
        // The first logon to a path creates the database and makes this user and password its
        // login. The hash text carries its own salt and cost settings, which the check below reads
        // back.
        if (crypto_pwhash_str(hash, password.c_str(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                              crypto_pwhash_MEMLIMIT_MIN) != 0 ||
            !COra7Dictionary::Create(m_db, "8.1", upper, hash, err)) {
            detail = "cannot create the database: " + err;
            Logoff();
            return ORA7_INTERNAL;
        }
    }
    std::string hash;
    // An empty name, an unknown user and a wrong password give the same answer with no detail.
    if (upper.empty() || !QueryOne(m_db, "SELECT PASSWORD FROM \"ORA$USERS\" WHERE USERNAME=?", upper, &hash) ||
        hash.empty() || crypto_pwhash_str_verify(hash.c_str(), password.c_str(), password.size()) != 0) {
        detail = "";
        Logoff();
        return ORA7_LOGON_DENIED;
    }
    m_user = upper;
    if (!AttachLive(path, err)) {
        detail = "cannot open the session file: " + err;
        Logoff();
        return ORA7_INTERNAL;
    }
    QueryOne(m_db, "SELECT VALUE FROM \"ORA$PROPS\" WHERE NAME=?", "PROFILE", &m_profile);
    const bool dba = QueryOne(m_db, "SELECT 1 FROM \"ORA$ROLE_PRIVS\" WHERE GRANTEE=? AND GRANTED_ROLE='DBA'", upper, nullptr);
    if (!COra7Functions::Register(m_db, &m_user) || !COra7Dictionary::InstallViews(m_db, m_profile, dba, err)) {
        detail = "cannot prepare the session: " + err;
        Logoff();
        return ORA7_INTERNAL;
    }
    // Join V$SESSION under a new SID.
    m_sid = NextId();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(m_db,
                       "INSERT INTO live.\"ORA$SESSION\"(SADDR,SID,\"SERIAL#\",AUDSID,\"USER#\",USERNAME,STATUS,SERVER,"
                       "SCHEMANAME,OSUSER,PROCESS,MACHINE,PROGRAM,TYPE,LOGON_TIME) "
                       "VALUES (printf('%08X',?1),?1,?2,?1,0,?3,'ACTIVE','DEDICATED',?3,'varnolt',?4,'localhost',"
                       "'varnolt','USER',ORA_SYSDATE())",
                       -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, m_sid);
    // A SID of 101 gives 707 % 1000 + 1 = 708.
    sqlite3_bind_int64(st, 2, (m_sid * 7) % 1000 + 1);
    sqlite3_bind_text(st, 3, m_user.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 4, static_cast<long>(::getpid()));
    sqlite3_step(st);
    sqlite3_finalize(st);
    return 0;
}

// The live logons and the id counter are kept in a file of their own beside the
// database, so that a logon never waits for another session's open transaction.
bool COra7Session::AttachLive(const std::string& path, std::string& error)
{
    m_live_path = path + "-live";
    // Quotes in the path are doubled so that it stays one SQL literal: a'b becomes 'a''b-live'.
    std::string quoted = "'";
    for (char c : m_live_path) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    quoted += "'";
    // WHERE 0 copies the columns without rows. The counter starts at 100 when its table is empty,
    // so the first NextId gives 101 and later logons go on counting.
    return COra7Dictionary::Run(m_db,
                                "ATTACH DATABASE " + quoted + " AS live; PRAGMA live.journal_mode=WAL;"
                                "CREATE TABLE IF NOT EXISTS live.\"ORA$SESSION\" AS SELECT * FROM main.\"ORA$SESSION\" WHERE 0;"
                                "CREATE TABLE IF NOT EXISTS live.\"ORA$IDS\"(VALUE INTEGER);"
                                "INSERT INTO live.\"ORA$IDS\" SELECT 100 WHERE NOT EXISTS (SELECT 1 FROM live.\"ORA$IDS\");",
                                error);
}

long COra7Session::NextId()
{
    std::string value;
    // Outside any transaction of the user, so two logons never share a number.
    sqlite3* db = nullptr;
    long id = 0;
    if (sqlite3_open_v2(m_live_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        // SQLite finishes the update before it returns the RETURNING row, so the single step in
        // QueryOne is enough. The text "1" is turned into a number by the addition. A failure
        // leaves the id at 0.
        if (QueryOne(db, "UPDATE \"ORA$IDS\" SET VALUE=VALUE+?1 RETURNING VALUE", "1", &value)) {
            id = std::atol(value.c_str());
        }
    }
    sqlite3_close(db);
    return id;
}

void COra7Session::Logoff()
{
    // Lets the destructor and the failure paths of Logon call this again after the connection is
    // gone.
    if (!m_db) {
        return;
    }
    std::string err;
    if (m_in_txn) {
        Commit(err);
    }
    if (m_sid) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "DELETE FROM live.\"ORA$SESSION\" WHERE SID=?", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, m_sid);
        sqlite3_step(st);
        sqlite3_finalize(st);
        m_sid = 0;
    }
    // Unlike sqlite3_close, this does not refuse while statements are still unfinalized; the
    // connection goes away with the last of them.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool COra7Session::IsUser(const std::string& name) const
{
    return m_db && QueryOne(m_db, "SELECT 1 FROM \"ORA$USERS\" WHERE USERNAME=?", name, nullptr);
}

bool COra7Session::IsView(const std::string& name) const
{
    // Both halves use ?1, so the one bound name serves the temporary and the main schema.
    return m_db && QueryOne(m_db,
                            "SELECT 1 FROM sqlite_temp_master WHERE type='view' AND name=?1 COLLATE NOCASE "
                            "UNION ALL SELECT 1 FROM sqlite_master WHERE type='view' AND name=?1 COLLATE NOCASE",
                            name, nullptr);
}

int COra7Session::BeginForDml(std::string& detail)
{
    if (m_autocommit || m_in_txn) {
        return 0;
    }
    const int rc = Exec("BEGIN", detail);
    m_in_txn = rc == 0;
    m_savepoints.assign(1, std::string()); // opened by a statement, not a savepoint
    return rc;
}

int COra7Session::Commit(std::string& detail)
{
    if (!m_in_txn) {
        return 0;
    }
    const int rc = Exec("COMMIT", detail);
    // A COMMIT can fail, for instance on a busy database, and leave the transaction open; the
    // state is then kept so that the commit can be tried again. Autocommit being back on shows
    // that SQLite has ended it.
    if (rc == 0 || sqlite3_get_autocommit(m_db)) {
        m_in_txn = false;
        m_savepoints.clear();
    }
    return rc;
}

int COra7Session::Rollback(std::string& detail)
{
    if (!m_in_txn) {
        return 0;
    }
    const int rc = Exec("ROLLBACK", detail);
    m_in_txn = false;
    m_savepoints.clear();
    return rc;
}

int COra7Session::Savepoint(const std::string& name, std::string& detail)
{
    if (!m_in_txn) {
        const int rc = Exec("BEGIN", detail);
        if (rc != 0) {
            return rc;
        }
        m_in_txn = true;
        // With the list empty the new name lands at index 0, which marks it as the savepoint that
        // opened the transaction.
        m_savepoints.clear();
    }
    const int rc = Exec(("SAVEPOINT \"" + name + "\"").c_str(), detail);
    if (rc == 0) {
        m_savepoints.push_back(name);
    }
    return rc;
}

int COra7Session::RollbackTo(const std::string& name, std::string& detail)
{
    if (!m_in_txn) {
        detail = "savepoint '" + name + "' never established";
        return 1086;
    }
    // Back to the savepoint that opened the transaction: nothing came before it,
    // so the transaction ends and holds no lock (the server holds none either).
    size_t at = m_savepoints.size();
    // The search runs backwards because a name may be set twice and the newest counts. SAVEPOINT A
    // as the first statement gives {A}, index 0, and ends the transaction; after an INSERT the
    // list is {"", A}, index 1, and ROLLBACK TO runs.
    for (size_t i = m_savepoints.size(); i-- > 0;) {
        if (m_savepoints[i] == name) {
            at = i;
            break;
        }
    }
    if (at == 0) {
        return Rollback(detail);
    }
    const int rc = Exec(("ROLLBACK TO \"" + name + "\"").c_str(), detail);
    if (rc == 0 && at < m_savepoints.size()) {
        // SQLite keeps the savepoint it rolled back to, so the name stays in the list and just the
        // later ones go.
        m_savepoints.resize(at + 1);
    }
    return rc == 0 ? 0 : 1086;
}

int COra7Session::Enter()
{
    // The exchange reads and clears the flag in one step, so one break refuses one call.
    if (m_break_pending.exchange(false)) {
        return ORA7_CANCELLED;
    }
    m_in_call = true;
    return 0;
}

void COra7Session::Leave() { m_in_call = false; }

void COra7Session::Break()
{
    {
        // The flag is set under the mutex so that Sleep cannot miss the notification between its
        // test and its wait.
        std::lock_guard lock(m_break_mutex);
        m_break_pending = true;
    }
    m_break_cv.notify_all();
    if (m_in_call && m_db) {
        sqlite3_interrupt(m_db);
    }
}

bool COra7Session::Sleep(int ms)
{
    std::unique_lock lock(m_break_mutex);
    // The predicate is tested before waiting, so a break already pending ends the sleep at once,
    // and spurious wake-ups do not shorten it.
    const bool broken = m_break_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_break_pending.load(); });
    if (broken) {
        m_break_pending = false;
    }
    return !broken;
}

bool COra7Session::TakeBreak() { return m_break_pending.exchange(false); }

void COra7Session::SetDetail(int code, const std::string& detail) { m_details[code] = detail; }

std::string COra7Session::Detail(int code) const
{
    auto it = m_details.find(code);
    return it == m_details.end() ? std::string() : it->second;
}
