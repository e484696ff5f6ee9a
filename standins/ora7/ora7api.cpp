// The C entry points: they check the data areas, apply scripted faults and
// delays, log each call, and hand over to the session and cursor objects.
#include "standins/ora7/ora7.h"
#include "standins/ora7/ora7control.h"
#include "standins/ora7/ora7cursor.h"
#include "standins/ora7/ora7dictionary.h"
#include "standins/ora7/ora7script.h"
#include "standins/ora7/ora7session.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Copies a caller's text argument: a negative length means NUL-terminated, otherwise exactly that
// many bytes are taken, so "SCOTT" with length 3 gives "SCO". A null pointer becomes the empty
// string.
std::string Arg(const char* text, int len)
{
    if (!text) {
        return "";
    }
    return len < 0 ? std::string(text) : std::string(text, static_cast<size_t>(len));
}

// Null comes back both for a null area and for one without a session or cursor, so callers need
// just one test.
COra7Session* SessionOf(Ora7Lda* lda) { return lda ? static_cast<COra7Session*>(lda->session) : nullptr; }
COra7Cursor* CursorOf(Ora7Cda* cda) { return cda ? static_cast<COra7Cursor*>(cda->cursor) : nullptr; }

// Returns the code it stores, so a caller can end with it in one statement. Text is handed to the
// session only for a nonzero code, where oerhms looks for it later.
int SetLda(Ora7Lda* lda, int code, const std::string& detail = "")
{
    if (lda) {
        lda->ret_code = static_cast<uint16_t>(code);
        if (code && SessionOf(lda)) {
            SessionOf(lda)->SetDetail(code, detail);
        }
    }
    return code;
}

// Needs a non-null area, which CursorCall has established by then. The detail goes to the session
// and not the cursor, because oerhms is given the logon area.
int SetCda(Ora7Cda* cda, const COra7Cursor::Result& r)
{
    COra7Cursor* c = CursorOf(cda);
    cda->ret_code = static_cast<uint16_t>(r.code);
    cda->parse_offset = static_cast<uint16_t>(r.code ? r.offset : 0);
    if (c) {
        cda->func_code = static_cast<uint16_t>(c->FunctionCode());
        cda->rows_done = c->RowsDone();
        if (r.code) {
            c->Session().SetDetail(r.code, r.detail);
        }
    }
    return r.code;
}

// A scripted fault for this call: waits its delay (a break ends it with 1013),
// then gives its code (0: no fault). Also logs the call.
int Scripted(const char* call, COra7Session* s, const std::string& sql, std::string& message)
{
    COra7Script& script = COra7Script::Instance();
    // Logged before the fault is looked up, so a call that the script fails still shows in the
    // log.
    script.Log(std::string(call) + (sql.empty() ? "" : " " + sql));
    COra7Script::Fault f;
    if (!script.TakeFault(call, sql, f)) {
        return 0;
    }
    // A wait cut short by a break wins over the fault's own code. Without a session the delay is
    // skipped.
    if (f.delayMs > 0 && s && !s->Sleep(f.delayMs)) {
        message = "user requested cancel of current operation";
        return ORA7_CANCELLED;
    }
    message = f.message;
    // A fault with code 0 is a pure delay: the callers see 0 and go on to the real work.
    return f.code;
}

// The calls of a cursor: break check, fault script, then `body`.
template <class F>
int CursorCall(Ora7Cda* cda, const char* call, const std::string& sql, F body)
{
    COra7Cursor* c = CursorOf(cda);
    if (!c) {
        if (cda) {
            cda->ret_code = 1001; // invalid cursor
        }
        return 1001;
    }
    COra7Session& s = c->Session();
    COra7Cursor::Result r;
    // A nonzero result from Enter ends the call without a Leave. Past this point the code must
    // reach Leave, so `body` returns its errors instead of leaving the call itself.
    r.code = s.Enter();
    if (r.code) {
        r.detail = "user requested cancel of current operation";
        COra7Script::Instance().Log(std::string(call) + " (broken)");
        return SetCda(cda, r);
    }
    std::string message;
    // oparse passes its new text, since the cursor still holds the previous statement. Calls that
    // pass "" are matched and logged with the text last parsed.
    r.code = Scripted(call, &s, sql.empty() ? c->Sql() : sql, message);
    if (r.code) {
        r.detail = message;
    } else {
        // Runs only when no fault was raised, so a scripted failure leaves the cursor as it was:
        // after a failed oparse the earlier statement is still there.
        r = body(*c);
    }
    s.Leave();
    return SetCda(cda, r);
}

// The counterpart of CursorCall for calls on a logon area. `body` gets the session and a text to
// fill in, which SetLda keeps if the code is nonzero.
template <class F>
int LogonCall(Ora7Lda* lda, const char* call, F body)
{
    COra7Session* s = SessionOf(lda);
    if (!s) {
        return SetLda(lda, ORA7_NO_LOGON);
    }
    int rc = s->Enter();
    if (rc) {
        return SetLda(lda, rc, "user requested cancel of current operation");
    }
    std::string message;
    rc = Scripted(call, s, "", message);
    std::string detail = message;
    if (!rc) {
        rc = body(*s, detail);
    }
    s->Leave();
    return SetLda(lda, rc, detail);
}

// Fallback texts for oerhms, used when the session holds no detail for the code. They lack the
// "ORA-" prefix and the newline, which oerhms adds.
const char* Message(int code)
{
    switch (code) {
    case 0: return "normal, successful completion";
    case ORA7_UNIQUE_VIOLATED: return "unique constraint violated";
    case 54: return "resource busy";
    case ORA7_INTERNAL: return "internal error";
    case ORA7_INVALID_SQL: return "invalid SQL statement";
    case 902: return "invalid datatype";
    case ORA7_INVALID_IDENTIFIER: return "invalid identifier";
    case 905: return "missing keyword";
    case ORA7_AMBIGUOUS_COLUMN: return "column ambiguously defined";
    case ORA7_NO_SUCH_TABLE: return "table or view does not exist";
    case 969: return "missing ON keyword";
    case ORA7_NOT_GROUP_BY: return "not a GROUP BY expression";
    case 1001: return "invalid cursor";
    case 1002: return "fetch out of sequence";
    case ORA7_NOT_IN_SELECT_LIST: return "variable not in select list";
    case ORA7_NOT_ALL_BOUND: return "not all variables bound";
    case ORA7_NO_LOGON: return "not logged on";
    case ORA7_CANCELLED: return "user requested cancel of current operation";
    case ORA7_LOGON_DENIED: return "invalid username/password; logon denied";
    case ORA7_ILLEGAL_BIND_NAME: return "illegal variable name/number";
    case 1086: return "savepoint never established";
    case ORA7_CANNOT_INSERT_NULL: return "cannot insert NULL";
    case ORA7_NO_DATA: return "no data found";
    case ORA7_NULL_NO_INDICATOR: return "fetched column value is NULL";
    case ORA7_TRUNCATED: return "fetched column value was truncated";
    case ORA7_ROWID_NOT_ALLOWED: return "cannot select ROWID from a view with DISTINCT, GROUP BY, etc.";
    case ORA7_ROWID_WITH_GROUP: return "cannot select ROWID from a view with DISTINCT, GROUP BY, etc.";
    case 1756: return "quoted string not properly terminated";
    case 1858: return "a non-numeric character was found where a numeric was expected";
    case 2290: return "check constraint violated";
    case 4043: return "object does not exist";
    case ORA7_VALUE_ERROR: return "PL/SQL: numeric or value error";
    case 6550: return "PL/SQL compilation error";
    default: return "error";
    }
}

} // namespace

extern "C" {

// Ties the session to the area only after Logon succeeds, so a failed logon leaves an area without
// one. On success the area owns the session until ologof.
int olog(Ora7Lda* lda, Ora7Hda* hda, const char* user, int userLen, const char* password, int passwordLen,
         const char* connect, int connectLen, unsigned mode)
{
    if (!lda) {
        return ORA7_NO_LOGON;
    }
    // The area is caller memory with unknown content; zeroing it makes SessionOf return null after
    // each failure below. An area still logged on must go through ologof first, because its
    // pointer is lost here.
    std::memset(lda, 0, sizeof *lda);
    const std::string u = Arg(user, userLen);
    const std::string path = Arg(connect, connectLen);
    std::string message;
    COra7Script::Instance().Log("olog " + u + "@" + path);
    COra7Script::Fault f;
    if (COra7Script::Instance().TakeFault("olog", "", f)) {
        // A scripted logon fault fails the logon even with code 0.
        lda->ret_code = static_cast<uint16_t>(f.code);
        return f.code ? f.code : -1;
    }
    auto* s = new COra7Session;
    std::string detail;
    // An empty connect text is denied without calling Logon.
    const int rc = path.empty() ? ORA7_LOGON_DENIED : s->Logon(path, u, Arg(password, passwordLen), detail);
    if (rc) {
        // The detail text is dropped along with the session, so oerhms has only the general text
        // for this code.
        delete s;
        lda->ret_code = static_cast<uint16_t>(rc);
        lda->session = nullptr;
        return rc;
    }
    lda->session = s;
    return 0;
}

// Cursors keep working through the session they were opened on, so their oclose belongs before
// this call.
int ologof(Ora7Lda* lda)
{
    COra7Session* s = SessionOf(lda);
    COra7Script::Instance().Log("ologof");
    if (!s) {
        return SetLda(lda, ORA7_NO_LOGON);
    }
    delete s;
    // With the pointer cleared, a second ologof reports ORA7_NO_LOGON instead of deleting the
    // session twice.
    lda->session = nullptr;
    lda->ret_code = 0;
    return 0;
}

// Does not use CursorCall, as there is no cursor yet, so neither a pending break nor a scripted
// fault is looked at here. The unnamed arguments are ignored.
int oopen(Ora7Cda* cda, Ora7Lda* lda, const char*, int, int, const char*, int)
{
    if (!cda) {
        return 1001;
    }
    std::memset(cda, 0, sizeof *cda);
    COra7Session* s = SessionOf(lda);
    COra7Script::Instance().Log("oopen");
    if (!s) {
        cda->ret_code = ORA7_NO_LOGON;
        return ORA7_NO_LOGON;
    }
    // The area owns the cursor until oclose. No SQLite statement exists before oparse.
    cda->cursor = new COra7Cursor(*s);
    return 0;
}

// Bypasses CursorCall, so a cursor can be closed while a break is pending. Deleting the cursor
// also finalizes its SQLite statement.
int oclose(Ora7Cda* cda)
{
    COra7Script::Instance().Log("oclose");
    if (!CursorOf(cda)) {
        return 1001;
    }
    delete CursorOf(cda);
    cda->cursor = nullptr;
    cda->ret_code = 0;
    return 0;
}

// The statement is parsed at once, whatever the unnamed arguments say, so syntax errors are
// reported here and not at oexec.
int oparse(Ora7Cda* cda, const char* sql, int32_t sqlLen, int, unsigned)
{
    const std::string text = Arg(sql, sqlLen);
    return CursorCall(cda, "oparse", text, [&](COra7Cursor& c) { return c.Parse(text); });
}

int oexec(Ora7Cda* cda)
{
    return CursorCall(cda, "oexec", "", [](COra7Cursor& c) { return c.Execute(); });
}

// Each output pointer may be null to skip that item. If the position is refused, none of them is
// written.
int odescr(Ora7Cda* cda, int pos, int32_t* dataSize, int16_t* type, char* name, int32_t* nameLen,
           int32_t* displaySize, int16_t* precision, int16_t* scale, int16_t* nullable)
{
    return CursorCall(cda, "odescr", "", [&](COra7Cursor& c) {
        COra7Cursor::Column col;
        COra7Cursor::Result r = c.Describe(pos, col);
        if (r.code) {
            return r;
        }
        if (dataSize) {
            *dataSize = col.size;
        }
        if (type) {
            *type = static_cast<int16_t>(col.type);
        }
        // `nameLen` holds the room on entry and the copied length on return; no NUL is added.
        // EMPLOYEE_ID with room for 8 gives EMPLOYEE and 8. A negative room counts as 0, since it
        // would turn into a huge size_t.
        if (name && nameLen) {
            const size_t n = std::min(col.name.size(), static_cast<size_t>(std::max(*nameLen, 0)));
            std::memcpy(name, col.name.data(), n);
            *nameLen = static_cast<int32_t>(n);
        }
        // Numbers get a fixed width of 40, because their size is that of the internal form (22)
        // and not a count of characters.
        if (displaySize) {
            *displaySize = col.type == ORA7_TYPE_NUMBER ? 40 : col.size;
        }
        if (precision) {
            *precision = static_cast<int16_t>(col.precision);
        }
        if (scale) {
            *scale = static_cast<int16_t>(col.scale);
        }
        if (nullable) {
            *nullable = col.nullable ? 1 : 0;
        }
        return r;
    });
}

// Only records where the column is to go. The buffers are written by each ofetch, so they must
// stay valid until the last one.
int odefin(Ora7Cda* cda, int pos, void* buffer, int bufferLen, int extType, int, int16_t* indicator, const char*,
           int, int, uint16_t* returnedLen, uint16_t* columnCode)
{
    return CursorCall(cda, "odefin", "", [&](COra7Cursor& c) {
        COra7Cursor::Define d{buffer, bufferLen, extType, indicator, returnedLen, columnCode};
        return c.SetDefine(pos, d);
    });
}

int ofetch(Ora7Cda* cda)
{
    return CursorCall(cda, "ofetch", "", [](COra7Cursor& c) { return c.Fetch(); });
}

// Only records the address. The value is read at oexec, so the caller may change it between
// executions but must keep the memory alive.
int obndrv(Ora7Cda* cda, const char* name, int nameLen, void* value, int valueLen, int extType, int,
           int16_t* indicator, const char*, int, int)
{
    const std::string n = Arg(name, nameLen);
    return CursorCall(cda, "obndrv", "", [&](COra7Cursor& c) {
        // A second log line naming the placeholder, after the one that CursorCall writes with the
        // statement. A call failed by the script gets only the first.
        COra7Script::Instance().Log("obndrv " + n);
        return c.SetBind(n, COra7Cursor::Bind{value, valueLen, extType, indicator});
    });
}

int oflng(Ora7Cda* cda, int pos, void* buffer, int32_t bufferLen, int, uint32_t* returnedLen, int32_t offset)
{
    return CursorCall(cda, "oflng", "", [&](COra7Cursor& c) {
        return c.ReadLong(pos, buffer, bufferLen, returnedLen, offset);
    });
}

int ocom(Ora7Lda* lda)
{
    return LogonCall(lda, "ocom", [](COra7Session& s, std::string& d) { return s.Commit(d); });
}

int orol(Ora7Lda* lda)
{
    return LogonCall(lda, "orol", [](COra7Session& s, std::string& d) { return s.Rollback(d); });
}

// Pending work is committed before the mode changes, and the code of that commit is what the
// caller gets.
int ocon(Ora7Lda* lda)
{
    return LogonCall(lda, "ocon", [](COra7Session& s, std::string& d) {
        const int rc = s.Commit(d);
        s.m_autocommit = true;
        return rc;
    });
}

int ocof(Ora7Lda* lda)
{
    return LogonCall(lda, "ocof", [](COra7Session& s, std::string&) {
        s.m_autocommit = false;
        return 0;
    });
}

// Goes straight to the session, because it has to reach a call that is already between Enter and
// Leave. The break shows up there as a failed Sleep or a cancelled step, or else at the next
// Enter.
int obreak(Ora7Lda* lda)
{
    COra7Script::Instance().Log("obreak");
    COra7Session* s = SessionOf(lda);
    if (!s) {
        return ORA7_NO_LOGON; // ret_code belongs to the call in progress
    }
    s->Break();
    return 0;
}

// Prefers the session's own detail for this code over the general text. Code 1002 without a detail
// gives "ORA-01002: fetch out of sequence" and a newline. The result is the length without the
// NUL.
int oerhms(Ora7Lda* lda, int16_t code, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) {
        return 0;
    }
    COra7Session* s = SessionOf(lda);
    const std::string detail = s ? s->Detail(code) : "";
    char head[32];
    std::snprintf(head, sizeof head, "ORA-%05d: ", static_cast<int>(code));
    std::string text = std::string(head) + (detail.empty() ? Message(code) : detail) + "\n";
    // Leaves one byte for the NUL: a buffer of 10 gets at most 9 characters, and the copy below
    // then writes 10 bytes.
    if (text.size() >= static_cast<size_t>(bufferSize)) {
        text.resize(static_cast<size_t>(bufferSize) - 1);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

int ora7ctl_create_database(const char* path, const char* profile, const char* user, const char* password)
{
    struct stat sb {};
    // A stat that succeeds means the path is taken. sodium_init gives 1 when it has already run,
    // so only a negative result is a failure.
    if (!path || !user || !password || ::stat(path, &sb) == 0 || sodium_init() < 0) {
        return -1;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path, &db) != SQLITE_OK) {
        // SQLite normally returns a handle even when the open fails, and it has to be closed too.
        sqlite3_close(db);
        return -1;
    }
    std::string err, upper;
    for (const char* p = user; *p; ++p) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    char hash[crypto_pwhash_STRBYTES];
    // The chain stops at the first failure. The hash must come before Create, which stores it; the
    // hash string carries its own salt and cost settings.
    const bool ok = COra7Dictionary::Run(db, "PRAGMA journal_mode=WAL", err) &&
                    crypto_pwhash_str(hash, password, std::strlen(password), crypto_pwhash_OPSLIMIT_MIN,
                                      crypto_pwhash_MEMLIMIT_MIN) == 0 &&
                    COra7Dictionary::Create(db, profile ? profile : "8.1", upper, hash, err);
    sqlite3_close(db);
    if (!ok) {
        std::fprintf(stderr, "ora7: cannot create %s: %s\n", path, err.c_str());
    }
    return ok ? 0 : -1;
}

int ora7ctl_add_user(const char* path, const char* user, const char* password, int dba)
{
    sqlite3* db = nullptr;
    // The open is tried last, so after an earlier failure `db` is still null and closing it does
    // nothing. Without the create flag, a missing file is an error.
    if (!path || !user || !password || sodium_init() < 0 ||
        sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    // Waits up to 5 seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    std::string upper;
    for (const char* p = user; *p; ++p) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    char hash[crypto_pwhash_STRBYTES];
    bool ok = crypto_pwhash_str(hash, password, std::strlen(password), crypto_pwhash_OPSLIMIT_MIN,
                                crypto_pwhash_MEMLIMIT_MIN) == 0;
    // The statements share one numbering: ?1 the user, ?2 the hash, ?3 the DBA flag. The last one
    // inserts a row when ?3 is 1 and none when it is 0.
    const char* sqls[] = {
        "INSERT INTO \"ORA$USERS\"(USERNAME,USER_ID,PASSWORD,DEFAULT_TABLESPACE,TEMPORARY_TABLESPACE,CREATED,PROFILE,"
        "ACCOUNT_STATUS,INITIAL_RSRC_CONSUMER_GROUP) VALUES (?1,(SELECT MAX(USER_ID)+1 FROM \"ORA$USERS\"),?2,'USERS',"
        "'TEMP',datetime('now','localtime'),'DEFAULT','OPEN','DEFAULT_CONSUMER_GROUP')",
        "INSERT INTO \"ORA$ROLE_PRIVS\" VALUES (?1,'CONNECT','NO','YES')",
        "INSERT INTO \"ORA$ROLE_PRIVS\" SELECT ?1,'DBA','NO','YES' WHERE ?3",
    };
    for (const char* sql : sqls) {
        sqlite3_stmt* st = nullptr;
        // After a failure the remaining passes prepare nothing, and finalizing their null
        // statement has no effect. Binding a number that a statement lacks just returns an error,
        // which is ignored.
        ok = ok && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_text(st, 1, upper.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, hash, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 3, dba ? 1 : 0);
            ok = sqlite3_step(st) == SQLITE_DONE;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return ok ? 0 : -1;
}

// Null texts are stored as "", because a std::string cannot be built from a null pointer.
void ora7ctl_add_fault(const char* call, const char* pattern, int nth, int code, const char* message, int delayMs)
{
    COra7Script::Instance().AddFault(COra7Script::Fault{call ? call : "", pattern ? pattern : "", nth, code,
                                                        message ? message : "", delayMs});
}

void ora7ctl_add_compile_error(const char* name, const char* type, int line, int position, const char* text)
{
    COra7Script::Instance().AddCompileError(
        COra7Script::CompileError{name ? name : "", type ? type : "", line, position, text ? text : ""});
}

int ora7ctl_call_log(char* buffer, int size)
{
    // Works on a copy, so the bytes and the length belong to the same state of the log. A null
    // buffer can be used to ask for the length alone.
    const std::string log = COra7Script::Instance().LogText();
    if (buffer && size > 0) {
        const size_t n = std::min(log.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, log.data(), n);
        buffer[n] = 0;
    }
    return static_cast<int>(log.size());
}

void ora7ctl_clear_log(void) { COra7Script::Instance().ClearLog(); }

void ora7ctl_reset(void) { COra7Script::Instance().Reset(); }

} // extern "C"
