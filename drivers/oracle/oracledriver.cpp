/*
 * Runs SQL against an Oracle server through one main cursor, m_cursor, and writes grid edits back
 * through a second one, m_write_cursor, so that a write does not disturb a half-read result. After
 * Connect the caller sets a text with SetSQL and calls Execute, which parses, describes, binds,
 * executes and fetches the first row; GetValue and FetchNext then step through the rows until
 * IsEOF. A SELECT from one plain table is parsed again with a hidden ROWID column, and the ROWID
 * kept per row in m_rowids is what makes UpdateRow and DeleteRow possible. Values for writes are
 * collected in m_write_binds as numbered placeholders and bound just before the write executes.
 * CancelQuery works beside a running operation through m_cancel_requested and m_in_call.
 */
#include "drivers/oracle/oracledriver.h"

#include "drivers/bindprompt.h"
#include "drivers/consolesink.h"
#include "util/objkinds.h"
#include "platform/sjistext.h"
#include "platform/uicall.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Codes of the call interface the driver acts on.
constexpr int kCancelled = 1013;
// On a fetch this is the normal end of the rows, so FetchNext turns it into m_eof and not into an
// error.
constexpr int kNoData = 1403;
// A fetch that ends with this code has still delivered its row, with a NULL in it; loops that read
// with their own defines go on after it.
constexpr int kNullValue = 1405;
// DescribeAndDefine asks for column 1, 2, 3 and so on without knowing the count, and takes this
// code as the end of the select list.
constexpr int kNotInSelectList = 1007;

// Oracle data types and program-variable types.
constexpr int kTypeNumber = 2;
constexpr int kTypeLong = 8;
constexpr int kTypeRowid = 11;
constexpr int kTypeDate = 12;
constexpr int kTypeLongRaw = 24;
constexpr int kExtString = 5;
constexpr int kExtInteger = 3;
// Columns with this type code or a higher one get no buffer and no define. GetValue gives an empty
// text for them, and the grid does not write them.
constexpr int kFirstUndefinedType = 105;

// SQL function codes.
constexpr int kFcSelect = 4;
constexpr int kFcInsert = 3;
constexpr int kFcUpdate = 5;
constexpr int kFcDelete = 9;
constexpr int kFcCreateTrigger = 59;
constexpr int kFcAlterTrigger = 60;

// The 255th name is still accepted; the next one (index 255) makes PromptBindVariables fail before
// it is asked for.
constexpr int kMaxBindNames = 255;
// Compared with m_column_count, which includes the hidden ROWID: 254 visible columns are the
// widest result that stays editable. CheckPrimaryKey uses the same limit for its list of key
// columns.
constexpr int kMaxEditableColumns = 255;
// Bytes asked for in one oflng call when GetValue reads a LONG or LONG RAW.
constexpr size_t kLongPiece = 1024;
// A DBMS_OUTPUT line holds up to 32,767 bytes.
constexpr int kOutputLineSize = 32768;

const char* const kLoadError =
    "「libvarnolt_ora7.so」ﾛｰﾄﾞ時にｴﾗｰが発生しました。Oracleｸﾗｲｱﾝﾄ環境がｲﾝｽﾄｰﾙされていない可能性があります。";
const char* const kBadBindName = "\r\nホスト/バインド変数名が無効です。\r\n";
const char* const kTooManyBinds = "\r\nバインド変数の個数が多すぎる為、SQL文を実行することが出来ません。\r\n";
const char* const kBadDate = "\r\n入力された日付を解析することが出来ませんでした。\r\n\r\n";
const char* const kNoUpdatable = "更新可能なフィールドがない為、更新処理は行われません。";
const char* const kNoInsertable = "新規挿入可能なフィールドがない為、更新処理は行われません。";
const char* const kTooManyKeys =
    "テーブルのカラム数が多すぎる為、プライマリキーのチェックを行う事が出来ませんでした。";
const char* const kNoRowKey = "行を特定するROWIDもプライマリキーも無い為、更新処理は行われません。\r\n";
// BeginRowWrite sets this savepoint and EndRowWrite rolls back to it, so both have to use the same
// name.
const char* const kRowSavepoint = "VARNOLT_ROW_WRITE";
constexpr int kKeyColumnSize = 4000;
const char* const kOutputError = "\r\nDBMS_OUTPUTのバッファ内容を取得中にエラーが発生しました。\r\n";
const char* const kCompileWarning =
    "警告: ストアドオブジェクトが作成されましたが、\r\nコンパイルエラーが発生しています。\r\n\r\n";
const char* const kCode0Help =
    "ｴﾗｰｺｰﾄﾞが0のｴﾗｰが発生しました。\nこのｴﾗｰはｼｽﾃﾑに複数のOracle環境が混在している場合に発生します。又、ｸﾘｰﾝｲﾝｽﾄｰﾙが\n"
    "行われている場合も一部の環境でこのｴﾗｰが発生します。このｴﾗｰの対処方法は次の通りです。\n① ｼｽﾃﾑﾊﾟｽの順序の変更\n"
    "ｼｽﾃﾑﾊﾟｽに複数のOracleﾊﾟｽが設定されている場合は、最新のOracleﾊﾟｽが先頭にくるように\n"
    "ｼｽﾃﾑﾊﾟｽを変更して下さい。※ｼｽﾃﾑﾊﾟｽの変更後はQELを再起動して下さい。\n② ﾚｼﾞｽﾄﾘ値の変更\n"
    "ｼｽﾃﾑﾊﾟｽの変更でｴﾗｰが回避されない場合はﾚｼﾞｽﾄﾘの値を変更します。\n"
    "「HKEY_LOCAL_MACHINE\\Software\\ORACLE\\」以下に「ORAOCI」文字列を次の値で作成して下さい。\n"
    "Oracle8iの場合\tORACLIENT8.DLL\t/\tOracle7.3の場合\tORA73.DLL\n"
    "Oracle8.0.5の場合\tORA805.DLL\t/\tOracle7.2の場合\tORA72.DLL\n"
    "Oracle8.0.4の場合\tORA804.DLL\t/\tOracle7.1の場合\tORANT71.DLL\n"
    "Oracle8.0.3の場合\tORA803.DLL\t/\tOracle7.0の場合\tORA70.DLL\n③ 古いﾊﾞｰｼﾞｮﾝの「ociw32.dll」の削除\n"
    "ﾚｼﾞｽﾄﾘの変更でもｴﾗｰが回避されない場合、Windowsのｼｽﾃﾑﾃﾞｨﾚｸﾄﾘなどに、古いﾊﾞｰｼﾞｮﾝの\n"
    "「ociw32.dll」というDLLが格納されている可能性があります。\nこの場合、このDLLの名前を変更するか、削除して下さい。\n"
    "④ ﾚｼﾞｽﾄﾘのORACLE_HOMEの値を変更\n古いﾊﾞｰｼﾞｮﾝの「ociw32.dll」の削除でもｴﾗｰが回避されない場合、ﾚｼﾞｽﾄﾘの\n"
    "「HKEY_LOCAL_MACHINE\\Software\\ORACLE\\ORACLE_HOME」の値を適切な値に設定する\n"
    "必要があります。「HKEY_LOCAL_MACHINE\\Software\\ORACLE」以下のORACLE_HOMEの値を\n"
    "「C:\\Oracle\\Ora81」など最新のOracleのﾎｰﾑﾃﾞｨﾚｸﾄﾘのPATHに\n変更して下さい。";

std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

// Raises ASCII letters only, and steps by whole characters because the second byte of a Shift-JIS
// character can have the value of a lower-case letter. The length never changes, so an offset
// found in the result is also valid in the input; ReadSingleTable depends on that.
std::string Upper(std::string s)
{
    for (size_t i = 0; i < s.size(); i += platform::CharLength(s, i)) {
        if (s[i] >= 'a' && s[i] <= 'z')
            s[i] = static_cast<char>(s[i] - 'a' + 'A');
    }
    return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Byte offset `p` of `sql` counted in the editor's text, whose line breaks are CRLF:
// each bare line feed before it counts twice.
int EditorOffset(const std::string& sql, size_t p)
{
    int lf = 0;
    // For "a\nb" and p = 2 the one bare line feed is counted and the result is 3. A line feed that
    // already follows a carriage return adds nothing.
    for (size_t i = 0; i < p && i < sql.size(); ++i)
        lf += sql[i] == '\n' && (i == 0 || sql[i - 1] != '\r');
    return static_cast<int>(p) + lf;
}

// Reads a date and time as the user types it: year, month, day in that order
// with "/" or "-" between them (a two-digit year is 19xx from 50, else 20xx),
// optionally a time "h:m[:s]" after a blank. The 7-byte internal form.
bool ParseDateTime(const std::string& text, unsigned char out[7])
{
    // The time parts stay zero when the text holds only a date, which gives midnight.
    int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0;
    char s1 = 0, s2 = 0;
    int used = 0;
    // The %n is not counted in the return value, so five is a full match; it leaves in `used`
    // where the date ended. Both separators must be the same: "2024/3/5" passes and "2024/3-5"
    // does not.
    if (std::sscanf(text.c_str(), " %d%c%d%c%d%n", &y, &s1, &m, &s2, &d, &used) < 5 || s1 != s2 ||
        (s1 != '/' && s1 != '-'))
        return false;
    const char* rest = text.c_str() + used;
    while (*rest == ' ')
        ++rest;
    if (*rest) {
        // Hour and minute are required once anything follows the date; without seconds, ss keeps
        // its zero.
        int n = std::sscanf(rest, "%d:%d:%d", &hh, &mi, &ss);
        if (n < 2)
            return false;
    }
    // 49 becomes 2049 and 50 becomes 1950. This has to come before the leap year test, which needs
    // the full year.
    if (y < 100)
        y += y < 50 ? 2000 : 1900;
    // February has 29 days here, so that the range test lets a leap day through; the next test
    // then refuses it outside leap years. 1900-02-29 fails and 2000-02-29 passes.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > days[m - 1] || hh < 0 || hh > 23 || mi < 0 || mi > 59 || ss < 0 || ss > 59)
        return false;
    if (m == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return false;
    // Century and year are stored plus 100, and hour, minute and second plus 1. "99-12-31 8:05"
    // becomes 1999 and gives the bytes 119, 199, 12, 31, 9, 6, 1. GetValue takes the same offsets
    // off again.
    out[0] = static_cast<unsigned char>(y / 100 + 100);
    out[1] = static_cast<unsigned char>(y % 100 + 100);
    out[2] = static_cast<unsigned char>(m);
    out[3] = static_cast<unsigned char>(d);
    out[4] = static_cast<unsigned char>(hh + 1);
    out[5] = static_cast<unsigned char>(mi + 1);
    out[6] = static_cast<unsigned char>(ss + 1);
    return true;
}

} // namespace

COracleDriver::COracleDriver()
{
    // The cache starts with a null row, as m_rowids starts with an unused entry 0, because result
    // rows are counted from 1.
    ResetState();
    AddNullCacheRow();
}

COracleDriver::~COracleDriver()
{
    // Disconnect also rolls back what was not committed, so destroying a connected driver drops
    // pending work.
    if (m_connected)
        Disconnect();
    ClearRowCache();
}

// ---- library and logon ---------------------------------------------------------

bool COracleDriver::LoadClientLibrary()
{
    // The message is set before the attempt, so it is already in place when the load fails, and it
    // is removed on success.
    m_error_text = kLoadError;
    if (!m_ora.Load())
        return false;
    m_error_text.clear();
    return true;
}

bool COracleDriver::IsClientLibraryLoaded() { return m_ora.IsLoaded(); }
void COracleDriver::GetLoginUser(std::string& out) { out = m_logon_user; }
void COracleDriver::GetServerName(std::string& out) { out = m_connect_string; }
void COracleDriver::SetDbmsOutput(bool on) { m_dbms_output = on; }
void COracleDriver::SetAutoCommit(bool on) { m_autocommit = on; }

// Takes the error from the logon area, for calls that work on the session and not on a cursor
// (logon, commit, rollback, autocommit). The result is the DBRES code, so a caller can return it
// directly; a break by the user is told apart from a real error here.
int COracleDriver::LogonFailed()
{
    m_error_code = m_lda.rc;
    std::vector<char> buf(2048);
    m_ora.oerhms(&m_lda, static_cast<int16_t>(m_error_code), buf.data(), static_cast<int>(buf.size()));
    m_error_text = buf.data();
    m_error_offset = 0;
    return m_error_code == kCancelled ? DBRES_CANCELLED : DBRES_ERROR;
}

// Takes the code from the cursor that failed, but the message text is fetched through the logon
// area. Call it directly after the failing call, since the next call on the same cursor puts its
// own code into rc.
int COracleDriver::CursorFailed(COraDataArea& area)
{
    m_error_code = area.rc;
    std::vector<char> buf(2048);
    m_ora.oerhms(&m_lda, static_cast<int16_t>(m_error_code), buf.data(), static_cast<int>(buf.size()));
    m_error_text = buf.data();
    // The parse-error offset counted in the editor's text, whose line breaks are CRLF.
    const int p = area.peo;
    m_error_offset = p;
    // Only the main cursor is meant to run the text in m_sql. For the write cursor, or with an
    // offset outside the text, the raw value is kept.
    if (&area == &m_cursor && !m_sql.empty() && p > 0 && static_cast<size_t>(p) <= m_sql.size()) {
        m_error_offset = EditorOffset(m_sql, static_cast<size_t>(p));
    }
    return m_error_code == kCancelled ? DBRES_CANCELLED : DBRES_ERROR;
}

// Builds the session in steps: library, logon, cursor, autocommit mode, version banner, output
// switch. Each failing step undoes the ones before it, so false means that no session is left
// open.
bool COracleDriver::Connect(const char* user, const char* password, const char* server)
{
    if (!m_ora.IsLoaded() && !LoadClientLibrary())
        return false;
    // Disconnect goes through ResetState, so a reconnect starts with autocommit off and server
    // output on, whatever was set during the old session.
    if (m_connected)
        Disconnect();
    // Taken only after Disconnect, because that calls CancelQuery, which waits until the driver is
    // no longer busy.
    CBusyHold hold(*this);
    m_lda = COraDataArea{};
    m_hda = COraHostArea{};
    m_cursor = COraDataArea{};
    const std::string u = TextOrEmpty(user), pw = TextOrEmpty(password), cs = TextOrEmpty(server);
    if (m_ora.olog(&m_lda, &m_hda, u.c_str(), -1, pw.c_str(), -1, cs.c_str(), -1, 0) != 0) {
        LogonFailed();
        // A failure with code 0 has no usable message of its own, so the help text about mixed
        // client installations takes its place.
        if (m_error_code == 0)
            m_error_text = kCode0Help;
        return false;
    }
    // No cursor exists yet when this fails, so only the logon is undone; later failures go through
    // `fail`, which closes the cursor as well.
    if (m_ora.oopen(&m_cursor, &m_lda, nullptr, -1, -1, nullptr, -1) != 0) {
        CursorFailed(m_cursor);
        m_ora.ologof(&m_lda);
        return false;
    }
    m_cursor_open = true;
    // Does not touch m_connected. Once that flag is set, a failing step has to clear it before
    // calling this.
    auto fail = [&] {
        m_ora.oclose(&m_cursor);
        m_cursor_open = false;
        m_ora.ologof(&m_lda);
        return false;
    };
    if ((m_autocommit ? m_ora.ocon(&m_lda) : m_ora.ocof(&m_lda)) != 0) {
        LogonFailed();
        return fail();
    }
    m_connected = true; // the banner and the output switch run as statements
    if (!ReadVersionBanner()) {
        m_connected = false;
        return fail();
    }
    if (m_dbms_output) {
        // Runs through Execute like any other statement, and so after m_connected is set. The
        // output has to be enabled in the session before GET_LINE can return anything.
        SetSQL("BEGIN sys.dbms_output.enable(10000000); END;");
        if (Execute() != DBRES_OK) {
            m_connected = false;
            return fail();
        }
    }
    // Recorded only when every step has worked. Until then the user and connect string read as
    // empty.
    m_logon_user = u;
    m_connect_string = cs;
    return true;
}

// Sorts the lines of V$VERSION into five slots by keyword. The first keyword that matches takes
// the line, so one that names Oracle goes to slot 0 even if it also holds a later keyword. Only
// slots 0 and 1 make up the version text that GetServerVersion returns.
bool COracleDriver::ReadVersionBanner()
{
    const char* const start[] = {"Oracle version ???", "PL/SQL version ???", "CORE version ???",
                                 "TNS version ???", "NLSRTL version ???"};
    const char* const keys[] = {"ORACLE", "PL/SQL", "CORE", "TNS", "NLSRTL"};
    // A component the server does not list keeps its question marks.
    for (int i = 0; i < 5; ++i)
        m_banner[i] = start[i];
    SetSQL("SELECT BANNER FROM V$VERSION");
    if (Execute() != DBRES_OK)
        return false;
    while (!IsEOF()) {
        std::string line;
        GetValue(0, line);
        const std::string upper = Upper(line);
        for (int i = 0; i < 5; ++i) {
            if (upper.find(keys[i]) != std::string::npos) {
                m_banner[i] = line;
                break;
            }
        }
        // At the end of the rows FetchNext also returns DBRES_OK and only sets m_eof, so this test
        // catches real failures and the loop ends through IsEOF.
        if (FetchNext() != DBRES_OK)
            return false;
    }
    m_version_banner = m_banner[0] + "\r\n" + m_banner[1];
    return true;
}

bool COracleDriver::Disconnect()
{
    // Breaks a running statement and waits for it before the cursors are closed under it. It also
    // comes before the hold, because it waits for the driver to be idle.
    CancelQuery();
    CBusyHold hold(*this);
    if (m_connected) {
        // A failing rollback does not stop the logoff. The error it stores is cleared by
        // ResetState a few lines further down.
        if (m_ora.orol(&m_lda) != 0)
            LogonFailed();
        if (m_cursor_open)
            m_ora.oclose(&m_cursor);
        if (m_write_cursor_open)
            m_ora.oclose(&m_write_cursor);
        m_ora.ologof(&m_lda);
    }
    m_cursor_open = false;
    m_write_cursor_open = false;
    // Follows the closing of the cursors and the logoff, because it clears m_connected, which
    // decides whether they are done at all.
    ResetState();
    m_catalog.Reset();
    ClearRowCache();
    AddNullCacheRow();
    return true;
}

// Puts the driver back to how the constructor leaves it. That includes the user's switches and the
// console: after a disconnect autocommit is off, server output is on, and SetConsoleWindow has to
// be called again.
void COracleDriver::ResetState()
{
    FreeResult();
    m_dbms_output = true;
    m_user_session = true;
    m_autocommit = false;
    m_connected = false;
    m_eof = true;
    m_editable = false;
    m_cancel_requested = false;
    m_rowid_added = false;
    m_in_call = false;
    m_has_primary_key = m_key_columns_in_result = false;
    m_write_back.Reset();
    m_write_binds.clear();
    m_error_code = m_error_offset = 0;
    m_console = nullptr;
    m_bind_values.clear();
    for (std::string* s : {&m_sql, &m_error_text, &m_version_banner, &m_logon_user, &m_connect_string, &m_table_name,
                         &m_table_owner, &m_table_bare})
        s->clear();
    m_stmt_kind = STMTKIND_OTHER;
}

// Entry 0 of m_rowids stays as an empty placeholder, so a row number can be used directly as an
// index.
void COracleDriver::FreeResult()
{
    m_columns.clear();
    m_rowids.assign(1, std::string());
    m_row_index = 0;
    m_column_count = 0;
}

// ---- statements ------------------------------------------------------------------

void COracleDriver::SetSQL(const char* sql) { m_sql = TextOrEmpty(sql); }
void COracleDriver::GetSQL(std::string& out) { out = m_sql; }

// Execute reads m_cursor.ft right after this to choose its path, and binds and defines apply to
// the statement parsed last. A new parse therefore has to be followed by new defines and binds.
bool COracleDriver::Parse(const std::string& sql)
{
    TraceSQL(sql.c_str());
    if (m_ora.oparse(&m_cursor, sql.c_str(), -1, 0, 2) != 0) {
        CursorFailed(m_cursor);
        return false;
    }
    return true;
}

// Marks the time in which a library call can be broken. The lock guards only the flag and is
// released during the call itself; if it were held, CancelQuery would wait at the lock until the
// call had ended and its break would come too late.
int COracleDriver::InCall(int (*call)(COraDataArea*), COraDataArea& area)
{
    {
        std::lock_guard<std::mutex> lock(m_call_lock);
        m_in_call = true;
    }
    const int rc = call(&area);
    {
        std::lock_guard<std::mutex> lock(m_call_lock);
        m_in_call = false;
    }
    return rc;
}

// Executes and fetches are the calls that run under the flag. A cancel during a parse or describe
// is noticed at the next test of m_cancel_requested in Execute.
int COracleDriver::ExecCall(COraDataArea& area) { return InCall(m_ora.oexec, area); }
int COracleDriver::FetchCall() { return InCall(m_ora.ofetch, m_cursor); }

// Runs m_sql and leaves a SELECT standing on its first row, so GetValue works at once and an empty
// result shows as IsEOF. The cancel flag is tested again after each step, because obreak has no
// effect between two library calls.
int COracleDriver::Execute()
{
    CBusyHold hold(*this);
    auto cancelled = [this] { return m_cancel_requested.load(); };
    if (!m_connected) {
        m_error_text = "not connected";
        return DBRES_ERROR;
    }
    m_error_offset = 0;
    // The edit state of the previous result goes before the parse, so a statement that fails
    // leaves nothing editable behind.
    m_rowid_added = false;
    m_editable = false;
    m_write_back.Reset();
    FreeResult();
    if (!Parse(m_sql))
        return m_error_code == kCancelled ? DBRES_CANCELLED : DBRES_ERROR;
    if (cancelled())
        return DBRES_CANCELLED;
    const int fc = m_cursor.ft;
    // DDL, PL/SQL blocks and whatever else is not one of the four listed codes count as
    // STMTKIND_OTHER.
    m_stmt_kind = fc == kFcSelect ? STMTKIND_ROWS
                  : (fc == kFcInsert || fc == kFcUpdate || fc == kFcDelete) ? STMTKIND_DML
                                                                              : STMTKIND_OTHER;
    // PrepareSelect may parse the statement again, and a parse drops earlier binds, so it has to
    // come before the bind variables.
    if (m_stmt_kind == STMTKIND_ROWS) {
        const int rc = PrepareSelect();
        if (rc != DBRES_OK)
            return rc;
        if (cancelled())
            return DBRES_CANCELLED;
    }
    int rc = PromptBindVariables();
    if (rc != DBRES_OK)
        return rc;
    if (cancelled())
        return DBRES_CANCELLED;
    if (ExecCall(m_cursor) != 0)
        return CursorFailed(m_cursor);
    if (cancelled())
        return DBRES_CANCELLED;
    if (fc == kFcSelect) {
        m_rowids.assign(1, std::string());
        m_row_index = 0;
        ClearRowCache();
        AddNullCacheRow();
        // FetchNext only ever sets m_eof to true, so it has to be false before the first fetch.
        m_eof = false;
        rc = FetchNext();
        if (rc != DBRES_OK)
            return rc;
        // The cache is emptied again after the first fetch; the caller fills it row by row with
        // CacheRow.
        ClearRowCache();
        AddNullCacheRow();
        if (m_column_count > kMaxEditableColumns)
            m_editable = false;
    }
    // Reached only when the statement itself has worked. Of the failures in there, only a cancel
    // comes back as a result other than DBRES_OK.
    rc = CopyDbmsOutput();
    if (rc != DBRES_OK)
        return rc;
    ReportCompileErrors();
    return DBRES_OK;
}

// Describes the select list, extends it by the hidden ROWID where the statement
// is read from one table, and defines the output buffers.
int COracleDriver::PrepareSelect()
{
    std::string described = "SELECT ";
    const int rc = DescribeAndDefine();
    if (rc != DBRES_OK)
        return rc;
    for (const COracleColumnDesc& c : m_columns)
        described += c.name + ",";
    std::string table, owner, bare;
    // Points into the buffer of m_sql, so m_sql must not change until head and tail have been cut
    // from it.
    const char* from = m_util.FindKeyword(m_sql.c_str(), "FROM");
    const bool distinct = m_util.FindKeyword(m_sql.c_str(), "DISTINCT") != nullptr;
    // With DISTINCT an added ROWID would make each row different and change the result. With
    // several tables or a sub-query one ROWID would not name the row to write.
    if (from && !distinct && ReadSingleTable(m_sql.c_str(), table) && SplitTableName(table, owner, bare)) {
        const std::string head(m_sql.c_str(), from);
        std::string compact;
        // Blanks are dropped so that the star form is recognised in any layout: "select  *"
        // followed by a line break compares as "SELECT*".
        for (char c : head) {
            if (!IsBlank(c))
                compact += c;
        }
        std::string tail = from;
        while (!tail.empty() && (IsBlank(tail.back()) || tail.back() == ';'))
            tail.pop_back();
        // A bare star cannot stand beside another item, so it is replaced by the described names:
        // "SELECT * FROM emp" becomes "SELECT EMPNO,ENAME,ROWID InternalRowid FROM emp". Any other
        // list keeps its text and gets ",ROWID InternalRowid" before FROM.
        const std::string extended = Upper(compact) == "SELECT*" ? described + "ROWID InternalRowid " + tail
                                                                  : head + ",ROWID InternalRowid " + tail;
        // The server refuses the extended form where no ROWID can be had, for example with GROUP
        // BY. That is no error for the user: the code falls through to the read-only form below.
        if (Parse(extended)) {
            const size_t visible = m_columns.size();
            m_columns.clear();
            // Clearing m_columns made this call describe afresh. Exactly one more column than
            // before confirms that the hidden one was added, as the last.
            if (DescribeAndDefine() == DBRES_OK && m_columns.size() == visible + 1) {
                m_columns.back().data_size = 50;
                m_columns.back().value.assign(52, 0);
                m_rowid_added = true;
                m_editable = true;
                m_table_name = table;
                m_table_owner = owner;
                m_table_bare = bare;
                SetWriteTarget(visible);
                // m_columns is filled now, so this call describes nothing and only defines again,
                // with the ROWID buffer as it was just sized.
                return DescribeAndDefine() == DBRES_OK ? DBRES_OK : DBRES_ERROR;
            }
            return DBRES_ERROR;
        }
    }
    // Read-only: the statement as written.
    m_columns.clear();
    // Removes the traces of a refused extended form, whose message and offset would refer to a
    // text the user never wrote.
    m_error_code = 0;
    m_error_text.clear();
    m_error_offset = 0;
    // The cursor may hold the extended statement or a failed parse, so the original has to be
    // parsed again before it can be described.
    if (!Parse(m_sql))
        return m_error_code == kCancelled ? DBRES_CANCELLED : DBRES_ERROR;
    m_editable = false;
    return DescribeAndDefine();
}

// Describes only when m_columns is empty, but defines on each call. The library is given the
// addresses of the value buffer, indicator and lengths inside each element, so m_columns must not
// grow, move or be copied between this call and the last fetch.
int COracleDriver::DescribeAndDefine()
{
    if (m_columns.empty()) {
        for (int pos = 1;; ++pos) {
            COracleColumnDesc c;
            std::vector<char> name(1024);
            int32_t nameLen = 1024;
            if (m_ora.odescr(&m_cursor, pos, &c.data_size, &c.type, name.data(), &nameLen, &c.display_size,
                             &c.precision, &c.scale, &c.nullable) != 0) {
                if (m_cursor.rc == kNotInSelectList)
                    break;
                return CursorFailed(m_cursor);
            }
            c.name.assign(name.data(), static_cast<size_t>(std::max(nameLen, 0)));
            // These types are fetched in another form than the one they are stored in, so the
            // described size says nothing about the room they need. A NUMBER, for instance,
            // arrives as text in up to 255 bytes.
            if (c.type == kTypeNumber)
                c.data_size = 255;
            else if (c.type == kTypeRowid)
                c.data_size = 50;
            else if (c.type == kTypeDate)
                c.data_size = 24;
            c.updatable = c.type < kFirstUndefinedType;
            m_columns.push_back(std::move(c));
        }
    }
    m_column_count = static_cast<int>(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i) {
        COracleColumnDesc& c = m_columns[i];
        if (c.type >= kFirstUndefinedType)
            continue;
        // The buffer is one byte longer than the length given to odefin, and that byte stays zero.
        // A column described with 10 bytes gets 12, of which 11 are offered to the library, so
        // GetValue can read the value as a terminated string.
        c.value.assign(static_cast<size_t>(std::max(c.data_size, 0)) + 2, 0);
        // LONG, LONG RAW and DATE keep their own form because GetValue treats them apart; for the
        // rest the library converts to a terminated string.
        const int ext = c.type == kTypeLong ? kTypeLong : c.type == kTypeLongRaw ? kTypeLongRaw
                        : c.type == kTypeDate ? kTypeDate : kExtString;
        if (m_ora.odefin(&m_cursor, static_cast<int>(i + 1), c.value.data(), c.data_size + 1, ext, -1, &c.indicator,
                         nullptr, -1, -1, &c.returned_length, &c.return_code) != 0)
            return CursorFailed(m_cursor);
    }
    return DBRES_OK;
}

// Collects the names after colons, in upper case and each once, in the order they first appear;
// `colons` runs parallel to `names`. The result is false only when nothing but blanks follows a
// colon, and badColon then holds its position.
bool COracleDriver::FindBindNames(const std::string& sql, bool isTrigger, std::vector<std::string>& names,
                                  std::vector<size_t>& colons, size_t& badColon)
{
    CUtility util;
    std::string text;
    util.StripComments(sql, text);
    for (size_t i = 0; i < text.size(); i += platform::CharLength(text, i)) {
        if (text[i] != ':')
            continue;
        // Looks at the text before the colon: an open quote there means the colon belongs to a
        // literal, as in 'a:b'.
        if (!util.IsQuoteClosed(std::string_view(text).substr(0, i), '\''))
            continue; // inside a literal
        // Blanks between the colon and the name are allowed, so ": id" gives the name ID.
        size_t p = i + 1;
        while (p < text.size() && IsBlank(text[p]))
            ++p;
        if (p >= text.size()) {
            badColon = i;
            return false;
        }
        size_t e = p;
        while (e < text.size() && !util.IsSeparator(text[e]))
            e += platform::CharLength(text, e);
        if (e == p)
            continue; // an assignment ":=" or a lone colon
        const std::string name = Upper(text.substr(p, e - p));
        // In a trigger :NEW and :OLD stand for the row and are not variables, so they must not be
        // asked for. In other statements they are ordinary names.
        if (isTrigger && (name == "NEW" || name == "OLD"))
            continue;
        // A name used twice is asked for and bound once, because a bind by name covers all its
        // places in the statement.
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || n == name;
        if (!seen) {
            names.push_back(name);
            colons.push_back(i);
        }
    }
    return true;
}

int COracleDriver::PromptBindVariables()
{
    std::vector<std::string> names;
    std::vector<size_t> colons;
    size_t bad = 0;
    // The function code comes from the parse, so this method has to run after it. The names are
    // taken from m_sql, which holds the same placeholders as the form extended by ROWID.
    const bool trigger = m_cursor.ft == kFcCreateTrigger || m_cursor.ft == kFcAlterTrigger;
    if (!FindBindNames(m_sql, trigger, names, colons, bad)) {
        m_error_text = kBadBindName;
        m_error_offset = EditorOffset(m_sql, bad);
        return DBRES_ERROR;
    }
    for (size_t k = 0; k < names.size(); ++k) {
        if (static_cast<int>(k) >= kMaxBindNames) {
            m_error_text = kTooManyBinds;
            m_error_offset = 0;
            return DBRES_ERROR;
        }
        // A cancel that came first answers Cancel without asking.
        std::string value;
        // Values handed to ExecuteBound are matched by position to the names in order of first
        // appearance, and nothing is asked. A name without a value gets an empty text, which the
        // server takes as NULL.
        if (m_given_binds) {
            if (k < m_given_binds->size())
                value = (*m_given_binds)[k];
        } else if (m_cancel_requested || !m_bind_prompt ||
                   !m_bind_prompt->AskValue("「:" + names[k] + "」の値を入力して下さい。", value)) {
            return DBRES_CANCELLED;
        }
        // Each value is bound as text here, whatever its column is; the server does the
        // conversion.
        if (!BindValue(names[k], value, false, kExtString, static_cast<int>(k)))
            return m_error_code == kCancelled ? DBRES_CANCELLED : DBRES_ERROR;
    }
    return DBRES_OK;
}

// Gives each position its own buffer in m_bind_values, which has to last until the statement is
// executed.
bool COracleDriver::BindValue(const std::string& name, const std::string& value, bool isNull, int type, int position)
{
    if (m_bind_values.size() <= static_cast<size_t>(position))
        m_bind_values.resize(static_cast<size_t>(position) + 1);
    return BindOn(m_cursor, m_bind_values[static_cast<size_t>(position)], name, value, isNull, type);
}

// The library stores the address of `held` and reads it only at the execute, so that string must
// neither move nor change before then. LONG and DATE values are sent in their own form, everything
// else, and any empty value, as text.
bool COracleDriver::BindOn(COraDataArea& area, std::string& held, const std::string& name, const std::string& value,
                           bool isNull, int type)
{
    int ext = kExtString;
    int length = -1;
    // A LONG is bound with its exact length, because a LONG RAW value may contain zero bytes that
    // would end a terminated string.
    if (!isNull && !value.empty() && (type == kTypeLong || type == kTypeLongRaw)) {
        held = value;
        ext = type;
        length = static_cast<int>(held.size());
    } else if (!isNull && !value.empty() && type == kTypeDate) {
        unsigned char date[7];
        if (!ParseDateTime(value, date)) {
            m_error_text = kBadDate;
            // Callers compare m_error_code with kCancelled after a failed bind. Without the reset,
            // a code left from an earlier statement could make a bad date look like a cancel.
            m_error_code = 0;
            return false;
        }
        held.assign(reinterpret_cast<const char*>(date), 7);
        ext = kTypeDate;
        length = 7;
    } else {
        held = isNull ? std::string() : value; // an empty text reaches the server as NULL
    }
    const std::string bindName = ":" + name;
    if (m_ora.obndrv(&area, bindName.c_str(), -1, held.data(), length, ext, -1, nullptr, nullptr, -1, -1) != 0) {
        CursorFailed(area);
        return false;
    }
    return true;
}

// The end of the rows returns DBRES_OK as well, so a reading loop has to test IsEOF after each
// call. The column buffers are overwritten by each fetch.
int COracleDriver::FetchNext()
{
    CBusyHold hold(*this);
    if (FetchCall() != 0) {
        if (m_cursor.rc == kNoData) {
            m_eof = true;
            return DBRES_OK;
        }
        return CursorFailed(m_cursor);
    }
    // Rows are counted only for an editable result. The first one gets index 1, and its ROWID,
    // always the last column, is copied out because the next fetch overwrites the buffer.
    if (m_editable && m_rowid_added) {
        ++m_row_index;
        if (m_rowids.size() <= static_cast<size_t>(m_row_index))
            m_rowids.resize(static_cast<size_t>(m_row_index) + 1);
        const COracleColumnDesc& c = m_columns.back();
        m_rowids[static_cast<size_t>(m_row_index)] = c.indicator < 0 ? std::string() : std::string(c.value.data());
    }
    return DBRES_OK;
}

// The hidden ROWID is the last column, so leaving it out of the count does not shift the index of
// a visible one.
int COracleDriver::GetColumnCount() { return m_column_count - (m_rowid_added ? 1 : 0); }
bool COracleDriver::IsEOF() { return m_eof; }
// The cursor's processed-row count: rows changed for a DML, rows fetched so far for a SELECT.
int COracleDriver::GetRowCount() { return static_cast<int>(m_cursor.rpc); }
int COracleDriver::GetStatementKind() { return m_stmt_kind; }
void COracleDriver::GetServerVersion(std::string& out) { out = m_version_banner; }
bool COracleDriver::IsConnected() { return m_connected; }
int COracleDriver::GetErrorOffset() { return m_error_offset; }
void COracleDriver::GetErrorMessage(std::string& out) { out = m_error_text; }

void COracleDriver::GetColumnName(int col, std::string& out)
{
    // For an index outside the result `out` keeps its old content.
    if (col >= 0 && col < m_column_count)
        out = m_columns[static_cast<size_t>(col)].name;
}

bool COracleDriver::IsValueNull(int col)
{
    return col >= 0 && col < m_column_count && m_columns[static_cast<size_t>(col)].indicator < 0;
}

void COracleDriver::GetValue(int col, std::string& out)
{
    out.clear();
    if (col < 0 || col >= m_column_count)
        return;
    COracleColumnDesc& c = m_columns[static_cast<size_t>(col)];
    // NULL, an empty text and a type without a buffer look the same here; IsValueNull tells
    // whether the value was NULL.
    if (c.type >= kFirstUndefinedType || c.indicator < 0)
        return;
    if (c.type == kTypeLong || c.type == kTypeLongRaw) {
        std::vector<char> piece(kLongPiece + 1);
        // Reads from the row the cursor stands on, so it has to happen before the next FetchNext.
        // 2,500 bytes arrive as 1,024, 1,024 and 452, and the short piece ends the loop; after
        // exactly 2,048 bytes a third call gets nothing and ends it.
        for (int32_t offset = 0;; offset += static_cast<int32_t>(kLongPiece)) {
            uint32_t got = 0;
            if (m_ora.oflng(&m_cursor, col + 1, piece.data(), static_cast<int32_t>(kLongPiece), c.type, &got, offset) != 0)
                break;
            out.append(piece.data(), std::min<size_t>(got, kLongPiece));
            if (got < kLongPiece)
                break;
        }
        return;
    }
    if (c.type == kTypeDate) {
        const auto* b = reinterpret_cast<const unsigned char*>(c.value.data());
        // The bytes 120, 124, 3, 5, 1, 1, 1 give (20 * 100) + 24 and a time of zero, so the text
        // is "2024/03/05". A value at midnight is therefore shown without its time.
        const int year = (b[0] - 100) * 100 + (b[1] - 100);
        const int h = b[4] - 1, m = b[5] - 1, s = b[6] - 1;
        char buf[48];
        if (h == 0 && m == 0 && s == 0)
            std::snprintf(buf, sizeof buf, "%d/%02d/%02d", year, b[2], b[3]);
        else
            std::snprintf(buf, sizeof buf, "%d/%02d/%02d %02d:%02d:%02d", year, b[2], b[3], h, m, s);
        out = buf;
        return;
    }
    out.assign(c.value.data());
}

// The vector has to live only as long as this call. Clearing the pointer afterwards lets the next
// plain Execute ask the user for its values again.
int COracleDriver::ExecuteBound(const std::vector<std::string>& binds)
{
    m_given_binds = &binds;
    const int rc = Execute();
    m_given_binds = nullptr;
    return rc;
}

// ---- catalogue ------------------------------------------------------------------

void COracleDriver::RewindObjectKinds() { m_catalog.RewindObjectKinds(); }
int COracleDriver::NextObjectKind(int& kind) { return m_catalog.NextObjectKind(kind); }
void COracleDriver::SelectObjectKind(int kind) { m_catalog.SelectObjectKind(kind); }
void COracleDriver::SelectSubList(int index) { m_catalog.SelectSubList(index); }
int COracleDriver::NextObjectName(std::string& name)
{
    // Keeps the driver busy over the whole catalogue step and not just over the single statements
    // in it.
    CBusyHold hold(*this);
    return m_catalog.NextObjectName(name);
}
void COracleDriver::SelectObject(const char* name) { m_catalog.SelectObject(name); }
int COracleDriver::GetObjectProperties(CDbPropertyList& list)
{
    CBusyHold hold(*this);
    return m_catalog.GetObjectProperties(list);
}
int COracleDriver::NextColumnDefinition(CDbColumnDef& col)
{
    CBusyHold hold(*this);
    return m_catalog.NextColumnDefinition(col);
}
int COracleDriver::NextIndexDefinition(CDbIndexDef& index)
{
    CBusyHold hold(*this);
    return m_catalog.NextIndexDefinition(index);
}
int COracleDriver::NextSubListRow(std::vector<std::string>& cells)
{
    CBusyHold hold(*this);
    return m_catalog.NextSubListRow(cells);
}
void COracleDriver::SetShowSystemObjects(bool on) { m_catalog.SetShowSystemObjects(on); }

void COracleDriver::GetObjectKindName(int kind, std::string& out)
{
    // A kind without a name leaves `out` as it was.
    if (const char* name = ObjectKindName(DBKIND_ORACLE, kind))
        out = name;
}

// ---- EXPLAIN ----------------------------------------------------------------------

int COracleDriver::Explain(std::string& out)
{
    // Execute and FetchNext take their own hold inside this one, so holds have to nest.
    CBusyHold hold(*this);
    // Copied first, because each helper statement below replaces m_sql through SetSQL.
    const std::string statement = m_sql;
    // Each run has its own statement id, and everything it writes is rolled back.
    const std::string id = "VARNOLT_" + std::to_string(::getpid()) + "_" + std::to_string(++m_explain_serial);
    // With autocommit on there is no pending work to keep, and the plan rows commit
    // by themselves: they are deleted afterwards instead.
    int rc = DBRES_OK;
    if (!m_autocommit) {
        SetSQL("SAVEPOINT VARNOLT_EXPLAIN");
        if ((rc = Execute()) != DBRES_OK)
            return rc;
    }
    // Removes the plan rows in either mode. The error text and code are kept across it, since the
    // clean-up runs through Execute and would otherwise replace the message of the statement that
    // failed.
    auto undo = [&] {
        // The temporary string lives until SetSQL has copied it, so passing its c_str() here is
        // enough.
        SetSQL(m_autocommit ? ("DELETE FROM PLAN_TABLE WHERE STATEMENT_ID=" + COraCatalog::Literal(id)).c_str()
                            : "ROLLBACK TO SAVEPOINT VARNOLT_EXPLAIN");
        std::string keep = m_error_text;
        const int code = m_error_code;
        Execute();
        m_error_text = keep;
        m_error_code = code;
    };
    SetSQL(("EXPLAIN PLAN SET STATEMENT_ID=" + COraCatalog::Literal(id) + " INTO PLAN_TABLE FOR " + statement).c_str());
    rc = Execute();
    if (rc != DBRES_OK) {
        undo();
        return rc;
    }
    const std::string lit = COraCatalog::Literal(id);
    // Walks the plan as a tree from id 0 through parent_id. The statement id stands in both
    // conditions, because ids start at 0 in each plan and rows of another plan would otherwise be
    // linked in. A step on level 2 with position 1 is indented by two blanks and starts with
    // "2.1"; the root shows the cost instead.
    SetSQL(("SELECT DECODE(id,0,'',LPAD(' ',2*(LEVEL-1))||level||'.'||position)||' '||operation||' '||options||' '||"
            "object_name||' '||object_type||' '||DECODE(id,0,'Cost='||position) QUERY_PLAN FROM PLAN_TABLE START WITH "
            "id=0 AND statement_id =" + lit + " CONNECT BY PRIOR id=parent_id AND statement_id=" + lit).c_str());
    rc = Execute();
    std::string plan;
    while (rc == DBRES_OK && !IsEOF()) {
        std::string line;
        GetValue(0, line);
        plan += line + "\r\n";
        rc = FetchNext();
    }
    const std::string planQuery = m_sql;
    // Runs whether or not the plan could be read to its end. The result of the reading stays in rc
    // and is tested afterwards.
    undo();
    m_sql = planQuery; // the driver's statement is the plan query afterwards
    if (rc != DBRES_OK)
        return rc;
    out = plan;
    // The plan is handed over as text, so the statement must not be reported as one that returned
    // rows.
    m_stmt_kind = STMTKIND_OTHER;
    return DBRES_OK;
}

// ---- server output ---------------------------------------------------------------

void COracleDriver::SetConsoleWindow(CConsoleSink* console) { m_console = console; }

void COracleDriver::WriteConsole(const std::string& text)
{
    // Loaded once into a local, so a console detached between the test and the call cannot turn
    // the pointer into null.
    if (CConsoleSink* sink = m_console.load())
        sink->AppendConsole(text);
}

// DBMS_OUTPUT lines go to the console. A failure to read them is reported there
// and never changes the statement's own result: a DML that ran is not failed.
int COracleDriver::CopyDbmsOutput()
{
    // Without a console the lines are left unread on the server.
    if (!m_dbms_output || !m_console.load())
        return DBRES_OK;
    // A cursor of its own, because the main one may stand on the first row of a result and its
    // function code is still needed by ReportCompileErrors.
    COraDataArea second;
    if (m_ora.oopen(&second, &m_lda, nullptr, -1, -1, nullptr, -1) != 0) {
        WriteConsole(kOutputError);
        return DBRES_OK;
    }
    std::string collected;
    std::vector<char> line(kOutputLineSize);
    int32_t status = 0;
    bool failed = false;
    int lines = 0;
    // Each turn fetches one line; a status other than 0 means there are no more.
    for (;;) {
        const char* sql = "BEGIN SYS.DBMS_OUTPUT.GET_LINE(:LINE,:STAT); END;";
        TraceSQL(sql);
        // Both are preset so that a call which sets neither ends the loop with an empty line and
        // does not repeat the previous one.
        line[0] = 0;
        status = 1;
        if (m_ora.oparse(&second, sql, -1, 0, 2) != 0 ||
            m_ora.obndrv(&second, ":LINE", -1, line.data(), kOutputLineSize, kExtString, -1, nullptr, nullptr, -1, -1) != 0 ||
            m_ora.obndrv(&second, ":STAT", -1, &status, 4, kExtInteger, -1, nullptr, nullptr, -1, -1) != 0 ||
            ExecCall(second) != 0) {
            failed = true;
            break;
        }
        if (status != 0)
            break;
        collected += line.data();
        collected += "\r\n";
        ++lines;
    }
    const bool cancelled = failed && second.rc == kCancelled;
    m_ora.oclose(&second);
    // Lines that arrived before a failure are still shown, ahead of the error message.
    if (lines > 0)
        WriteConsole(collected + "\r\n");
    if (failed) {
        std::vector<char> buf(2048);
        m_ora.oerhms(&m_lda, static_cast<int16_t>(second.rc), buf.data(), static_cast<int>(buf.size()));
        WriteConsole(std::string(kOutputError) + buf.data() + "\r\n");
        if (cancelled)
            return DBRES_CANCELLED;
    }
    return DBRES_OK;
}

// O'Neil becomes 'O''Neil', so a quote in the text cannot end the literal.
std::string COracleDriver::Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// Compile errors of the stored object a CREATE or ALTER just made, from
// ALL_ERRORS into the console; its own failures are dropped.
void COracleDriver::ReportCompileErrors()
{
    if (!m_console.load())
        return;
    // `code` is the function code the parse reported, `keyword` the word in the statement after
    // which the name stands, and `type` the value to look for in ALL_ERRORS.
    struct Kind {
        int code;
        const char* keyword;
        const char* type;
    };
    // Bodies need different keywords: in CREATE PACKAGE BODY p the name follows BODY, while in
    // ALTER PACKAGE p COMPILE BODY it follows PACKAGE. The type searched for is PACKAGE BODY both
    // times.
    static const Kind kinds[] = {{24, "PROCEDURE", "PROCEDURE"}, {25, "PROCEDURE", "PROCEDURE"},
                                 {59, "TRIGGER", "TRIGGER"},     {60, "TRIGGER", "TRIGGER"},
                                 {77, "TYPE", "TYPE"},           {80, "TYPE", "TYPE"},
                                 {81, "BODY", "TYPE BODY"},      {82, "TYPE", "TYPE BODY"},
                                 {91, "FUNCTION", "FUNCTION"},   {92, "FUNCTION", "FUNCTION"},
                                 {94, "PACKAGE", "PACKAGE"},     {95, "PACKAGE", "PACKAGE"},
                                 {97, "BODY", "PACKAGE BODY"},   {98, "PACKAGE", "PACKAGE BODY"}};
    const Kind* kind = nullptr;
    // m_cursor.ft still belongs to the user's statement here. The parse further down replaces it,
    // so the kind has to be found first.
    for (const Kind& k : kinds) {
        if (k.code == m_cursor.ft)
            kind = &k;
    }
    if (!kind)
        return;
    // Unquoted names are stored in upper case in the catalogue, so the name cut from this copy can
    // be compared as it is.
    const std::string upper = Upper(m_sql);
    size_t p = upper.find(kind->keyword);
    if (p == std::string::npos)
        return;
    p += std::strlen(kind->keyword);
    while (p < upper.size() && IsBlank(upper[p]))
        ++p;
    size_t e = p;
    // The dot is let through so that an owner stays attached: "procedure scott.p as" yields
    // SCOTT.P, which is split below into owner SCOTT and name P.
    while (e < upper.size() && (upper[e] == '.' || !m_util.IsSeparator(upper[e])))
        e += platform::CharLength(upper, e);
    if (e >= upper.size() || e == p)
        return;
    std::string name = upper.substr(p, e - p);
    // A name without an owner belongs to the logon user.
    std::string owner = Upper(m_logon_user);
    const size_t dot = name.find('.');
    if (dot != std::string::npos) {
        if (dot + 1 >= name.size())
            return;
        owner = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    // The names are bound, never pasted into the statement.
    const std::string sql = "select line,position,text from all_errors where owner=:1 and name=:2 and type=:3 "
                            "order by sequence";
    // Uses the main cursor. That loses no result, because only statements listed in the table
    // above get this far and they return no rows.
    if (!Parse(sql))
        return;
    // The cursor writes into these locals at each fetch, so they have to stay in place until the
    // loop has ended.
    std::vector<char> cols[3] = {std::vector<char>(256), std::vector<char>(256), std::vector<char>(4001)};
    int16_t ind[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (m_ora.odefin(&m_cursor, i + 1, cols[i].data(), static_cast<int>(cols[i].size()), kExtString, -1, &ind[i],
                         nullptr, -1, -1, nullptr, nullptr) != 0)
            return;
    }
    const std::string type = kind->type;
    if (!BindValue("1", owner, false, kExtString, 0) || !BindValue("2", name, false, kExtString, 1) ||
        !BindValue("3", type, false, kExtString, 2) || ExecCall(m_cursor) != 0)
        return;
    std::string report;
    for (;;) {
        const int rc = FetchCall();
        // A NULL in a column does not end the reading; the indicators show which one it was.
        if (rc != 0 && m_cursor.rc != kNullValue)
            break;
        auto col = [&](int i) { return ind[i] < 0 ? std::string() : std::string(cols[i].data()); };
        report += "行:" + col(0) + " 位置:" + col(1) + "\r\nエラー内容:" + col(2) + "\r\n\r\n";
    }
    // Only a list read to its end is reported; after any other error the partial text is dropped.
    if (m_cursor.rc != kNoData)
        return;
    // No rows means the object compiled without errors, and the console stays silent.
    if (!report.empty())
        WriteConsole(report + kCompileWarning);
}

// ---- transactions and cancel -------------------------------------------------------

int COracleDriver::Commit()
{
    CBusyHold hold(*this);
    if (m_ora.ocom(&m_lda) != 0)
        return LogonFailed();
    // The pending work is settled, so GetStatementKind no longer reports the last statement as a
    // DML.
    m_stmt_kind = STMTKIND_OTHER;
    return DBRES_OK;
}

int COracleDriver::Rollback()
{
    CBusyHold hold(*this);
    if (m_ora.orol(&m_lda) != 0)
        return LogonFailed();
    m_stmt_kind = STMTKIND_OTHER;
    return DBRES_OK;
}

bool COracleDriver::CancelQuery()
{
    // Set before the break, so an operation that is between two library calls stops at its next
    // test even though obreak is not sent.
    m_cancel_requested = true;
    bool inCall = false;
    {
        std::lock_guard<std::mutex> lock(m_call_lock);
        inCall = m_in_call;
    }
    // A break reaches the library only while one of its calls runs.
    if (inCall && m_ora.IsLoaded())
        m_ora.obreak(&m_lda);
    // The flag may be cleared only after the running operation has ended. Cleared earlier, Execute
    // could miss it and go on; left set, it would stop the next statement.
    WaitWhileBusy();
    m_cancel_requested = false;
    return true;
}

// ---- result editing ------------------------------------------------------------------

bool COracleDriver::IsEditable() { return m_editable; }

// Stores the value twice: here for CacheRow, and in the base class for the next write. A null
// pointer means NULL and differs from an empty text.
void COracleDriver::SetColumnValue(int col, const char* text)
{
    if (col < 0 || col >= static_cast<int>(m_columns.size()))
        return;
    m_columns[static_cast<size_t>(col)].edited = TextOrEmpty(text);
    m_columns[static_cast<size_t>(col)].edited_null = text == nullptr;
    CDbDriver::SetColumnValue(col, text); // the value of the next write
}

void COracleDriver::CacheRow(int row)
{
    if (!m_editable || row < 1)
        return;
    // The row just fetched is cached NULL-aware from its indicators.
    const bool fetched = row == m_row_index;
    // Pointers into the `edited` strings, valid until StoreCachedRow returns. The text comes from
    // there even for a row just fetched, so the caller has to pass each column through
    // SetColumnValue first; only the NULL state is read from the indicators.
    std::vector<const char*> values;
    for (int j = 0; j < GetColumnCount(); ++j) {
        const COracleColumnDesc& c = m_columns[static_cast<size_t>(j)];
        const bool null = fetched ? c.indicator < 0 : c.edited_null;
        values.push_back(null ? nullptr : c.edited.c_str());
    }
    StoreCachedRow(row, values);
    if (m_rowids.size() <= static_cast<size_t>(row))
        m_rowids.resize(static_cast<size_t>(row) + 1); // an inserted row has no ROWID
}

// True when at least one row has no ROWID, as after an insert through the grid; such a row can
// only be found by its key. The count starts at 1 because entry 0 is an empty placeholder.
bool COracleDriver::NeedsPrimaryKey()
{
    for (size_t i = 1; i < m_rowids.size(); ++i) {
        if (m_rowids[i].empty())
            return true;
    }
    return false;
}

void COracleDriver::SetWriteTarget(size_t visible)
{
    std::string table, part;
    // Owner and name are quoted separately, since SplitTableName has already taken the quotes off
    // and raised unquoted parts to upper case. Quoting the joined text would make one name of
    // both.
    if (!m_table_owner.empty()) {
        QuoteName(m_table_owner.c_str(), part);
        table = part + ".";
    }
    QuoteName(m_table_bare.c_str(), part);
    table += part;
    std::vector<std::string> columns;
    // Only the visible columns are named, so the hidden ROWID is not part of the write target.
    for (size_t j = 0; j < visible; ++j) {
        QuoteName(m_columns[j].name.c_str(), part);
        columns.push_back(part);
    }
    m_write_back.SetTarget(table, columns);
}

// Prepares the columns that cannot be written: an update gives them back their cached value, an
// insert gives them NULL. Returns whether at least one column can be written, and the callers
// refuse the write if none can.
bool COracleDriver::KeepReadOnlyColumns(int row, bool insert)
{
    bool any = false;
    for (int j = 0; j < GetColumnCount(); ++j) {
        if (m_columns[static_cast<size_t>(j)].updatable) {
            any = true;
        } else if (insert) {
            SetColumnValueEx(j, "", true, false);
        } else {
            SetColumnValueEx(j, std::string(m_row_cache.View(row, j)).c_str(), m_row_cache.IsNull(row, j), false);
        }
    }
    return any;
}

std::string COracleDriver::RowWhere(int row)
{
    if (row >= 1 && static_cast<size_t>(row) < m_rowids.size() && !m_rowids[static_cast<size_t>(row)].empty()) {
        // The number in the placeholder is the index in m_write_binds. The condition is built
        // before the values, so the ROWID takes :W0 and the values follow from :W1; their order in
        // the text does not matter because they are bound by name.
        m_write_binds.push_back(PendingBind{m_rowids[static_cast<size_t>(row)], kExtString});
        return " WHERE ROWID = :W" + std::to_string(m_write_binds.size() - 1);
    }
    // A row inserted through the grid: its key columns' cached values.
    const std::string where = m_write_back.KeyWhere(m_row_cache, row, ValueQuoter());
    if (where.empty())
        m_error_text = kNoRowKey;
    return where;
}

int COracleDriver::UpdateRow(int row) { return WriteRow(row, true); }
int COracleDriver::DeleteRow(int row) { return WriteRow(row, false); }

int COracleDriver::WriteRow(int row, bool update)
{
    CBusyHold hold(*this);
    // Placeholder numbers are taken from the size of this list, so each write has to start with it
    // empty.
    m_write_binds.clear();
    if (!m_editable || (update && !KeepReadOnlyColumns(row, false))) {
        m_error_text = kNoUpdatable;
        return DBRES_ERROR;
    }
    const std::string where = RowWhere(row);
    if (where.empty())
        return DBRES_ERROR;
    // The error goes into a separate string first and is copied to m_error_text at the end,
    // because the steps of a write set m_error_text themselves.
    const int rc = update ? WriteUpdate(row, where, m_write_error) : WriteDelete(row, where, m_write_error);
    if (rc != DBRES_OK)
        m_error_text = m_write_error;
    return rc;
}

int COracleDriver::InsertRow(int* row)
{
    CBusyHold hold(*this);
    m_write_binds.clear();
    if (!m_editable || !KeepReadOnlyColumns(0, true)) {
        m_error_text = kNoInsertable;
        return DBRES_ERROR;
    }
    // An insert needs a value for at least one column, since it has to name one.
    bool given = false;
    for (int j = 0; j < GetColumnCount(); ++j)
        given = given || m_write_back.GetValue(j).given;
    if (!given) { // the kind has no INSERT ... DEFAULT VALUES
        m_error_text = kNoInsertable;
        return DBRES_ERROR;
    }
    const int rc = WriteInsert(row, "", m_write_error);
    if (rc != DBRES_OK) {
        m_error_text = m_write_error;
        return rc;
    }
    // The new row has no ROWID: it is found by its primary key from now on.
    if (row && *row >= 1 && m_rowids.size() <= static_cast<size_t>(*row))
        m_rowids.resize(static_cast<size_t>(*row) + 1);
    return DBRES_OK;
}

int COracleDriver::CheckPrimaryKey()
{
    CBusyHold hold(*this);
    // Cleared before anything can fail, so an early return never leaves the answers of a previous
    // result.
    m_has_primary_key = m_key_columns_in_result = false;
    m_write_back.ClearKeys();
    for (COracleColumnDesc& c : m_columns)
        c.key = false;
    if (!m_editable)
        return DBRES_OK;
    // The table and its owner are bound, whatever the statement's FROM held.
    m_write_binds.assign({PendingBind{m_table_owner.empty() ? Upper(m_logon_user) : m_table_owner, kExtString},
                          PendingBind{m_table_bare, kExtString}});
    // Runs on the write cursor, so rows of the main result can still be fetched afterwards. :W0 is
    // the owner, or the logon user where the FROM clause gave none, and :W1 the table, in the form
    // SplitTableName left them.
    if (!PrepareWrite("select c.column_name from all_cons_columns c,all_constraints p where p.constraint_type='P' "
                      "and p.owner=:W0 and p.table_name=:W1 and c.owner=p.owner and "
                      "c.constraint_name=p.constraint_name order by c.position",
                      true))
        return DBRES_ERROR;
    std::vector<char> name(kKeyColumnSize + 1, 0);
    int16_t indicator = 0;
    uint16_t length = 0, code = 0;
    if (m_ora.odefin(&m_write_cursor, 1, name.data(), kKeyColumnSize + 1, kExtString, -1, &indicator, nullptr, -1, -1,
                     &length, &code) != 0 ||
        ExecCall(m_write_cursor) != 0) {
        CursorFailed(m_write_cursor);
        return DBRES_ERROR;
    }
    std::vector<std::string> keys;
    for (;;) {
        // Tested before each fetch: with 256 names collected the check gives up.
        if (static_cast<int>(keys.size()) > kMaxEditableColumns) {
            m_error_text = kTooManyKeys;
            return DBRES_ERROR;
        }
        // Goes through InCall and not FetchCall, which is tied to the main cursor. A NULL value
        // still counts as a delivered row.
        if (InCall(m_ora.ofetch, m_write_cursor) != 0 && m_write_cursor.rc != kNullValue) {
            if (m_write_cursor.rc != kNoData) {
                CursorFailed(m_write_cursor);
                return DBRES_ERROR;
            }
            break;
        }
        keys.push_back(indicator < 0 ? std::string() : std::string(name.data()));
    }
    // Kept apart from the next flag: a table can have a primary key whose columns are not all in
    // the result.
    m_has_primary_key = !keys.empty();
    // Every key column must be in the result, named byte for byte as in the table.
    m_key_columns_in_result = m_write_back.SetKeys(keys, [this](const std::string& key) {
        for (int j = 0; j < GetColumnCount(); ++j) {
            if (m_columns[static_cast<size_t>(j)].name == key)
                return j;
        }
        // Tells SetKeys that this key column is missing from the result.
        return -1;
    });
    for (int j = 0; j < GetColumnCount(); ++j)
        m_columns[static_cast<size_t>(j)].key = m_write_back.IsKey(j);
    return DBRES_OK;
}

bool COracleDriver::HasPrimaryKey() { return m_has_primary_key; }
bool COracleDriver::HasKeyColumnsInResult() { return m_key_columns_in_result; }

// Gives back a placeholder and not a literal. The value waits in m_write_binds with the type of
// its column, so that BindOn can send a DATE or LONG in its own form; as the third entry it yields
// ":W2".
void COracleDriver::QuoteValue(int col, std::string_view value, std::string& out)
{
    const int type = col >= 0 && col < m_column_count ? m_columns[static_cast<size_t>(col)].type : kExtString;
    m_write_binds.push_back(PendingBind{std::string(value), type});
    out = ":W" + std::to_string(m_write_binds.size() - 1);
}

bool COracleDriver::PrepareWrite(const std::string& sql, bool bindValues)
{
    // The write cursor is opened at the first write or key check and then kept until Disconnect.
    if (!m_write_cursor_open) {
        m_write_cursor = COraDataArea{};
        if (m_ora.oopen(&m_write_cursor, &m_lda, nullptr, -1, -1, nullptr, -1) != 0) {
            CursorFailed(m_write_cursor);
            return false;
        }
        m_write_cursor_open = true;
    }
    TraceSQL(sql.c_str());
    if (m_ora.oparse(&m_write_cursor, sql.c_str(), -1, 0, 2) != 0) {
        CursorFailed(m_write_cursor);
        return false;
    }
    // Savepoint statements take this way out. By then m_write_binds already holds the values of
    // the coming write, and they have to stay untouched.
    if (!bindValues)
        return true;
    // Every buffer is in place before the first bind: the library reads them at the execute.
    m_write_held.assign(m_write_binds.size(), std::string());
    for (size_t i = 0; i < m_write_binds.size(); ++i) {
        const PendingBind& b = m_write_binds[i];
        // The name is built from the index, which matches the number QuoteValue and RowWhere put
        // into the text.
        if (!BindOn(m_write_cursor, m_write_held[i], "W" + std::to_string(i), b.value, false, b.type))
            return false;
    }
    return true;
}

bool COracleDriver::RunOnWriteCursor(const std::string& sql)
{
    if (!PrepareWrite(sql, false))
        return false;
    if (ExecCall(m_write_cursor) != 0) {
        CursorFailed(m_write_cursor);
        return false;
    }
    return true;
}

// A write runs under a savepoint, so that one touching no row or several is undone
// alone; with autocommit on, autocommit is off meanwhile and the kept write committed.
bool COracleDriver::BeginRowWrite(std::string& error)
{
    if (!m_connected) {
        error = "not connected";
        return false;
    }
    // Has to come before the savepoint: with autocommit on, the write would be committed at once
    // and could not be taken back.
    if (m_autocommit && m_ora.ocof(&m_lda) != 0) {
        LogonFailed();
        error = m_error_text;
        return false;
    }
    if (!RunOnWriteCursor(std::string("SAVEPOINT ") + kRowSavepoint)) {
        error = m_error_text;
        // The write does not take place, so the autocommit mode of the session is restored here
        // and not in EndRowWrite.
        if (m_autocommit)
            m_ora.ocon(&m_lda);
        return false;
    }
    return true;
}

int COracleDriver::ExecuteRowWrite(const std::string& sql, long long& affected,
                                   std::vector<std::optional<std::string>>*, std::string& error)
{
    // A write is never reported as cancelled.
    if (!PrepareWrite(sql, true)) {
        error = m_error_text;
        return DBRES_ERROR;
    }
    if (ExecCall(m_write_cursor) != 0) {
        CursorFailed(m_write_cursor);
        error = m_error_text;
        return DBRES_ERROR;
    }
    // The number of rows touched is only passed on; whether the write is kept is decided by the
    // caller, which then calls EndRowWrite.
    affected = m_write_cursor.rpc;
    return DBRES_OK;
}

// Ends what BeginRowWrite started. With autocommit off a kept write stays pending until the user
// commits; with it on, the write is committed here and the mode switched back.
bool COracleDriver::EndRowWrite(bool keep, std::string& error)
{
    bool ok = keep || RunOnWriteCursor(std::string("ROLLBACK TO SAVEPOINT ") + kRowSavepoint);
    if (m_autocommit) {
        if ((keep && m_ora.ocom(&m_lda) != 0) || m_ora.ocon(&m_lda) != 0) {
            // If the rollback has already failed, its message is the one to keep, so it is not
            // replaced by a later one.
            if (ok)
                LogonFailed();
            ok = false;
        }
    }
    if (!ok)
        error = m_error_text;
    return ok;
}

void COracleDriver::FormatLiteral(int col, const char* value, std::string& out)
{
    const std::string v = TextOrEmpty(value);
    // A column outside the result is treated as text and therefore quoted.
    const int type = col >= 0 && col < m_column_count ? m_columns[static_cast<size_t>(col)].type : 1;
    switch (type) {
    case 1: case 8: case 11: case 23: case 24: case 96: case 114: case 208:
        out = Quoted(v); // callers hand over the raw value
        return;
    case kTypeDate: {
        // The mask follows the way the value is written: "2024/03/05 10:20:30" gets YYYY/MM/DD
        // HH24:MI:SS and "24-03-05" gets YY-MM-DD.
        const char sep = v.find('-') != std::string::npos ? '-' : v.find('/') != std::string::npos ? '/' : 0;
        bool fourDigits;
        if (sep) {
            fourDigits = v.find(sep) > 2;
        } else {
            // Without separators the length of the date part decides: "20240305" has eight digits
            // and gets YYYYMMDD, "240305" has six and gets YYMMDD.
            const size_t blank = v.find(' ');
            fourDigits = blank != std::string::npos ? blank > 6 : v.size() > 6;
        }
        const std::string s = sep ? std::string(1, sep) : std::string();
        out = "TO_DATE(" + Quoted(v) + ",'" + (fourDigits ? "YYYY" : "YY") + s + "MM" + s + "DD" +
              (v.find(' ') != std::string::npos ? " HH24:MI:SS" : "") + "')";
        return;
    }
    default:
        // Numbers and the remaining types go into the text without quotes.
        out = v;
        return;
    }
}

// ---- reading FROM ------------------------------------------------------------------

bool COracleDriver::ReadSingleTable(const char* sql, std::string& table)
{
    CUtility util;
    const char* from = util.FindKeyword(sql, "FROM");
    if (!from)
        return false;
    std::string_view rest(from + 4);
    // The clause runs to the next keyword that ends it.
    std::string upper = Upper(std::string(rest));
    // The nearest of the keywords ends the clause; without one it runs to the end of the text. The
    // offset is found in the upper-case copy but is valid for `rest`, as both have the same
    // length.
    size_t end = upper.size();
    for (const char* kw : {"WHERE", "GROUP", "ORDER", "HAVING", "CONNECT", "START", "UNION", "MINUS",
                           "INTERSECT", "FOR"}) {
        const char* at = util.FindKeyword(upper.c_str(), kw);
        if (at)
            end = std::min(end, static_cast<size_t>(at - upper.c_str()));
    }
    std::string clause(rest.substr(0, end));
    while (!clause.empty() && (IsBlank(clause.back()) || clause.back() == ';'))
        clause.pop_back();
    // Words of the clause: a name ([owner.]name, either part quoted), maybe an alias.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < clause.size()) {
        if (IsBlank(clause[i])) {
            ++i;
            continue;
        }
        std::string word;
        while (i < clause.size() && !IsBlank(clause[i])) {
            // A quoted part is taken whole, with its quotes, so blanks and commas inside it do not
            // split the word: scott."My Table" t gives two words. A quote that is never closed
            // refuses the clause.
            if (clause[i] == '"') {
                const size_t close = clause.find('"', i + 1);
                if (close == std::string::npos)
                    return false;
                word += clause.substr(i, close - i + 1);
                i = close + 1;
                continue;
            }
            const char c = clause[i];
            if (c == ',' || c == '(' || c == ')' || c == ';' || c == '\'')
                return false; // a list of tables, a sub-query, or more
            const size_t n = platform::CharLength(clause, i);
            word += clause.substr(i, n);
            i += n;
        }
        words.push_back(word);
    }
    // One word is a table, two are a table with an alias. More words, as in a join with its
    // condition, are refused.
    if (words.empty() || words.size() > 2)
        return false;
    if (words.size() == 2) {
        const std::string alias = Upper(words[1]);
        // The second word can also begin a join, or be something with a dot in it, which no alias
        // has.
        if (alias == "JOIN" || alias == "NATURAL" || alias == "CROSS" || alias.find('.') != std::string::npos)
            return false;
    }
    table = words[0];
    return true;
}

// Splits [owner.]name into the form the catalogue stores: unquoted parts in upper case, quoted
// ones as written and without quotes. scott."Emp" gives the owner SCOTT and the name Emp; without
// an owner that part is empty.
bool COracleDriver::SplitTableName(const std::string& table, std::string& owner, std::string& name)
{
    std::vector<std::string> parts(1);
    size_t i = 0;
    bool quoted = false; // the current part was quoted
    while (i < table.size()) {
        const char c = table[i];
        if (c == '"') {
            const size_t close = table.find('"', i + 1);
            // Refuses a quote without an end, an empty pair of quotes, and a quote that starts in
            // the middle of a part.
            if (close == std::string::npos || close == i + 1 || !parts.back().empty())
                return false;
            parts.back() = table.substr(i + 1, close - i - 1);
            quoted = true;
            i = close + 1;
            if (i < table.size() && table[i] != '.')
                return false;
            continue;
        }
        if (c == '.') {
            // Refuses an empty part and a third one.
            if (parts.back().empty() || parts.size() == 2)
                return false;
            parts.emplace_back();
            quoted = false;
            ++i;
            continue;
        }
        const size_t n = platform::CharLength(table, i);
        // Multi-byte characters are allowed in names. Other signs are refused, among them the @ of
        // a database link, so a table reached that way stays read-only.
        const bool word = n > 1 || static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c)) ||
                          c == '_' || c == '$' || c == '#';
        if (!word || quoted)
            return false;
        parts.back() += n == 1 ? Upper(table.substr(i, 1)) : table.substr(i, n);
        i += n;
    }
    // Catches an empty text and a name that ends in a dot, such as "scott.".
    if (parts.back().empty())
        return false;
    owner = parts.size() == 2 ? parts[0] : std::string();
    name = parts.back();
    return true;
}

// ---- flags -------------------------------------------------------------------------

int COracleDriver::GetDbKind() { return DBKIND_ORACLE; }
bool COracleDriver::HasColumnLength() { return true; }
bool COracleDriver::HasColumnDefault() { return true; }
bool COracleDriver::HasColumnKey() { return false; }
bool COracleDriver::HasColumnComment() { return false; }
// Oracle opens a transaction by itself with the first change, so there is no separate begin.
bool COracleDriver::CanBeginTransaction() { return false; }
bool COracleDriver::ViewHasSource() { return true; }
bool COracleDriver::FunctionHasSource() { return true; }
bool COracleDriver::TriggerHasSource() { return true; }
bool COracleDriver::ProcedureHasSource() { return true; }
bool COracleDriver::IndexHasSource() { return false; }
bool COracleDriver::TypeHasSource() { return true; }
bool COracleDriver::CanExplain() { return true; }
// CursorFailed and PromptBindVariables supply the offset, counted in the editor's text.
bool COracleDriver::HasErrorOffset() { return true; }
bool COracleDriver::HasStatistics() { return false; }
void COracleDriver::SetUserSession(bool on) { m_user_session = on; }
void COracleDriver::GetDbmsName(std::string& out) { out = "Oracle"; }
// The logon user's name stands in for a database name.
void COracleDriver::GetDatabaseName(std::string& out) { out = m_logon_user; }

void COracleDriver::GetConnectionCaption(std::string& out)
{
    out = "接続文字列:" + m_connect_string + " ﾕｰｻﾞ:" + m_logon_user;
}

void COracleDriver::GetConnectionKey(std::string& out)
{
    // Two connections with the same connect string and user get the same key; the password is not
    // part of it.
    out = "oracle-" + m_connect_string + "-" + m_logon_user;
}
