#include "drivers/mysql/mysqldriver.h"

#include "drivers/mysql/mysqlcatalog.h"
#include "platform/sjistext.h"
#include "platform/uicall.h"
#include "util/objkinds.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <mariadb/errmsg.h>
#include <mariadb/mysqld_error.h>
#include <strings.h>

namespace {

// The connect gives up on a host that does not answer instead of freezing the program.
constexpr unsigned kConnectTimeoutSeconds = 10;

// While a cancel is waited out it is sent again at this interval, in case the first
// one reached the server just before the statement began.
constexpr int kCancelResendMs = 500;

// The program's internal text is Shift-JIS; cp932 is the server's name for it.
constexpr const char* kCharset = "cp932";

const char* const kLoadError = "「libmariadb.so.3」ﾛｰﾄﾞ時にｴﾗｰが発生しました。";
const char* const kNotConnected = "データベースに接続されていません。";
const char* const kOutOfMemory = "メモリが不足しています。";

const char* NullIfEmpty(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

// The numbers with which the library or the server says that the connection has
// ended: the server closed it, went down, or killed the session.
bool IsConnectionGone(int error)
{
    switch (error) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        return true;
    default:
        return false;
    }
}

} // namespace

CMySQLDriver::CMySQLDriver()
{
    // MySQL has no INSERT ... DEFAULT VALUES.
    m_write_back.SetDefaultRowForm("() VALUES()");
    ResetConnectionState();
}

CMySQLDriver::~CMySQLDriver()
{
    if (m_conn)
        Disconnect();
    ClearRowCache();
}

// ---- library -----------------------------------------------------------------

bool CMySQLDriver::LoadClientLibrary()
{
    SetOwnError(kLoadError);
    if (!m_my.Load())
        return false;
    m_error.clear();
    return true;
}

bool CMySQLDriver::IsClientLibraryLoaded()
{
    return m_my.IsLoaded();
}

// ---- connection --------------------------------------------------------------

void CMySQLDriver::GetLoginUser(std::string& out) { out = m_user; }
void CMySQLDriver::GetServerName(std::string& out) { out = m_host_info; }

void CMySQLDriver::SetDatabaseName(const char* name)
{
    if (name)
        m_dbname = name;
}

void CMySQLDriver::SetPort(const char* port) { m_port = port && *port ? port : "0"; }

void CMySQLDriver::SetUnixSocket(const char* path)
{
    if (path)
        m_unix_socket = path;
}

void CMySQLDriver::SetCompress(bool on) { m_compress = on; }

MYSQL* CMySQLDriver::OpenConnection(const char* user, const char* password, const char* server)
{
    MYSQL* conn = m_my.mysql_init(nullptr);
    if (!conn) {
        SetOwnError(kOutOfMemory);
        return nullptr;
    }
    const unsigned timeout = kConnectTimeoutSeconds;
    const unsigned noLocalFiles = 0;
    m_my.mysql_options(conn, MYSQL_SET_CHARSET_NAME, kCharset);
    m_my.mysql_options(conn, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // A server must not be able to ask for any of this machine's files.
    m_my.mysql_options(conn, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    // Matched rows, not changed ones: an UPDATE that leaves a row as it was still
    // reports it, which the one-row check of a write-back needs.
    unsigned long flags = CLIENT_FOUND_ROWS;
    if (m_compress)
        flags |= CLIENT_COMPRESS;
    const unsigned port = unsigned(std::strtoul(m_port.c_str(), nullptr, 10));
    if (!m_my.mysql_real_connect(conn, server && *server ? server : nullptr, user, password,
                                 NullIfEmpty(m_dbname), port, NullIfEmpty(m_unix_socket), flags)) {
        SetConnectionError(conn);
        m_my.mysql_close(conn);
        return nullptr;
    }
    return conn;
}

bool CMySQLDriver::Connect(const char* user, const char* password, const char* server)
{
    if (!m_my.IsLoaded() && !LoadClientLibrary())
        return false;
    if (m_conn) {
        // An editable result whose session was lost waits for the next connection
        // that succeeds (this one may fail while the server comes back).
        if (!m_connected.load() && m_editable)
            m_lost_result = LostResult{TakeEdits(m_place, m_sql, m_field_count), m_column_descs, m_auto_increment_col};
        // Closing the old connection (one that was lost among them) must not lose
        // the parameters just set for this one.
        std::string dbname = m_dbname, port = m_port, socket = m_unix_socket;
        const bool compress = m_compress;
        Disconnect();
        m_dbname = std::move(dbname);
        m_port = std::move(port);
        m_unix_socket = std::move(socket);
        m_compress = compress;
    }
    CBusyHold hold(*this);
    const std::string place = PlaceOf(user, server);

    m_conn = OpenConnection(user, password, server);
    if (!m_conn)
        return false;
    // The cancel connection; without it (a login limited to one session) a cancel
    // only waits for the statement to end.
    MYSQL* kill = OpenConnection(user, password, server);
    if (kill) {
        const my_bool reconnect = 1;
        m_my.mysql_options(kill, MYSQL_OPT_RECONNECT, &reconnect);
    }
    {
        std::lock_guard<std::mutex> lock(m_kill_mutex);
        m_kill_conn = kill;
        m_thread_id = m_my.mysql_thread_id(m_conn);
    }
    m_error.clear();
    m_errno = 0;

    m_user = user ? user : "";
    if (m_port == "0")
        m_port.clear();
    m_host_info = m_my.mysql_get_host_info(m_conn);
    const char* version = m_my.mysql_get_server_info(m_conn);
    m_version = std::string("MySQL ") + (version ? version : "");
    ParseVersion(version, m_server_major, m_server_minor, m_server_patch);
    m_place = place;
    // Connected again to the same place, the lost session's editable result stays
    // editable: the grid's marked rows can still be written (the target names its
    // database, the row cache holds the rows' values). Anywhere else it is dropped.
    if (m_lost_result && m_lost_result->edits.place == m_place) {
        LostResult& kept = *m_lost_result;
        RestoreEdits(kept.edits, m_sql, m_field_count);
        m_column_descs = std::move(kept.column_descs);
        m_auto_increment_col = kept.auto_increment_col;
        m_stmt_kind = STMTKIND_ROWS;
        m_editable = true;
    }
    m_lost_result.reset();
    m_connected = true;
    return true;
}

std::string CMySQLDriver::PlaceOf(const char* user, const char* server) const
{
    // No port is port 0.
    return ConnectionPlace({user ? user : "", server ? server : "", m_port.empty() ? "0" : m_port, m_unix_socket,
                            m_dbname});
}

bool CMySQLDriver::Disconnect()
{
    CancelQuery();
    CBusyHold hold(*this);
    ResetConnectionState();
    return true;
}

void CMySQLDriver::ResetConnectionState()
{
    if (m_conn)
        FinishResult();
    {
        std::lock_guard<std::mutex> lock(m_kill_mutex);
        if (m_kill_conn)
            m_my.mysql_close(m_kill_conn);
        m_kill_conn = nullptr;
        m_thread_id = 0;
    }
    if (m_conn)
        m_my.mysql_close(m_conn);
    m_conn = nullptr;

    for (std::string* text : {&m_dbname, &m_sql, &m_error, &m_user, &m_host_info, &m_version,
                              &m_unix_socket, &m_object_name, &m_place})
        text->clear();
    m_port = "0";
    m_errno = 0;
    m_connected = false;
    m_compress = false;
    m_cancel = false;
    m_stream_open = false;
    m_stream_cancelled = false;
    m_server_major = m_server_minor = m_server_patch = 0;
    m_field_count = m_row_count = m_row_number = 0;
    m_eof = true;
    m_stmt_kind = STMTKIND_OTHER;
    m_column_descs.assign(1, CMySQLColumnDesc());
    m_kind_index = 0;
    m_list_restart = m_columns_restart = m_indexes_restart = true;
    m_editable = m_has_primary_key = m_key_in_result = false;
    m_auto_increment_col = -1;
    m_insert_id = 0;
    m_write_unit = RowWriteUnit::None;
    m_write_back.Reset();
    ClearRowCache();
    AddNullCacheRow();
}

bool CMySQLDriver::IsConnected() { return m_connected.load(); }

// The handle stays for Disconnect or the next Connect to close; from the loss on
// the driver counts as disconnected.
void CMySQLDriver::AfterCall()
{
    if (m_connected.load() && m_conn && IsConnectionGone(m_errno)) {
        m_connected = false;
        ReportConnectionLost();
    }
}

// ---- texts -------------------------------------------------------------------

void CMySQLDriver::SetConnectionError(MYSQL* conn)
{
    m_errno = int(m_my.mysql_errno(conn));
    const char* text = m_my.mysql_error(conn);
    m_error = "ERROR " + std::to_string(m_errno) + ": " + (text ? text : "");
}

void CMySQLDriver::SetOwnError(const char* text)
{
    m_errno = -1;
    m_error = text;
}

void CMySQLDriver::GetErrorMessage(std::string& out) { out = m_error; }
void CMySQLDriver::GetServerVersion(std::string& out) { out = m_version; }
void CMySQLDriver::GetDbmsName(std::string& out) { out = "MySQL"; }
void CMySQLDriver::GetDatabaseName(std::string& out) { out = m_dbname; }

void CMySQLDriver::GetConnectionCaption(std::string& out)
{
    out = m_host_info + "(ﾕｰｻﾞ:" + m_user + " DB:" + m_dbname + ")";
}

void CMySQLDriver::GetConnectionKey(std::string& out)
{
    out = "mysql-" + m_host_info + "-" + m_dbname;
}

int CMySQLDriver::GetDbKind() { return DBKIND_MYSQL; }
bool CMySQLDriver::HasColumnLength() { return false; }
bool CMySQLDriver::HasColumnKey() { return true; }
bool CMySQLDriver::HasColumnDefault() { return true; }
bool CMySQLDriver::HasColumnComment() { return false; }
bool CMySQLDriver::ViewHasSource() { return true; }
bool CMySQLDriver::IndexHasSource() { return true; }
bool CMySQLDriver::FunctionHasSource() { return false; }
bool CMySQLDriver::TriggerHasSource() { return false; }
bool CMySQLDriver::ProcedureHasSource() { return false; }
bool CMySQLDriver::TypeHasSource() { return false; }
bool CMySQLDriver::HasStatistics() { return false; }

void CMySQLDriver::ParseVersion(const char* version, int& major, int& minor, int& patch)
{
    major = minor = patch = 0;
    if (!version)
        return;
    const CUtility util;
    const std::string text(version);
    const size_t dot1 = text.find('.');
    if (dot1 == std::string::npos)
        return;
    const std::string majorText = text.substr(0, dot1);
    if (!util.IsInteger(majorText.c_str()))
        return;
    major = std::atoi(majorText.c_str());
    const size_t dot2 = text.find('.', dot1 + 1);
    if (dot2 == std::string::npos)
        return;
    const std::string minorText = text.substr(dot1 + 1, dot2 - dot1 - 1);
    if (!util.IsInteger(minorText.c_str()))
        return;
    minor = std::atoi(minorText.c_str());
    size_t end = dot2 + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end > dot2 + 1)
        patch = std::atoi(text.substr(dot2 + 1, end - dot2 - 1).c_str());
}

bool CMySQLDriver::IsServerAtLeast(int major, int minor, int patch) const
{
    return m_util.IsVersionAtLeast3(m_server_major, m_server_minor, m_server_patch, major, minor,
                                    patch);
}

std::string CMySQLDriver::QuoteName(std::string_view name)
{
    std::string out = "`";
    for (char c : name) {
        if (c == '`')
            out += '`';
        out += c;
    }
    out += '`';
    return out;
}

void CMySQLDriver::QuoteName(const char* name, std::string& out)
{
    out = QuoteName(std::string_view(name ? name : ""));
}

std::string CMySQLDriver::EscapeLikePattern(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = platform::CharLength(text, i);
        if (n == 1 && (text[i] == '_' || text[i] == '%' || text[i] == '\\'))
            out += '\\';
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string CMySQLDriver::EscapeString(std::string_view text) const
{
    std::string buf(text.size() * 2 + 1, '\0');
    if (!m_conn) {
        // Without a connection nothing is sent either; double what the server would
        // read as special, stepping over double-byte characters.
        buf.clear();
        for (size_t i = 0; i < text.size();) {
            const size_t n = platform::CharLength(text, i);
            if (n == 1 && (text[i] == '\'' || text[i] == '\\'))
                buf += text[i];
            buf.append(text.substr(i, n));
            i += n;
        }
        return buf;
    }
    const unsigned long n = m_my.mysql_real_escape_string(m_conn, buf.data(), text.data(),
                                                          static_cast<unsigned long>(text.size()));
    buf.resize(n);
    return buf;
}

// ---- statements --------------------------------------------------------------

void CMySQLDriver::SetSQL(const char* sql) { m_sql = sql ? sql : ""; }
void CMySQLDriver::GetSQL(std::string& out) { out = m_sql; }

int CMySQLDriver::StatementKindOf(const std::string& sql) const
{
    // The statement's first six bytes: a leading blank or comment counts as other.
    std::string head = sql.substr(0, 6);
    for (char& c : head)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    if (head == "UPDATE" || head == "DELETE" || head == "INSERT")
        return STMTKIND_DML;
    return STMTKIND_OTHER;
}

void CMySQLDriver::FinishResult()
{
    // Freeing a result that is being read reads and drops the rest of its rows.
    if (m_result)
        m_my.mysql_free_result(m_result);
    m_result = nullptr;
    m_row = nullptr;
    m_lengths = nullptr;
    m_stream_open = false;
    m_stream_cancelled = false;
    // A procedure answers with more results than the one read.
    while (m_conn && m_my.mysql_more_results(m_conn)) {
        if (m_my.mysql_next_result(m_conn) != 0)
            break;
        if (MYSQL_RES* rest = m_my.mysql_use_result(m_conn))
            m_my.mysql_free_result(rest);
    }
}

int CMySQLDriver::Execute()
{
    CBusyHold hold(*this);
    if (IsCancelRequested())
        return DBRES_CANCELLED;
    if (!m_conn) {
        SetOwnError(kNotConnected);
        return DBRES_ERROR;
    }
    // The rest of an answer nobody read to its end goes first: the connection carries
    // one statement at a time.
    FinishResult();
    m_field_count = 0;
    m_row_count = 0;
    m_row_number = 0;
    m_eof = true;
    m_editable = false;
    m_has_primary_key = m_key_in_result = false;
    m_auto_increment_col = -1;
    m_write_back.Reset();
    if (IsCancelRequested())
        return DBRES_CANCELLED;

    TraceSQL(m_sql.c_str());
    if (m_my.mysql_real_query(m_conn, m_sql.data(), static_cast<unsigned long>(m_sql.size())) != 0) {
        SetConnectionError(m_conn);
        m_stmt_kind = STMTKIND_OTHER;
        return IsCancelRequested() ? DBRES_CANCELLED : DBRES_ERROR;
    }
    m_field_count = int(m_my.mysql_field_count(m_conn));
    if (m_field_count == 0) {
        m_stmt_kind = StatementKindOf(m_sql);
        if (m_stmt_kind == STMTKIND_DML)
            m_row_count = int(m_my.mysql_affected_rows(m_conn));
        FinishResult();
        // The statement has done its work: a cancel now is too late to stop it.
        return DBRES_OK;
    }

    m_result = m_my.mysql_use_result(m_conn);
    if (!m_result) {
        SetConnectionError(m_conn);
        m_field_count = 0;
        m_stmt_kind = STMTKIND_OTHER;
        return IsCancelRequested() ? DBRES_CANCELLED : DBRES_ERROR;
    }
    m_stream_open = true;
    m_stmt_kind = STMTKIND_ROWS;
    ClearRowCache();
    AddNullCacheRow();
    DescribeColumns();
    DetectEditable();
    m_eof = false;
    const int status = ReadNextRow();
    if (status == DBRES_OK && IsCancelRequested())
        m_stream_cancelled = true; // the rows end at the next fetch
    return status;
}

void CMySQLDriver::DescribeColumns()
{
    m_column_descs.assign(size_t(m_field_count) + 1, CMySQLColumnDesc());
    for (int i = 0; i < m_field_count; ++i) {
        const MYSQL_FIELD* field = m_my.mysql_fetch_field_direct(m_result, unsigned(i));
        if (!field)
            continue;
        CMySQLColumnDesc& desc = m_column_descs[size_t(i) + 1];
        desc.name.assign(field->name ? field->name : "", field->name_length);
        desc.org_name.assign(field->org_name ? field->org_name : "", field->org_name_length);
        desc.table.assign(field->table ? field->table : "", field->table_length);
        desc.org_table.assign(field->org_table ? field->org_table : "", field->org_table_length);
        desc.db.assign(field->db ? field->db : "", field->db_length);
        desc.type = int(field->type);
        desc.length = int(field->length);
        desc.flags = field->flags;
    }
}

int CMySQLDriver::ReadNextRow()
{
    m_row = m_my.mysql_fetch_row(m_result);
    if (m_row) {
        m_lengths = m_my.mysql_fetch_lengths(m_result);
        m_row_count = ++m_row_number;
        return DBRES_OK;
    }
    // The end of the rows, or a failure (a cancel among them) after some of them.
    m_lengths = nullptr;
    m_eof = true;
    m_stream_open = false;
    const bool cancelled = IsCancelRequested() || m_stream_cancelled.load();
    m_stream_cancelled = false;
    if (m_my.mysql_errno(m_conn) != 0) {
        SetConnectionError(m_conn);
        FinishResult();
        return cancelled ? DBRES_CANCELLED : DBRES_ERROR;
    }
    return cancelled ? DBRES_CANCELLED : DBRES_OK;
}

int CMySQLDriver::FetchNext()
{
    CBusyHold hold(*this);
    if (m_eof)
        return DBRES_OK;
    if (IsCancelRequested() || m_stream_cancelled.load()) {
        // The server has been told to stop; what it still sends is dropped.
        m_eof = true;
        FinishResult();
        return DBRES_CANCELLED;
    }
    return ReadNextRow();
}

int CMySQLDriver::GetColumnCount() { return m_field_count; }
bool CMySQLDriver::IsEOF() { return m_eof; }
int CMySQLDriver::GetRowCount() { return m_row_count; }
int CMySQLDriver::GetStatementKind() { return m_stmt_kind; }

void CMySQLDriver::GetValue(int col, std::string& out)
{
    if (!m_row || !m_lengths || col < 0 || col >= m_field_count)
        return;
    // By its length, so a NUL inside a value does not cut it; a NULL is an empty text.
    if (!m_row[col])
        out.clear();
    else
        out.assign(m_row[col], size_t(m_lengths[col]));
}

bool CMySQLDriver::IsValueNull(int col)
{
    return m_row && col >= 0 && col < m_field_count && !m_row[col];
}

void CMySQLDriver::GetColumnName(int col, std::string& out)
{
    if (col >= 0 && size_t(col) + 1 < m_column_descs.size())
        out = m_column_descs[size_t(col) + 1].name;
}

int CMySQLDriver::GetColumnType(int col)
{
    if (col >= 0 && size_t(col) + 1 < m_column_descs.size())
        return m_column_descs[size_t(col) + 1].type;
    return 0;
}

int CMySQLDriver::FindColumn(const char* name) const
{
    for (size_t i = 1; i < m_column_descs.size(); ++i)
        if (strcasecmp(m_column_descs[i].name.c_str(), name) == 0)
            return int(i) - 1;
    return -1;
}

// ---- result editing -------------------------------------------------------------

namespace {

const char* const kNotEditable = "現在の検索結果は更新できません。\r\n";
const char* const kTooManyColumns =
    "テーブルのカラム数が多すぎる為、プライマリキーのチェックを行う事が出来ませんでした。";
// The server's "unknown system variable": a server too old to say whether a
// transaction is open.
constexpr unsigned kUnknownSystemVariable = 1193;

// Types whose literals may stand bare: the integers, the floating and fixed-point
// numbers and YEAR. A TIMESTAMP is a date text and is quoted.
bool IsNumericType(int type)
{
    switch (type) {
    case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_TINY: case MYSQL_TYPE_SHORT: case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE: case MYSQL_TYPE_LONGLONG: case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR: case MYSQL_TYPE_NEWDECIMAL:
        return true;
    default:
        return false;
    }
}

} // namespace

void CMySQLDriver::DetectEditable()
{
    m_editable = false;
    m_auto_increment_col = -1;
    m_write_back.Reset();
    if (m_field_count <= 0 || m_field_count > CRowCache::MAX_COLUMNS)
        return;
    // A SELECT as written, without comments, with a FROM.
    std::string stripped;
    m_util.StripComments(m_sql, stripped);
    if (stripped != m_sql || strncasecmp(m_sql.c_str(), "SELECT", 6) != 0)
        return;
    std::string word;
    const char* from = m_util.FindKeyword(m_sql.c_str(), "FROM");
    if (!from || !m_util.GetWordAfterFrom(from, word) || word.empty())
        return;
    // Every column straight from one table under one name (a join of two tables, or
    // of one table with itself, is read-only), each column of it at most once.
    const CMySQLColumnDesc& first = m_column_descs[1];
    if (first.org_table.empty() || first.db.empty())
        return;
    std::vector<std::string> columns;
    int autoIncrement = -1;
    for (int c = 0; c < m_field_count; ++c) {
        const CMySQLColumnDesc& desc = m_column_descs[size_t(c) + 1];
        if (desc.org_name.empty() || desc.org_table != first.org_table || desc.db != first.db ||
            desc.table != first.table)
            return;
        for (int k = 0; k < c; ++k)
            if (strcasecmp(m_column_descs[size_t(k) + 1].org_name.c_str(), desc.org_name.c_str()) == 0)
                return;
        columns.push_back(QuoteName(desc.org_name));
        if (desc.flags & AUTO_INCREMENT_FLAG)
            autoIncrement = c;
    }
    m_write_back.SetTarget(QuoteName(first.db) + "." + QuoteName(first.org_table), std::move(columns));
    m_auto_increment_col = autoIncrement;
    m_editable = true;
}

bool CMySQLDriver::RunOwnStatement(const std::string& sql, std::vector<OwnRow>* rows, long long* affected)
{
    if (!m_conn) {
        SetOwnError(kNotConnected);
        return false;
    }
    if (m_result)
        m_eof = true;
    FinishResult();
    TraceSQL(sql.c_str());
    if (m_my.mysql_real_query(m_conn, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        SetConnectionError(m_conn);
        return false;
    }
    if (m_my.mysql_field_count(m_conn) == 0) {
        if (affected)
            *affected = static_cast<long long>(m_my.mysql_affected_rows(m_conn));
        return true;
    }
    MYSQL_RES* result = m_my.mysql_store_result(m_conn);
    if (!result) {
        SetConnectionError(m_conn);
        return false;
    }
    const unsigned fields = m_my.mysql_num_fields(result);
    while (MYSQL_ROW row = m_my.mysql_fetch_row(result)) {
        if (!rows)
            continue;
        const unsigned long* lengths = m_my.mysql_fetch_lengths(result);
        OwnRow values(fields);
        for (unsigned c = 0; c < fields; ++c)
            if (row[c])
                values[c].emplace(row[c], size_t(lengths[c]));
        rows->push_back(std::move(values));
    }
    // A statement with a result (INSERT ... RETURNING) touched the rows it returned.
    if (affected)
        *affected = static_cast<long long>(m_my.mysql_affected_rows(m_conn));
    m_my.mysql_free_result(result);
    return true;
}

bool CMySQLDriver::IsEditable() { return m_editable; }
bool CMySQLDriver::HasPrimaryKey() { return m_has_primary_key; }
bool CMySQLDriver::HasKeyColumnsInResult() { return m_key_in_result; }

void CMySQLDriver::CacheRow(int row)
{
    if (!m_editable || row < 1)
        return;
    std::vector<std::string> texts(static_cast<size_t>(m_field_count));
    std::vector<const char*> values(static_cast<size_t>(m_field_count));
    const bool current = row == m_row_number && m_row && m_lengths;
    for (int c = 0; c < m_field_count; ++c) {
        if (current) {
            // The row being read comes from the result itself, a NULL as NULL.
            if (!m_row[c])
                continue;
            texts[c].assign(m_row[c], size_t(m_lengths[c]));
        } else {
            // Any other row takes the values last given (an empty text as NULL).
            const CWriteBack::Value& v = m_write_back.GetValue(c);
            if (v.null)
                continue;
            texts[c] = v.text;
        }
        values[c] = texts[c].c_str();
    }
    StoreCachedRow(row, values);
}

int CMySQLDriver::CheckPrimaryKey()
{
    CBusyHold hold(*this);
    m_has_primary_key = m_key_in_result = false;
    if (!m_editable) {
        SetOwnError(kNotEditable);
        return DBRES_ERROR;
    }
    std::vector<OwnRow> fields;
    if (!RunOwnStatement("SHOW COLUMNS FROM " + m_write_back.Table(), &fields))
        return IsCancelRequested() ? DBRES_CANCELLED : DBRES_ERROR;
    if (fields.size() > size_t(CRowCache::MAX_COLUMNS)) {
        SetOwnError(kTooManyColumns);
        return DBRES_ERROR;
    }
    // Field (0) and Key (3) of each column of the table; the result names its columns
    // as the table does (org_name), and MySQL's column names have no letter case.
    std::vector<std::string> keys;
    for (const OwnRow& field : fields)
        if (field.size() >= 4 && field[0] && field[3] && *field[3] == "PRI")
            keys.push_back(*field[0]);
    m_has_primary_key = !keys.empty();
    m_key_in_result = m_write_back.SetKeys(keys, [this](const std::string& name) {
        for (int c = 0; c < m_field_count; ++c)
            if (strcasecmp(m_column_descs[size_t(c) + 1].org_name.c_str(), name.c_str()) == 0)
                return c;
        return -1;
    });
    return DBRES_OK;
}

int CMySQLDriver::WriteEdited(int row, bool update)
{
    CBusyHold hold(*this);
    if (!m_editable) {
        SetOwnError(kNotEditable);
        return DBRES_ERROR;
    }
    return WriteByKey(row, update, m_error);
}

int CMySQLDriver::UpdateRow(int row) { return WriteEdited(row, true); }
int CMySQLDriver::DeleteRow(int row) { return WriteEdited(row, false); }

int CMySQLDriver::InsertRow(int* row)
{
    CBusyHold hold(*this);
    if (!m_editable) {
        SetOwnError(kNotEditable);
        return DBRES_ERROR;
    }
    m_insert_id = 0;
    // MariaDB gives the new row back whole (defaults, the key), so the grid shows it.
    const bool returning = m_version.find("MariaDB") != std::string::npos && IsServerAtLeast(10, 5, 0);
    const int status = WriteInsert(row, returning ? " RETURNING " + m_write_back.ColumnList() : "", m_error);
    // Elsewhere the number the server gave the new row is its key from now on: it is
    // cached, never the empty text the grid had (which would later match nothing, or 0).
    if (status == DBRES_OK && !returning && row && m_auto_increment_col >= 0 && m_insert_id != 0) {
        std::vector<std::string> texts(static_cast<size_t>(m_field_count));
        std::vector<const char*> values(static_cast<size_t>(m_field_count));
        for (int c = 0; c < m_field_count; ++c) {
            if (c == m_auto_increment_col)
                texts[c] = std::to_string(m_insert_id);
            else if (!m_row_cache.IsNull(*row, c))
                texts[c] = m_row_cache.View(*row, c);
            else
                continue;
            values[c] = texts[c].c_str();
        }
        StoreCachedRow(*row, values);
    }
    return status;
}

void CMySQLDriver::QuoteValue(int, std::string_view value, std::string& out)
{
    out = "'" + EscapeString(value) + "'";
}

void CMySQLDriver::FormatLiteral(int col, const char* value, std::string& out)
{
    const std::string_view v = value ? value : "";
    if (IsNumericType(GetColumnType(col)) && CWriteBack::IsFiniteNumber(v))
        out.assign(v);
    else
        QuoteValue(col, v, out);
}

bool CMySQLDriver::BeginRowWrite(std::string& error)
{
    // Inside the user's open transaction a savepoint undoes just this write; a
    // transaction of its own would commit the user's work first.
    m_write_unit = RowWriteUnit::None;
    std::vector<OwnRow> state;
    if (!RunOwnStatement("SELECT @@in_transaction", &state)) {
        if (m_my.mysql_errno(m_conn) != kUnknownSystemVariable) {
            error = m_error;
            return false;
        }
        // An older server cannot say: the write runs as it is, in no unit of ours.
        return true;
    }
    const bool open = !state.empty() && !state[0].empty() && state[0][0] && *state[0][0] != "0";
    if (!RunOwnStatement(open ? "SAVEPOINT varnolt_row_write" : "START TRANSACTION", nullptr)) {
        error = m_error;
        return false;
    }
    m_write_unit = open ? RowWriteUnit::Savepoint : RowWriteUnit::Transaction;
    return true;
}

int CMySQLDriver::ExecuteRowWrite(const std::string& sql, long long& affected,
                                  std::vector<std::optional<std::string>>* returned, std::string& error)
{
    std::vector<OwnRow> rows;
    if (!RunOwnStatement(sql, returned ? &rows : nullptr, &affected)) {
        error = m_error;
        return IsCancelRequested() ? DBRES_CANCELLED : DBRES_ERROR;
    }
    m_insert_id = static_cast<unsigned long long>(m_my.mysql_insert_id(m_conn));
    if (returned && !rows.empty())
        *returned = std::move(rows[0]);
    return DBRES_OK;
}

bool CMySQLDriver::EndRowWrite(bool keep, std::string& error)
{
    const RowWriteUnit unit = m_write_unit;
    m_write_unit = RowWriteUnit::None;
    std::vector<const char*> steps;
    if (unit == RowWriteUnit::Transaction)
        steps.push_back(keep ? "COMMIT" : "ROLLBACK");
    else if (unit == RowWriteUnit::Savepoint && keep)
        steps.push_back("RELEASE SAVEPOINT varnolt_row_write");
    else if (unit == RowWriteUnit::Savepoint)
        steps = {"ROLLBACK TO SAVEPOINT varnolt_row_write", "RELEASE SAVEPOINT varnolt_row_write"};
    bool ok = true;
    for (const char* step : steps) {
        if (!RunOwnStatement(step, nullptr) && ok) {
            error = m_error;
            ok = false;
        }
    }
    return ok;
}

// ---- transactions and EXPLAIN --------------------------------------------------

int CMySQLDriver::BeginTransaction() { return DBRES_OK; }
int CMySQLDriver::Rollback() { return DBRES_OK; }
int CMySQLDriver::Commit() { return DBRES_OK; }
bool CMySQLDriver::CanBeginTransaction() { return false; }
bool CMySQLDriver::CanCommit() { return false; }
bool CMySQLDriver::CanRollback() { return false; }

int CMySQLDriver::Explain(std::string& out)
{
    CBusyHold hold(*this);
    const std::string statement = "EXPLAIN " + m_sql;
    SetSQL(statement.c_str());
    int status = Execute();
    if (status != DBRES_OK)
        return status;

    // A table of texts, each column as wide as its widest cell plus two blanks.
    std::vector<std::vector<std::string>> rows;
    std::vector<size_t> widths(size_t(m_field_count), 0);
    std::vector<std::string> names(static_cast<size_t>(m_field_count));
    for (int c = 0; c < m_field_count; ++c) {
        GetColumnName(c, names[size_t(c)]);
        widths[size_t(c)] = names[size_t(c)].size();
    }
    rows.push_back(names);
    while (status == DBRES_OK && !m_eof) {
        std::vector<std::string> row(static_cast<size_t>(m_field_count));
        for (int c = 0; c < m_field_count; ++c) {
            GetValue(c, row[size_t(c)]);
            if (row[size_t(c)].empty())
                row[size_t(c)] = " ";
            widths[size_t(c)] = std::max(widths[size_t(c)], row[size_t(c)].size());
        }
        rows.push_back(std::move(row));
        status = FetchNext();
    }
    m_stmt_kind = STMTKIND_OTHER;
    if (status != DBRES_OK)
        return status;
    std::string text;
    for (const std::vector<std::string>& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            text += row[c];
            text.append(widths[c] + 2 - row[c].size(), ' ');
        }
        text += "\r\n";
    }
    text += "\r\n";
    out = std::move(text);
    return DBRES_OK;
}

// ---- cancel ------------------------------------------------------------------

void CMySQLDriver::SendKill()
{
    std::lock_guard<std::mutex> lock(m_kill_mutex);
    if (!m_kill_conn || m_thread_id == 0)
        return;
    // A connection dropped by the server's idle time-out comes back here.
    m_my.mysql_ping(m_kill_conn);
    const std::string sql = "KILL QUERY " + std::to_string(m_thread_id);
    m_my.mysql_real_query(m_kill_conn, sql.data(), static_cast<unsigned long>(sql.size()));
}

bool CMySQLDriver::CancelQuery()
{
    m_cancel_serial = HoldSerial();
    m_cancel = true;
    // A statement runs (the connection is held) or its rows are still coming.
    const bool running = IsHeld() && !IsHeldByThisThread();
    if (m_stream_open.load())
        m_stream_cancelled = true;
    if (running || m_stream_open.load())
        SendKill();
    auto idle = [this] { return !IsHeld() || IsHeldByThisThread(); };
    while (!platform::WaitWithEvents(idle, kCancelResendMs))
        SendKill();
    m_cancel = false;
    return true;
}

// ---- catalogue -----------------------------------------------------------------------
// The lists, sheets and definitions are CMySQLCatalog; each call holds the connection
// for all the statements it sends.

void CMySQLDriver::RewindObjectKinds() { m_kind_index = 0; }

int CMySQLDriver::NextObjectKind(int& kind)
{
    ObjectKindContext context;
    context.show_system = m_show_system;
    context.major = m_server_major;
    context.minor = m_server_minor;
    if (!ObjectKindAt(DBKIND_MYSQL, m_kind_index, context, kind))
        return DBRES_END_OF_LIST;
    ++m_kind_index;
    return DBRES_OK;
}

void CMySQLDriver::GetObjectKindName(int kind, std::string& out)
{
    if (const char* name = ObjectKindName(DBKIND_MYSQL, kind))
        out = name;
}

void CMySQLDriver::SetShowSystemObjects(bool on) { m_show_system = on; }

void CMySQLDriver::SelectObjectKind(int kind)
{
    m_object_kind = kind;
    m_list_restart = true;
}

void CMySQLDriver::SelectObject(const char* name)
{
    m_object_name = name ? name : "";
    m_columns_restart = true;
    m_indexes_restart = true;
}

int CMySQLDriver::NextObjectName(std::string& name)
{
    CBusyHold hold(*this);
    return CMySQLCatalog(*this).NextObjectName(name);
}

int CMySQLDriver::NextColumnDefinition(CDbColumnDef& col)
{
    CBusyHold hold(*this);
    return CMySQLCatalog(*this).NextColumnDefinition(col);
}

int CMySQLDriver::NextIndexDefinition(CDbIndexDef& index)
{
    CBusyHold hold(*this);
    return CMySQLCatalog(*this).NextIndexDefinition(index);
}

int CMySQLDriver::GetObjectProperties(CDbPropertyList& list)
{
    CBusyHold hold(*this);
    return CMySQLCatalog(*this).GetObjectProperties(list);
}
