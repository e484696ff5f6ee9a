#include "drivers/odbc/odbcdriver.h"

#include "util/objkinds.h"
#include "drivers/odbc/odbccatalog.h"
#include "platform/sjistext.h"
#include "platform/uicall.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// While a cancel is waited out it is sent again at this interval, in case the first
// one came before the call reached the data source.
constexpr int kCancelResendMs = 500;
// The piece a long value is read in.
constexpr size_t kPiece = 8192;

const char* const kLoadError = "「libodbc.so.2」ﾛｰﾄﾞ時にｴﾗｰが発生しました。";
const char* const kNotConnected = "データベースに接続されていません。";

bool Ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

SQLCHAR* Bytes(const char* text)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

bool IsBinaryType(int type)
{
    return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY
        || (type <= -95 && type >= -98) || type == -350;
}

bool IsBareType(int type)
{
    switch (type) {
    case SQL_BIT: case SQL_TINYINT: case SQL_BIGINT: case SQL_NUMERIC: case SQL_DECIMAL:
    case SQL_INTEGER: case SQL_SMALLINT: case SQL_FLOAT: case SQL_REAL: case SQL_DOUBLE:
        return true;
    default:
        return false;
    }
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

template <typename T>
std::string Format(const char* format, T value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

} // namespace

CODBCDriver::CODBCDriver()
{
    ResetConnectionState();
}

CODBCDriver::~CODBCDriver()
{
    if (HasOpenLink())
        Disconnect();
    FreeHandles();
    ClearRowCache();
}

// ---- library and handles ---------------------------------------------------------

bool CODBCDriver::AllocateHandles()
{
    // An ODBC 2 environment: the types and catalogue columns the driver reads.
    if (m_odbc.SQLAllocEnv(&m_henv) != SQL_SUCCESS) {
        m_henv = SQL_NULL_HENV;
        return false;
    }
    if (!Ok(m_odbc.SQLAllocConnect(m_henv, &m_hdbc))) {
        m_hdbc = SQL_NULL_HDBC;
        m_odbc.SQLFreeEnv(m_henv);
        m_henv = SQL_NULL_HENV;
        return false;
    }
    return true;
}

void CODBCDriver::FreeHandles()
{
    if (!m_odbc.IsLoaded())
        return;
    if (m_hdbc != SQL_NULL_HDBC)
        m_odbc.SQLFreeConnect(m_hdbc);
    if (m_henv != SQL_NULL_HENV)
        m_odbc.SQLFreeEnv(m_henv);
    m_hdbc = SQL_NULL_HDBC;
    m_henv = SQL_NULL_HENV;
}

bool CODBCDriver::LoadClientLibrary()
{
    m_error = kLoadError;
    if (!m_odbc.Load())
        return false;
    if (!AllocateHandles()) {
        m_odbc.Free();
        return false;
    }
    m_error.clear();
    return true;
}

bool CODBCDriver::IsClientLibraryLoaded() { return m_odbc.IsLoaded(); }

// ---- errors ------------------------------------------------------------------

bool CODBCDriver::ReadDiagnostic(bool statement, std::string& state, SQLINTEGER& native, std::string& message)
{
    // The statement's record, else the connection's, else the environment's. The
    // driver manager's SQLError re-encodes the text for the process locale (in a UTF-8
    // locale each Shift-JIS byte comes back as two); SQLGetDiagRec gives the driver's
    // bytes as they are.
    SQLSMALLINT type = SQL_HANDLE_ENV;
    SQLHANDLE handle = m_henv;
    if (statement && m_hstmt) {
        type = SQL_HANDLE_STMT;
        handle = m_hstmt;
    } else if (m_hdbc) {
        type = SQL_HANDLE_DBC;
        handle = m_hdbc;
    }
    SQLCHAR code[6] = {0};
    native = 0;
    message.assign(1024, '\0');
    SQLSMALLINT length = 0;
    const SQLRETURN rc = m_odbc.SQLGetDiagRec(type, handle, 1, code, &native, Bytes(message.data()),
                                              SQLSMALLINT(message.size()), &length);
    if (!Ok(rc) || std::strcmp(reinterpret_cast<char*>(code), "00000") == 0)
        return false;
    message.resize(std::min<size_t>(size_t(length > 0 ? length : 0), message.size() - 1));
    state = reinterpret_cast<char*>(code);
    m_diag_state = state;
    m_diag_read = true;
    return true;
}

void CODBCDriver::SetStatementError()
{
    std::string state, message;
    SQLINTEGER native = 0;
    if (!ReadDiagnostic(true, state, native, message)) {
        m_error.clear();
        return;
    }
    m_error = "ｴﾗｰｺｰﾄﾞ：" + std::to_string(native) + "  " + message + "\r\nSQLｽﾃｰﾀｽ：" + state;
}

void CODBCDriver::SetConnectionError()
{
    std::string state, message;
    SQLINTEGER native = 0;
    if (!ReadDiagnostic(false, state, native, message)) {
        m_error.clear();
        return;
    }
    m_error = "ｴﾗｰｺｰﾄﾞ：" + std::to_string(native) + "  " + message;
}

std::string CODBCDriver::StatementState()
{
    std::string state, message;
    SQLINTEGER native = 0;
    return ReadDiagnostic(true, state, native, message) ? state : std::string();
}

void CODBCDriver::GetErrorMessage(std::string& out) { out = m_error; }

// ---- connection --------------------------------------------------------------

std::string CODBCDriver::InfoText(SQLUSMALLINT item)
{
    std::string buf(256, '\0');
    for (;;) {
        SQLSMALLINT length = 0;
        const SQLRETURN rc = m_odbc.SQLGetInfo(m_hdbc, item, buf.data(), SQLSMALLINT(buf.size()), &length);
        if (!Ok(rc))
            return "---";
        // A cut answer says how long the whole one is: read it again whole.
        if (size_t(length) >= buf.size() && buf.size() < 32768) {
            buf.assign(size_t(length) + 1, '\0');
            continue;
        }
        buf.resize(std::strlen(buf.c_str()));
        return buf;
    }
}

int CODBCDriver::FamilyOf(std::string_view dbmsName)
{
    const std::string upper = Upper(dbmsName);
    struct Name {
        const char* text;
        int family;
    };
    // MariaDB speaks the MySQL dialect, backslash escapes included.
    static const Name names[] = {
        {"ORACLE", FAMILY_ORACLE}, {"SQL SERVER", FAMILY_SQLSERVER}, {"SQLSERVER", FAMILY_SQLSERVER},
        {"DB2", FAMILY_DB2}, {"ACCESS", FAMILY_ACCESS}, {"POSTGRESQL", FAMILY_POSTGRESQL},
        {"POSTGRES95", FAMILY_POSTGRESQL}, {"MYSQL", FAMILY_MYSQL}, {"MARIADB", FAMILY_MYSQL},
    };
    for (const Name& n : names)
        if (upper.find(n.text) != std::string::npos)
            return n.family;
    return FAMILY_OTHER;
}

bool CODBCDriver::Connect(const char* user, const char* password, const char* server)
{
    if (!m_odbc.IsLoaded() && !LoadClientLibrary())
        return false;
    if (HasOpenLink()) {
        // An editable result whose session was lost waits for the next connection
        // that succeeds (this one may fail while the server comes back).
        if (!m_connected.load() && m_editable)
            m_lost_result = LostResult{TakeEdits(m_place, m_sql, m_field_count), m_column_descs, m_edit_owner,
                                       m_edit_table};
        Disconnect();
    }
    CBusyHold hold(*this);
    const std::string place = ConnectionPlace({user ? user : "", server ? server : ""});
    if (m_hdbc == SQL_NULL_HDBC && !AllocateHandles()) {
        m_error = kLoadError;
        return false;
    }
    const SQLRETURN rc = m_odbc.SQLConnect(m_hdbc, Bytes(server ? server : ""), SQL_NTS,
                                           Bytes(user ? user : ""), SQL_NTS, Bytes(password ? password : ""),
                                           SQL_NTS);
    if (!Ok(rc)) {
        SetConnectionError();
        // A handle that failed to connect is not used again.
        FreeHandles();
        AllocateHandles();
        return false;
    }
    m_dbms_version = InfoText(SQL_DBMS_VER);
    m_dbms_name = InfoText(SQL_DBMS_NAME);
    m_dbms_family = FamilyOf(m_dbms_name);
    m_dsn = InfoText(SQL_DATA_SOURCE_NAME);
    m_user = InfoText(SQL_USER_NAME);
    m_database = InfoText(SQL_DATABASE_NAME);
    m_search_escape = InfoText(SQL_SEARCH_PATTERN_ESCAPE);
    if (m_search_escape == "---")
        m_search_escape.clear();
    // A blank says the source quotes no identifiers.
    m_identifier_quote = InfoText(SQL_IDENTIFIER_QUOTE_CHAR);
    if (m_identifier_quote == "---" || m_identifier_quote == " ")
        m_identifier_quote.clear();
    SQLUSMALLINT txn = SQL_TC_ALL;
    SQLSMALLINT length = 0;
    m_odbc.SQLGetInfo(m_hdbc, SQL_TXN_CAPABLE, &txn, sizeof txn, &length);
    m_txn_capable = txn != SQL_TC_NONE;

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!Ok(m_odbc.SQLAllocStmt(m_hdbc, &stmt))) {
        SetConnectionError();
        const std::string error = m_error;
        m_odbc.SQLDisconnect(m_hdbc);
        ResetConnectionState();
        m_error = error;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_handle_mutex);
        m_hstmt = stmt;
    }
    m_error.clear();
    m_diag_state.clear();
    m_place = place;
    // Connected again to the same data source and login, the lost session's editable
    // result stays editable: the grid's marked rows can still be written. Anywhere
    // else it is dropped.
    if (m_lost_result && m_lost_result->edits.place == m_place) {
        LostResult& kept = *m_lost_result;
        RestoreEdits(kept.edits, m_sql, m_field_count);
        m_column_descs = std::move(kept.column_descs);
        m_edit_owner = std::move(kept.edit_owner);
        m_edit_table = std::move(kept.edit_table);
        m_stmt_kind = STMTKIND_ROWS;
        m_editable = true;
    }
    m_lost_result.reset();
    m_connected = true;
    return true;
}

bool CODBCDriver::Disconnect()
{
    CancelQuery();
    CBusyHold hold(*this);
    if (HasOpenLink()) {
        {
            std::lock_guard<std::mutex> lock(m_handle_mutex);
            m_odbc.SQLFreeStmt(m_hstmt, SQL_CLOSE);
            m_odbc.SQLFreeStmt(m_hstmt, SQL_DROP);
            m_hstmt = SQL_NULL_HSTMT;
        }
        m_odbc.SQLDisconnect(m_hdbc);
        // A new environment and connection handle, ready for the next connect.
        FreeHandles();
        AllocateHandles();
    }
    ResetConnectionState();
    return true;
}

void CODBCDriver::ResetConnectionState()
{
    for (std::string* text : {&m_error, &m_user, &m_dsn, &m_database, &m_sql, &m_dbms_version, &m_dbms_name,
                              &m_search_escape, &m_object_name, &m_last_index_name, &m_table_qualifier,
                              &m_table_owner, &m_edit_owner, &m_edit_table, &m_identifier_quote})
        text->clear();
    m_connected = false;
    m_cancel = false;
    m_cursor_open = false;
    m_cursor_cancelled = false;
    m_dbms_family = FAMILY_OTHER;
    m_txn_capable = false;
    m_stmt_kind = STMTKIND_OTHER;
    m_row_count = m_field_count = 0;
    m_affected = -1;
    m_eof = true;
    m_column_descs.assign(1, CODBCColumnDesc());
    m_values.clear();
    m_nulls.clear();
    m_editable = m_has_primary_key = m_key_in_result = false;
    m_user_transaction = false;
    m_write_unit = RowWriteUnit::None;
    m_write_back.Reset();
    m_kind_index = 0;
    m_list_restart = m_columns_restart = m_indexes_restart = true;
    ClearRowCache();
    AddNullCacheRow();
}

bool CODBCDriver::IsConnected() { return m_connected.load(); }

// The handles stay for Disconnect or the next Connect to close; from the loss on
// the driver counts as disconnected.
void CODBCDriver::AfterCall()
{
    const bool failed = std::exchange(m_diag_read, false);
    if (failed && m_connected.load() && IsConnectionDead()) {
        m_connected = false;
        ReportConnectionLost();
    }
}

bool CODBCDriver::IsConnectionDead()
{
    // Class 08 (link failure, connection not open) and the server's own end of the
    // session (PostgreSQL's administrator and crash shutdown) say it by the state.
    if (m_diag_state.compare(0, 2, "08") == 0 || m_diag_state == "57P01" || m_diag_state == "57P02")
        return true;
    // Not every driver gives such a state (MariaDB's "server has gone away" comes
    // with none): the driver itself is asked.
    SQLUINTEGER dead = SQL_CD_FALSE;
    return Ok(m_odbc.SQLGetConnectAttr(m_hdbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))
        && dead == SQL_CD_TRUE;
}

// ---- texts -------------------------------------------------------------------

void CODBCDriver::GetLoginUser(std::string& out) { out = m_user; }
void CODBCDriver::GetServerName(std::string& out) { out = m_dsn; }
void CODBCDriver::GetServerVersion(std::string& out) { out = m_dbms_name + " version " + m_dbms_version; }
void CODBCDriver::GetDbmsName(std::string& out) { out = m_dbms_name; }
void CODBCDriver::GetDatabaseName(std::string& out) { out = m_database.empty() ? m_user : m_database; }
void CODBCDriver::GetConnectionCaption(std::string& out) { out = "ﾃﾞｰﾀｿｰｽ:" + m_dsn + " ﾕｰｻﾞ:" + m_user; }
void CODBCDriver::GetConnectionKey(std::string& out) { out = "odbc-" + m_dsn + "-" + m_user; }

int CODBCDriver::GetDbKind() { return DBKIND_ODBC; }
bool CODBCDriver::HasColumnLength() { return true; }
bool CODBCDriver::HasColumnKey() { return false; }
bool CODBCDriver::HasColumnDefault() { return false; }
bool CODBCDriver::HasColumnComment() { return false; }
bool CODBCDriver::ViewHasSource() { return false; }
bool CODBCDriver::CanExplain() { return false; }
bool CODBCDriver::CanBeginTransaction() { return m_txn_capable; }
bool CODBCDriver::CanCommit() { return m_txn_capable; }
bool CODBCDriver::CanRollback() { return m_txn_capable; }

// ---- statements --------------------------------------------------------------

void CODBCDriver::SetSQL(const char* sql) { m_sql = sql ? sql : ""; }
void CODBCDriver::GetSQL(std::string& out) { out = m_sql; }

int CODBCDriver::StatementKindOf(const std::string& sql) const
{
    // The statement's first six bytes: a leading blank or comment counts as other.
    const std::string head = Upper(std::string_view(sql).substr(0, 6));
    if (head == "UPDATE" || head == "DELETE" || head == "INSERT")
        return STMTKIND_DML;
    return STMTKIND_OTHER;
}

bool CODBCDriver::HasSession()
{
    // After a loss the handles wait for Disconnect, and nothing else may reach the
    // driver through them: MariaDB's reads memory it freed with the session.
    return m_hstmt != SQL_NULL_HSTMT && m_connected.load();
}

void CODBCDriver::CloseCursor()
{
    if (m_hstmt != SQL_NULL_HSTMT)
        m_odbc.SQLFreeStmt(m_hstmt, SQL_CLOSE);
    m_cursor_open = false;
    m_cursor_cancelled = false;
}

int CODBCDriver::Execute()
{
    CBusyHold hold(*this);
    if (IsCancelRequested())
        return DBRES_CANCELLED;
    if (!HasSession()) {
        m_error = kNotConnected;
        return DBRES_ERROR;
    }
    CloseCursor();
    m_field_count = 0;
    m_row_count = 0;
    m_affected = -1;
    m_eof = true;
    m_values.clear();
    m_stmt_kind = STMTKIND_OTHER;
    m_editable = m_has_primary_key = m_key_in_result = false;
    m_write_back.Reset();
    if (IsCancelRequested())
        return DBRES_CANCELLED;

    TraceSQL(m_sql.c_str());
    const SQLRETURN rc = m_odbc.SQLExecDirect(m_hstmt, Bytes(m_sql.c_str()), SQLINTEGER(m_sql.size()));
    // No data: a searched UPDATE or DELETE that met no row.
    if (!Ok(rc) && rc != SQL_NO_DATA) {
        SetStatementError();
        return IsCancelRequested() ? DBRES_CANCELLED : DBRES_ERROR;
    }
    SQLSMALLINT columns = 0;
    if (!Ok(m_odbc.SQLNumResultCols(m_hstmt, &columns))) {
        SetStatementError();
        return DBRES_ERROR;
    }
    m_field_count = columns;
    if (m_field_count == 0) {
        m_stmt_kind = StatementKindOf(m_sql);
        SQLLEN rows = -1;
        m_affected = Ok(m_odbc.SQLRowCount(m_hstmt, &rows)) ? int(rows) : -1;
        if (rc == SQL_NO_DATA && m_affected < 0)
            m_affected = 0;
        return DBRES_OK;
    }
    m_stmt_kind = STMTKIND_ROWS;
    DescribeColumns();
    DetectEditable();
    ClearRowCache();
    AddNullCacheRow();
    m_cursor_open = true;
    m_eof = false;
    const int status = FetchRow();
    if (status == DBRES_OK && IsCancelRequested())
        m_cursor_cancelled = true;
    return status;
}

void CODBCDriver::DescribeColumns()
{
    m_column_descs.assign(size_t(m_field_count) + 1, CODBCColumnDesc());
    for (int i = 1; i <= m_field_count; ++i) {
        CODBCColumnDesc& desc = m_column_descs[size_t(i)];
        SQLCHAR name[256] = {0};
        SQLSMALLINT nameLength = 0, type = SQL_CHAR, scale = 0, nullable = 0;
        SQLULEN size = 1;
        if (Ok(m_odbc.SQLDescribeCol(m_hstmt, SQLUSMALLINT(i), name, sizeof name, &nameLength, &type, &size,
                                     &scale, &nullable))) {
            desc.name = reinterpret_cast<char*>(name);
            desc.type = type;
            desc.size = long(size);
        }
        SQLLEN number = 0;
        if (Ok(m_odbc.SQLColAttributes(m_hstmt, SQLUSMALLINT(i), SQL_COLUMN_UNSIGNED, nullptr, 0, nullptr, &number)))
            desc.is_unsigned = number != 0;
        desc.quoted = !IsBareType(desc.type);
        if (m_dbms_family == FAMILY_POSTGRESQL && desc.type == SQL_FLOAT) {
            SQLCHAR typeName[64] = {0};
            SQLSMALLINT typeLength = 0;
            if (Ok(m_odbc.SQLColAttributes(m_hstmt, SQLUSMALLINT(i), SQL_COLUMN_TYPE_NAME, typeName,
                                           sizeof typeName, &typeLength, nullptr))
                && std::strcmp(reinterpret_cast<char*>(typeName), "money") == 0)
                desc.quoted = true;
        }
        desc.binary = IsBinaryType(desc.type);
        desc.datetime = desc.type == SQL_DATE || desc.type == SQL_TIME || desc.type == SQL_TIMESTAMP;
        number = SQL_ATTR_READWRITE_UNKNOWN;
        if (Ok(m_odbc.SQLColAttributes(m_hstmt, SQLUSMALLINT(i), SQL_COLUMN_UPDATABLE, nullptr, 0, nullptr, &number)))
            desc.updatable = number != SQL_ATTR_READONLY;
        if (desc.binary)
            desc.updatable = false;
        SQLCHAR table[256] = {0};
        SQLSMALLINT tableLength = 0;
        if (Ok(m_odbc.SQLColAttributes(m_hstmt, SQLUSMALLINT(i), SQL_COLUMN_TABLE_NAME, table, sizeof table,
                                       &tableLength, nullptr)))
            desc.table = reinterpret_cast<char*>(table);
        // An ODBC 3 driver says which table column an aliased one is.
        SQLCHAR base[256] = {0};
        SQLSMALLINT baseLength = 0;
        if (Ok(m_odbc.SQLColAttributes(m_hstmt, SQLUSMALLINT(i), SQL_DESC_BASE_COLUMN_NAME, base, sizeof base,
                                       &baseLength, nullptr)))
            desc.base_name = reinterpret_cast<char*>(base);
    }
}

int CODBCDriver::FetchRow()
{
    const SQLRETURN rc = m_odbc.SQLFetch(m_hstmt);
    if (Ok(rc)) {
        ++m_row_count;
        ReadRow();
        return DBRES_OK;
    }
    m_eof = true;
    m_values.clear();
    const bool cancelled = IsCancelRequested() || m_cursor_cancelled.load();
    if (rc == SQL_NO_DATA) {
        CloseCursor();
        return cancelled ? DBRES_CANCELLED : DBRES_OK;
    }
    SetStatementError();
    CloseCursor();
    return cancelled ? DBRES_CANCELLED : DBRES_ERROR;
}

int CODBCDriver::FetchNext()
{
    CBusyHold hold(*this);
    if (m_eof)
        return DBRES_OK;
    if (IsCancelRequested() || m_cursor_cancelled.load()) {
        m_eof = true;
        m_values.clear();
        CloseCursor();
        return DBRES_CANCELLED;
    }
    return FetchRow();
}

void CODBCDriver::ReadRow()
{
    m_values.resize(size_t(m_field_count));
    m_nulls.assign(size_t(m_field_count), false);
    for (int c = 0; c < m_field_count; ++c) {
        bool isNull = false;
        m_values[size_t(c)] = ReadValue(c + 1, isNull);
        m_nulls[size_t(c)] = isNull;
    }
}

bool CODBCDriver::ReadPieces(SQLUSMALLINT col, SQLSMALLINT cType, std::string& out, bool& isNull)
{
    // Character data ends each piece with a NUL the driver adds; binary data does not.
    const size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
    std::string buf(kPiece, '\0');
    out.clear();
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = m_odbc.SQLGetData(m_hstmt, col, cType, buf.data(), SQLLEN(buf.size()), &indicator);
        if (rc == SQL_NO_DATA)
            return true;
        if (!Ok(rc))
            return false;
        if (indicator == SQL_NULL_DATA) {
            out.clear();
            isNull = true;
            return true;
        }
        const bool cut = rc == SQL_SUCCESS_WITH_INFO && StatementState() == "01004";
        size_t piece = buf.size() - terminator;
        if (!cut && indicator != SQL_NO_TOTAL && size_t(indicator) < piece)
            piece = size_t(indicator);
        out.append(buf.data(), piece);
        if (!cut)
            return true;
    }
}

std::string CODBCDriver::ReadValue(int col, bool& isNull)
{
    const CODBCColumnDesc& desc = m_column_descs[size_t(col)];
    const SQLUSMALLINT c = SQLUSMALLINT(col);
    SQLLEN indicator = 0;
    auto read = [&](SQLSMALLINT cType, void* value, SQLLEN size) {
        const bool ok = Ok(m_odbc.SQLGetData(m_hstmt, c, cType, value, size, &indicator));
        isNull = ok && indicator == SQL_NULL_DATA;
        return ok && !isNull;
    };
    switch (desc.type) {
    case SQL_INTEGER:
        if (desc.is_unsigned) {
            SQLUINTEGER v = 0;
            return read(SQL_C_ULONG, &v, sizeof v) ? Format("%u", unsigned(v)) : std::string();
        } else {
            SQLINTEGER v = 0;
            return read(SQL_C_SLONG, &v, sizeof v) ? Format("%d", int(v)) : std::string();
        }
    case SQL_SMALLINT:
        if (desc.is_unsigned) {
            SQLUSMALLINT v = 0;
            return read(SQL_C_USHORT, &v, sizeof v) ? Format("%d", int(v)) : std::string();
        } else {
            SQLSMALLINT v = 0;
            return read(SQL_C_SSHORT, &v, sizeof v) ? Format("%d", int(v)) : std::string();
        }
    case SQL_BIT: {
        unsigned char v = 0;
        return read(SQL_C_BIT, &v, sizeof v) ? Format("%d", int(v)) : std::string();
    }
    case SQL_TINYINT:
        // Signed unless the column says otherwise (-1 must not read as 255).
        if (desc.is_unsigned) {
            unsigned char v = 0;
            return read(SQL_C_UTINYINT, &v, sizeof v) ? Format("%d", int(v)) : std::string();
        } else {
            signed char v = 0;
            return read(SQL_C_STINYINT, &v, sizeof v) ? Format("%d", int(v)) : std::string();
        }
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        double v = 0;
        return read(SQL_C_DOUBLE, &v, sizeof v) ? Format("%.15G", v) : std::string();
    }
    case SQL_REAL: {
        float v = 0;
        return read(SQL_C_FLOAT, &v, sizeof v) ? Format("%.7G", double(v)) : std::string();
    }
    default: {
        // Every other type as text (binary as its bytes), whole however long.
        std::string out;
        if (!ReadPieces(c, desc.binary ? SQL_C_BINARY : SQL_C_CHAR, out, isNull))
            out.clear();
        return out;
    }
    }
}

int CODBCDriver::GetColumnCount() { return m_field_count; }
bool CODBCDriver::IsEOF() { return m_eof; }
int CODBCDriver::GetRowCount() { return m_stmt_kind == STMTKIND_ROWS ? m_row_count : m_affected; }
int CODBCDriver::GetStatementKind() { return m_stmt_kind; }

void CODBCDriver::GetValue(int col, std::string& out)
{
    if (col < 0 || size_t(col) >= m_values.size())
        return;
    out = m_values[size_t(col)];
}

bool CODBCDriver::IsValueNull(int col)
{
    return col >= 0 && size_t(col) < m_nulls.size() && m_nulls[size_t(col)];
}

void CODBCDriver::GetColumnName(int col, std::string& out)
{
    if (col >= 0 && size_t(col) + 1 < m_column_descs.size())
        out = m_column_descs[size_t(col) + 1].name;
}

int CODBCDriver::GetColumnType(int col)
{
    if (col >= 0 && size_t(col) + 1 < m_column_descs.size())
        return m_column_descs[size_t(col) + 1].type;
    return 0;
}

// ---- result editing -------------------------------------------------------------

namespace {

const char* const kNotEditable = "現在の検索結果は更新できません。\r\n";
const char* const kNoUpdatable = "更新可能なフィールドがない為、更新処理は行われません。";
const char* const kAllNull = "全てのフィールドにNULLが指定されている為、INSERT処理を行う事が出来ません。";
const char* const kTooManyKeys = "テーブルのカラム数が多すぎる為、プライマリキーのチェックを行う事が出来ませんでした。";
const char* const kSavepoint = "varnolt_row_write";

// A name as the statement wrote it, without the quotes around it.
std::string Unquoted(std::string_view name)
{
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '`' || name.front() == '[') &&
        (name.back() == '"' || name.back() == '`' || name.back() == ']'))
        return std::string(name.substr(1, name.size() - 2));
    return std::string(name);
}

bool SameName(std::string_view a, std::string_view b)
{
    return Upper(a) == Upper(b);
}

} // namespace

std::string CODBCDriver::OracleDateFormat(std::string_view value)
{
    const char* separator = value.find('-') != std::string_view::npos   ? "-"
                            : value.find('/') != std::string_view::npos ? "/"
                                                                        : "";
    // A four-digit year is longer than two bytes before the first separator, or than
    // six before the time (YYYYMMDD against YYMMDD) without one.
    const size_t yearEnd = *separator ? value.find(*separator) : value.find(' ');
    const size_t yearLength = yearEnd == std::string_view::npos ? value.size() : yearEnd;
    const bool fourDigits = yearLength > (*separator ? 2u : 6u);
    std::string format = fourDigits ? "YYYY" : "YY";
    format += std::string(separator) + "MM" + separator + "DD";
    if (value.find(' ') != std::string_view::npos)
        format += " HH24:MI:SS";
    return format;
}

std::string CODBCDriver::Literal(int family, const CODBCColumnDesc& desc, std::string_view value)
{
    // Single quotes doubled; a MySQL-family server also reads backslashes as escapes.
    std::string body;
    for (size_t i = 0; i < value.size();) {
        const size_t n = platform::CharLength(value, i);
        if (n == 1 && (value[i] == '\'' || (value[i] == '\\' && family == FAMILY_MYSQL)))
            body += value[i];
        body.append(value.substr(i, n));
        i += n;
    }
    if (family == FAMILY_ORACLE && desc.datetime)
        return "TO_DATE('" + body + "','" + OracleDateFormat(value) + "')";
    if (family == FAMILY_SQLSERVER && desc.binary) {
        const char* type = desc.type == SQL_LONGVARBINARY ? "image" : desc.type == SQL_VARBINARY ? "varbinary"
                                                                                                   : "binary";
        return std::string("CONVERT(") + type + ",'" + body + "')";
    }
    if (desc.quoted)
        return "'" + body + "'";
    return std::string(value);
}

bool CODBCDriver::IsBareColumn(int col) const
{
    const CODBCColumnDesc& desc = m_column_descs[size_t(col) + 1];
    return !desc.quoted && !(m_dbms_family == FAMILY_ORACLE && desc.datetime) &&
           !(m_dbms_family == FAMILY_SQLSERVER && desc.binary);
}

void CODBCDriver::QuoteValue(int col, std::string_view value, std::string& out)
{
    if (col < 0 || size_t(col) + 1 >= m_column_descs.size()) {
        CDbDriver::QuoteValue(col, value, out);
        return;
    }
    // A value that is no number never stands bare (CheckNumbers refuses it before a
    // write; a literal asked for elsewhere is quoted instead).
    CODBCColumnDesc desc = m_column_descs[size_t(col) + 1];
    if (IsBareColumn(col) && !CWriteBack::IsFiniteNumber(value))
        desc.quoted = true;
    out = Literal(m_dbms_family, desc, value);
}

void CODBCDriver::FormatLiteral(int col, const char* value, std::string& out)
{
    const std::string_view v = value ? value : "";
    if (v.empty())
        out = "NULL";
    else
        QuoteValue(col, v, out);
}

std::string CODBCDriver::QuoteIdentifier(std::string_view name) const
{
    if (m_identifier_quote.empty())
        return std::string(name);
    std::string out = m_identifier_quote;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name.substr(i, m_identifier_quote.size()) == m_identifier_quote)
            out += m_identifier_quote;
        out += name[i];
    }
    return out + m_identifier_quote;
}

void CODBCDriver::QuoteName(const char* name, std::string& out)
{
    const std::string_view n = name ? name : "";
    const size_t dot = n.find('.');
    out = dot == std::string_view::npos ? QuoteIdentifier(n)
                                        : QuoteIdentifier(n.substr(0, dot)) + "." + QuoteIdentifier(n.substr(dot + 1));
}

void CODBCDriver::DetectEditable()
{
    m_editable = false;
    m_write_back.Reset();
    m_edit_owner.clear();
    m_edit_table.clear();
    if (m_field_count <= 0 || m_field_count > CRowCache::MAX_COLUMNS)
        return;
    // A SELECT as written, without comments, with a word after FROM.
    std::string stripped, word;
    m_util.StripComments(m_sql, stripped);
    if (stripped != m_sql || Upper(std::string_view(m_sql).substr(0, 6)) != "SELECT")
        return;
    const char* from = m_util.FindKeyword(m_sql.c_str(), "FROM");
    if (!from || !m_util.GetWordAfterFrom(from, word) || word.empty())
        return;
    // owner.table or table; the columns must all come from that table.
    const size_t dot = word.find('.');
    const std::string owner = dot == std::string::npos ? std::string() : Unquoted(std::string_view(word).substr(0, dot));
    const std::string table = Unquoted(dot == std::string::npos ? std::string_view(word) : std::string_view(word).substr(dot + 1));
    const std::string& reported = m_column_descs[1].table;
    if (reported.empty() || !SameName(reported, table))
        return;
    std::vector<std::string> columns;
    for (int c = 0; c < m_field_count; ++c) {
        const CODBCColumnDesc& desc = m_column_descs[size_t(c) + 1];
        if (desc.table != reported)
            return;
        const std::string& name = desc.base_name.empty() ? desc.name : desc.base_name;
        for (int k = 0; k < c; ++k) {
            const CODBCColumnDesc& other = m_column_descs[size_t(k) + 1];
            if ((other.base_name.empty() ? other.name : other.base_name) == name)
                return;
        }
        columns.push_back(QuoteIdentifier(name));
    }
    m_edit_owner = owner;
    m_edit_table = reported;
    m_write_back.SetTarget((owner.empty() ? "" : QuoteIdentifier(owner) + ".") + QuoteIdentifier(reported),
                           std::move(columns));
    m_editable = true;
}

bool CODBCDriver::IsEditable() { return m_editable; }
bool CODBCDriver::HasPrimaryKey() { return m_has_primary_key; }
bool CODBCDriver::HasKeyColumnsInResult() { return m_key_in_result; }

void CODBCDriver::CacheRow(int row)
{
    if (!m_editable || row < 1)
        return;
    // The row just read comes from the values read (a NULL as NULL); any other row
    // takes the values last given.
    const bool current = row == m_row_count && m_values.size() == size_t(m_field_count);
    std::vector<const char*> values(static_cast<size_t>(m_field_count));
    for (int c = 0; c < m_field_count; ++c) {
        if (current) {
            if (!m_nulls[size_t(c)])
                values[c] = m_values[size_t(c)].c_str();
        } else {
            const CWriteBack::Value& v = m_write_back.GetValue(c);
            if (!v.null)
                values[c] = v.text.c_str();
        }
    }
    StoreCachedRow(row, values);
}

int CODBCDriver::ReadKeyNames(std::vector<std::string>& names)
{
    SQLUSMALLINT supported = SQL_FALSE;
    if (!Ok(m_odbc.SQLGetFunctions(m_hdbc, SQL_API_SQLPRIMARYKEYS, &supported))) {
        SetConnectionError();
        return DBRES_ERROR;
    }
    CloseCursor();
    m_eof = true;
    m_values.clear();
    SQLCHAR* owner = m_edit_owner.empty() ? nullptr : Bytes(m_edit_owner.c_str());
    const SQLSMALLINT ownerLength = m_edit_owner.empty() ? 0 : SQL_NTS;
    SQLCHAR* table = Bytes(m_edit_table.c_str());
    SQLUSMALLINT nameColumn = 4;
    SQLRETURN rc;
    if (supported) {
        rc = m_odbc.SQLPrimaryKeys(m_hstmt, nullptr, 0, owner, ownerLength, table, SQL_NTS);
    } else {
        rc = m_odbc.SQLSpecialColumns(m_hstmt, SQL_BEST_ROWID, nullptr, 0, owner, ownerLength, table, SQL_NTS,
                                      SQL_SCOPE_CURROW, SQL_NO_NULLS);
        nameColumn = 2;
    }
    if (!Ok(rc)) {
        SetStatementError();
        return DBRES_ERROR;
    }
    int status = DBRES_OK;
    for (;;) {
        if (names.size() > size_t(CRowCache::MAX_COLUMNS)) {
            m_error = kTooManyKeys;
            status = DBRES_ERROR;
            break;
        }
        rc = m_odbc.SQLFetch(m_hstmt);
        if (rc == SQL_NO_DATA)
            break;
        SQLCHAR name[128] = {0};
        SQLLEN indicator = 0;
        if (!Ok(rc) || !Ok(m_odbc.SQLGetData(m_hstmt, nameColumn, SQL_C_CHAR, name, sizeof name, &indicator)) ||
            indicator == SQL_NULL_DATA) {
            SetStatementError();
            status = DBRES_ERROR;
            break;
        }
        names.emplace_back(reinterpret_cast<char*>(name));
    }
    CloseCursor();
    return status;
}

int CODBCDriver::CheckPrimaryKey()
{
    CBusyHold hold(*this);
    m_has_primary_key = m_key_in_result = false;
    if (!m_editable) {
        m_error = kNotEditable;
        return DBRES_ERROR;
    }
    std::vector<std::string> keys;
    const int status = ReadKeyNames(keys);
    if (status != DBRES_OK)
        return IsCancelRequested() ? DBRES_CANCELLED : status;
    m_has_primary_key = !keys.empty();
    m_key_in_result = m_write_back.SetKeys(keys, [this](const std::string& name) {
        for (int c = 0; c < m_field_count; ++c) {
            const CODBCColumnDesc& desc = m_column_descs[size_t(c) + 1];
            if ((desc.base_name.empty() ? desc.name : desc.base_name) == name)
                return c;
        }
        return -1;
    });
    return DBRES_OK;
}

bool CODBCDriver::CheckNumbers(int row, bool insert)
{
    for (int c = 0; c < m_field_count; ++c) {
        const CWriteBack::Value& v = m_write_back.GetValue(c);
        const bool written = insert ? v.given : m_write_back.IsChanged(m_row_cache, row, c);
        if (written && !v.null && IsBareColumn(c) && !CWriteBack::IsFiniteNumber(v.text)) {
            m_error = "数値の列「" + m_column_descs[size_t(c) + 1].name + "」に数値以外の値「" + v.text +
                      "」は書き込めません。";
            return false;
        }
    }
    return true;
}

int CODBCDriver::WriteEdited(int row, bool update)
{
    CBusyHold hold(*this);
    if (!m_editable) {
        m_error = kNotEditable;
        return DBRES_ERROR;
    }
    if (update) {
        // A read-only column keeps the value it had: it is never SET.
        bool any = false;
        for (int c = 0; c < m_field_count; ++c) {
            if (m_column_descs[size_t(c) + 1].updatable)
                any = true;
            else
                m_write_back.SetValue(c, m_row_cache.View(row, c), m_row_cache.IsNull(row, c), false);
        }
        if (!any) {
            m_error = kNoUpdatable;
            return DBRES_ERROR;
        }
        if (!CheckNumbers(row, false))
            return DBRES_ERROR;
    }
    return WriteByKey(row, update, m_error);
}

int CODBCDriver::UpdateRow(int row) { return WriteEdited(row, true); }
int CODBCDriver::DeleteRow(int row) { return WriteEdited(row, false); }

int CODBCDriver::InsertRow(int* row)
{
    CBusyHold hold(*this);
    if (!m_editable) {
        m_error = kNotEditable;
        return DBRES_ERROR;
    }
    bool any = false;
    for (int c = 0; c < m_field_count; ++c)
        any = any || m_write_back.GetValue(c).given;
    if (!any) {
        m_error = kAllNull;
        return DBRES_ERROR;
    }
    if (!CheckNumbers(0, true))
        return DBRES_ERROR;
    return WriteInsert(row, "", m_error);
}

int CODBCDriver::RunOwnStatement(const std::string& sql, long long* affected)
{
    if (!HasSession()) {
        m_error = kNotConnected;
        return DBRES_ERROR;
    }
    CloseCursor();
    m_eof = true;
    m_values.clear();
    TraceSQL(sql.c_str());
    const SQLRETURN rc = m_odbc.SQLExecDirect(m_hstmt, Bytes(sql.c_str()), SQLINTEGER(sql.size()));
    if (!Ok(rc) && rc != SQL_NO_DATA) {
        SetStatementError();
        return IsCancelRequested() ? DBRES_CANCELLED : DBRES_ERROR;
    }
    if (affected) {
        SQLLEN rows = 0;
        // No data: a searched UPDATE or DELETE that met no row.
        *affected = rc == SQL_NO_DATA ? 0 : Ok(m_odbc.SQLRowCount(m_hstmt, &rows)) ? (long long)rows : -1;
    }
    CloseCursor();
    return DBRES_OK;
}

bool CODBCDriver::BeginRowWrite(std::string& error)
{
    m_write_unit = RowWriteUnit::None;
    if (!m_txn_capable)
        return true; // the source has no transactions: the write stands as it ran
    if (m_user_transaction) {
        // Inside the user's transaction only a savepoint can undo just this write;
        // a source without them runs the write in the user's transaction as it is.
        if (RunOwnStatement(std::string("SAVEPOINT ") + kSavepoint, nullptr) == DBRES_OK)
            m_write_unit = RowWriteUnit::Savepoint;
        m_error.clear();
        return true;
    }
    if (!Ok(m_odbc.SQLSetConnectOption(m_hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF))) {
        SetConnectionError();
        error = m_error;
        return false;
    }
    m_write_unit = RowWriteUnit::Transaction;
    return true;
}

int CODBCDriver::ExecuteRowWrite(const std::string& sql, long long& affected,
                                 std::vector<std::optional<std::string>>*, std::string& error)
{
    const int status = RunOwnStatement(sql, &affected);
    if (status != DBRES_OK)
        error = m_error;
    return status;
}

bool CODBCDriver::EndRowWrite(bool keep, std::string& error)
{
    const RowWriteUnit unit = m_write_unit;
    m_write_unit = RowWriteUnit::None;
    if (unit == RowWriteUnit::Transaction) {
        const bool ok = Ok(m_odbc.SQLTransact(m_henv, m_hdbc, keep ? SQL_COMMIT : SQL_ROLLBACK));
        if (!ok) {
            SetConnectionError();
            error = m_error;
        }
        m_odbc.SQLSetConnectOption(m_hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
        return ok;
    }
    if (unit == RowWriteUnit::Savepoint) {
        const std::string text = m_error;
        if (!keep && RunOwnStatement(std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint, nullptr) != DBRES_OK) {
            error = m_error;
            return false;
        }
        // Not every dialect releases one (Oracle has no RELEASE): a failure is no error.
        RunOwnStatement(std::string("RELEASE SAVEPOINT ") + kSavepoint, nullptr);
        m_error = text;
    }
    return true;
}

bool CODBCDriver::CanUndoRowWrite() const
{
    // Without a transaction or savepoint of its own the write stands as it ran.
    return m_write_unit != RowWriteUnit::None;
}

// ---- transactions --------------------------------------------------------------

int CODBCDriver::RunConnectionCall(SQLRETURN rc)
{
    if (!Ok(rc)) {
        SetConnectionError();
        return DBRES_ERROR;
    }
    m_stmt_kind = STMTKIND_OTHER;
    return DBRES_OK;
}

int CODBCDriver::BeginTransaction()
{
    CBusyHold hold(*this);
    const int status = RunConnectionCall(m_odbc.SQLSetConnectOption(m_hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF));
    if (status == DBRES_OK)
        m_user_transaction = true;
    return status;
}

int CODBCDriver::Commit()
{
    CBusyHold hold(*this);
    const int status = RunConnectionCall(m_odbc.SQLTransact(m_henv, m_hdbc, SQL_COMMIT));
    m_odbc.SQLSetConnectOption(m_hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
    m_user_transaction = false;
    return status;
}

int CODBCDriver::Rollback()
{
    CBusyHold hold(*this);
    const int status = RunConnectionCall(m_odbc.SQLTransact(m_henv, m_hdbc, SQL_ROLLBACK));
    m_odbc.SQLSetConnectOption(m_hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
    m_user_transaction = false;
    return status;
}

// ---- cancel ------------------------------------------------------------------

void CODBCDriver::SendCancel()
{
    std::lock_guard<std::mutex> lock(m_handle_mutex);
    if (m_hstmt != SQL_NULL_HSTMT)
        m_odbc.SQLCancel(m_hstmt);
}

bool CODBCDriver::CancelQuery()
{
    m_cancel_serial = HoldSerial();
    m_cancel = true;
    // Only a call that runs is cancelled: on an idle handle SQLCancel may close the
    // cursor under the reader's feet. Rows not read yet end at the next fetch.
    const bool running = IsHeld() && !IsHeldByThisThread();
    if (m_cursor_open.load())
        m_cursor_cancelled = true;
    if (running)
        SendCancel();
    auto idle = [this] { return !IsHeld() || IsHeldByThisThread(); };
    while (!platform::WaitWithEvents(idle, kCancelResendMs))
        SendCancel();
    m_cancel = false;
    return true;
}

// ---- catalogue -----------------------------------------------------------------------

int CODBCDriver::RunCatalog(const std::function<SQLRETURN(SQLHSTMT)>& call)
{
    CloseCursor();
    m_field_count = 0;
    m_row_count = 0;
    m_eof = true;
    m_values.clear();
    if (!HasSession()) {
        m_error = kNotConnected;
        return DBRES_ERROR;
    }
    if (!Ok(call(m_hstmt))) {
        SetStatementError();
        return IsCancelRequested() ? DBRES_CANCELLED : DBRES_ERROR;
    }
    SQLSMALLINT columns = 0;
    m_odbc.SQLNumResultCols(m_hstmt, &columns);
    m_field_count = columns;
    m_stmt_kind = STMTKIND_ROWS;
    DescribeColumns();
    m_cursor_open = true;
    m_eof = false;
    return FetchRow();
}

std::string CODBCDriver::EscapePattern(std::string_view text) const
{
    if (m_search_escape.empty())
        return std::string(text);
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // A trail byte of a double-byte character may look like "_" or a backslash.
        const size_t n = platform::CharLength(text, i);
        const std::string_view ch = text.substr(i, n);
        if (ch == "_" || ch == "%" || ch == m_search_escape)
            out += m_search_escape;
        out.append(ch);
        i += n;
    }
    return out;
}

void CODBCDriver::RewindObjectKinds() { m_kind_index = 0; }

int CODBCDriver::NextObjectKind(int& kind)
{
    const ObjectKindContext context;
    if (!ObjectKindAt(DBKIND_ODBC, m_kind_index, context, kind))
        return DBRES_END_OF_LIST;
    ++m_kind_index;
    return DBRES_OK;
}

void CODBCDriver::GetObjectKindName(int kind, std::string& out)
{
    if (const char* name = ObjectKindName(DBKIND_ODBC, kind))
        out = name;
}

void CODBCDriver::SelectObjectKind(int kind)
{
    m_object_kind = kind;
    m_list_restart = true;
}

void CODBCDriver::SelectObject(const char* name)
{
    m_object_name = name ? name : "";
    m_columns_restart = true;
    m_indexes_restart = true;
}

int CODBCDriver::NextObjectName(std::string& name)
{
    CBusyHold hold(*this);
    return COdbcCatalog(*this).NextObjectName(name);
}

int CODBCDriver::NextColumnDefinition(CDbColumnDef& col)
{
    CBusyHold hold(*this);
    return COdbcCatalog(*this).NextColumnDefinition(col);
}

int CODBCDriver::NextIndexDefinition(CDbIndexDef& index)
{
    CBusyHold hold(*this);
    return COdbcCatalog(*this).NextIndexDefinition(index);
}

int CODBCDriver::GetObjectProperties(CDbPropertyList& list)
{
    CBusyHold hold(*this);
    return COdbcCatalog(*this).GetObjectProperties(list);
}
