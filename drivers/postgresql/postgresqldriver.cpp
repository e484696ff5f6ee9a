#include "drivers/postgresql/postgresqldriver.h"

#include "drivers/consolesink.h"
#include "drivers/postgresql/pgpropertysheets.h"
#include "drivers/progresssink.h"
#include "platform/fileaccess.h"
#include "platform/safefilewriter.h"
#include "platform/sjistext.h"
#include "platform/uicall.h"
#include "util/objkinds.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The connect gives up on a host that does not answer instead of freezing the program.

// While a cancel is waited out it is sent again at this interval, in case the first
// request reached the server just before the statement began.
constexpr int kCancelResendMs = 500;

const char* const kLoadError = "「libpq.so.5」ﾛｰﾄﾞ時にｴﾗｰが発生しました。";
const char* const kNotEucDatabase =
    "データベースの文字コードがEUC_JPではないため、EUC変換は行いません。\r\n";
const char* const kEncodingNotSet = "クライアントの文字コードを変更できませんでした。\r\n";

std::string TextOrEmpty(const char* text)
{
    return text ? std::string(text) : std::string();
}

// Two hex digits per byte, as pg_catalog.decode(..., 'hex') reads them.
std::string HexBytes(std::string_view bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char b : bytes) {
        hex += kDigits[static_cast<unsigned char>(b) >> 4];
        hex += kDigits[static_cast<unsigned char>(b) & 0xF];
    }
    return hex;
}

// INSERT, UPDATE, DELETE (and MERGE, which does their work) report rows affected;
// the server's command tag says which statement ran, whatever text came before it.
bool IsDmlTag(const char* tag)
{
    if (!tag)
        return false;
    for (const char* word : {"INSERT ", "UPDATE ", "DELETE ", "MERGE "}) {
        if (std::strncmp(tag, word, std::strlen(word)) == 0)
            return true;
    }
    return false;
}

bool IsFailure(ExecStatusType status)
{
    return status == PGRES_EMPTY_QUERY || status == PGRES_BAD_RESPONSE
        || status == PGRES_NONFATAL_ERROR || status == PGRES_FATAL_ERROR;
}

bool IsCopy(ExecStatusType status)
{
    return status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH;
}

bool IsWordByte(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || u == '_' || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z')
        || (u >= 'A' && u <= 'Z');
}

// Index just past the end of the quoted text that starts at `i` (a quote of `quote`,
// doubled inside; a backslash escapes the next character when `backslashes`).
size_t SkipQuoted(std::string_view sql, size_t i, char quote, bool backslashes)
{
    for (++i; i < sql.size(); i += platform::CharLength(sql, i)) {
        if (backslashes && sql[i] == '\\') {
            if (++i >= sql.size())
                break;
        } else if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote)
                ++i;
            else
                return i + 1;
        }
    }
    return sql.size();
}

// Index just past a dollar-quoted body whose tag starts at `i`, or `i` when no tag
// starts there.
size_t SkipDollarQuoted(std::string_view sql, size_t i)
{
    if (i > 0 && IsWordByte(sql[i - 1]))
        return i; // inside a name
    size_t end = i + 1;
    while (end < sql.size() && sql[end] != '$' && IsWordByte(sql[end]))
        ++end;
    if (end >= sql.size() || sql[end] != '$' || (end > i + 1 && sql[i + 1] >= '0' && sql[i + 1] <= '9'))
        return i; // $1 or a lone dollar
    const std::string_view tag = sql.substr(i, end - i + 1);
    const size_t close = sql.find(tag, end + 1);
    return close == std::string_view::npos ? sql.size() : close + tag.size();
}

// True when statement text follows a semicolon outside quotes and comments: the
// server then answers with one result per statement.
bool HasSeveralStatements(std::string_view sql, bool backslashes)
{
    bool ended = false;
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if (c == '-' && next == '-') {
            const size_t eol = sql.find('\n', i);
            i = eol == std::string_view::npos ? sql.size() : eol + 1;
            continue;
        }
        if (c == '/' && next == '*') {
            int depth = 0;
            while (i < sql.size()) {
                if (sql[i] == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (sql[i] == '*' && i + 1 < sql.size() && sql[i + 1] == '/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    i += platform::CharLength(sql, i);
                }
            }
            continue;
        }
        if (c == ';') {
            ended = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (ended)
            return true;
        if (c == '\'') {
            const bool escapes = backslashes
                || (i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') && (i < 2 || !IsWordByte(sql[i - 2])));
            i = SkipQuoted(sql, i, '\'', escapes);
        } else if (c == '"') {
            i = SkipQuoted(sql, i, '"', false);
        } else if (c == '$' && SkipDollarQuoted(sql, i) != i) {
            i = SkipDollarQuoted(sql, i);
        } else {
            i += platform::CharLength(sql, i);
        }
    }
    return false;
}

} // namespace

CPostgreSQLDriver::CPostgreSQLDriver()
{
    ResetConnectionState();
}

CPostgreSQLDriver::~CPostgreSQLDriver()
{
    if (m_conn)
        Disconnect();
    ClearRowCache();
}

// ---- library -----------------------------------------------------------------

bool CPostgreSQLDriver::LoadClientLibrary()
{
    m_error = kLoadError;
    if (!m_pq.Load())
        return false;
    m_error.clear();
    return true;
}

bool CPostgreSQLDriver::IsClientLibraryLoaded()
{
    return m_pq.IsLoaded();
}

// ---- connection --------------------------------------------------------------

void CPostgreSQLDriver::GetLoginUser(std::string& out) { out = m_user; }
void CPostgreSQLDriver::GetServerName(std::string& out) { out = m_host; }
void CPostgreSQLDriver::SetDatabaseName(const char* name) { m_dbname = TextOrEmpty(name); }
void CPostgreSQLDriver::SetPort(const char* port) { m_port = TextOrEmpty(port); }
void CPostgreSQLDriver::SetOptions(const char* options) { m_options = TextOrEmpty(options); }
void CPostgreSQLDriver::SetTty(const char* tty) { m_tty = TextOrEmpty(tty); }

bool CPostgreSQLDriver::Connect(const char* user, const char* password, const char* server)
{
    if (!m_pq.IsLoaded() && !LoadClientLibrary())
        return false;
    if (m_conn) {
        // An editable result whose session was lost waits for the next connection
        // that succeeds (this one may fail while the server comes back).
        if (!m_connected.load() && m_editable)
            m_lost_result = LostResult{TakeEdits(m_place, m_sql, m_field_count), m_column_descs, m_edit_table_oid,
                                       m_edit_attnums, m_edit_resolved};
        // Closing the open connection must not lose the parameters just set for this one.
        std::string dbname = m_dbname, port = m_port, options = m_options, tty = m_tty;
        Disconnect();
        m_dbname = std::move(dbname);
        m_port = std::move(port);
        m_options = std::move(options);
        m_tty = std::move(tty);
    }
    CBusyHold hold(*this);
    // The place as given: the server gives some parameters back in its own form.
    const std::string place = ConnectionPlace({user ? user : "", server ? server : "", m_port, m_dbname, m_options});

    // Every value goes to libpq as its own keyword, none parsed as a connection string,
    // so the database name is taken exactly as given (case included).
    std::vector<const char*> keys;
    std::vector<const char*> values;
    auto add = [&](const char* key, const char* value) {
        if (value && *value) {
            keys.push_back(key);
            values.push_back(value);
        }
    };
    add("host", server);
    add("port", m_port.c_str());
    add("options", m_options.c_str());
    add("dbname", m_dbname.c_str());
    add("user", user);
    add("password", password);
    const std::string timeout = std::to_string(m_connect_timeout_seconds);
    add("connect_timeout", timeout.c_str());
    add("client_encoding", "SJIS");
    keys.push_back(nullptr);
    values.push_back(nullptr);

    m_conn = m_pq.PQconnectdbParams(keys.data(), values.data(), 0);
    if (!m_conn) {
        m_error = "out of memory";
        return false;
    }
    if (m_pq.PQstatus(m_conn) == CONNECTION_BAD)
        return FailConnect();
    m_pq.PQsetNoticeProcessor(m_conn, &CPostgreSQLDriver::NoticeThunk, this);
    if (!UseUtf8())
        return FailConnect();

    PGresult* res = SendStatement("SELECT VERSION()");
    if (!res || m_pq.PQresultStatus(res) != PGRES_TUPLES_OK) {
        if (res)
            m_pq.PQclear(res);
        return FailConnect();
    }
    m_version = m_pq.PQntuples(res) > 0 ? FromLibrary(m_pq.PQgetvalue(res, 0, 0)) : std::string();
    m_pq.PQclear(res);
    ParseVersion(m_version.c_str(), m_major, m_minor);

    bool hasRows = false;
    if (!Probe("select * from pg_proc where proname = 'oidvectortypes'", hasRows))
        return FailConnect();
    m_oidvector_func = hasRows ? "oidvectortypes" : "oid8types";
    if (!ProbeColumn("pg_inherits", "inhrelid", m_has_inhrelid)
        || !ProbeColumn("pg_trigger", "tgisconstraint", m_has_tgisconstraint))
        return FailConnect();

    // The parameters as given come back, byte for byte.
    m_dbname = TextOrEmpty(m_pq.PQdb(m_conn));
    m_user = TextOrEmpty(m_pq.PQuser(m_conn));
    m_host = TextOrEmpty(m_pq.PQhost(m_conn));
    m_port = TextOrEmpty(m_pq.PQport(m_conn));
    m_options = TextOrEmpty(m_pq.PQoptions(m_conn));
    m_tty = TextOrEmpty(m_pq.PQtty(m_conn));
    {
        std::lock_guard<std::mutex> lock(m_cancel_mutex);
        m_cancel_handle = m_pq.PQgetCancel(m_conn);
    }
    m_place = place;
    // Connected again to the same place, the lost session's editable result stays
    // editable: the grid's marked rows can still be written (the table is found by
    // its oid, which a restart of the server keeps; a temporary table is gone and
    // says so). Anywhere else it is dropped.
    if (m_lost_result && m_lost_result->edits.place == m_place) {
        LostResult& kept = *m_lost_result;
        RestoreEdits(kept.edits, m_sql, m_field_count);
        m_column_descs = std::move(kept.column_descs);
        m_edit_table_oid = kept.table_oid;
        m_edit_attnums = std::move(kept.attnums);
        m_edit_resolved = kept.resolved;
        m_stmt_kind = STMTKIND_ROWS;
        m_editable = true;
    }
    m_lost_result.reset();
    m_connected = true;
    return true;
}

bool CPostgreSQLDriver::UseUtf8()
{
    const char* encoding = m_pq.PQparameterStatus(m_conn, "server_encoding");
    if (!encoding || std::strcmp(encoding, "UTF8") != 0)
        return true;
    PGresult* res = SendStatement("SET CLIENT_ENCODING TO UTF8");
    const bool ok = res && m_pq.PQresultStatus(res) == PGRES_COMMAND_OK;
    if (res)
        m_pq.PQclear(res);
    m_utf8 = ok;
    return ok;
}

bool CPostgreSQLDriver::FailConnect()
{
    m_error = LibraryError();
    ClearResult();
    m_pq.PQfinish(m_conn);
    m_conn = nullptr;
    return false;
}

bool CPostgreSQLDriver::Probe(const std::string& sql, bool& hasRows)
{
    PGresult* res = SendStatement(sql);
    if (!res)
        return false;
    const bool ok = m_pq.PQresultStatus(res) == PGRES_TUPLES_OK;
    if (ok)
        hasRows = m_pq.PQntuples(res) > 0;
    m_pq.PQclear(res);
    return ok;
}

bool CPostgreSQLDriver::ProbeColumn(const char* table, const char* column, bool& exists)
{
    // Both names are the driver's own constants, never outside input.
    std::string sql = "SELECT a.attname FROM pg_class c,pg_attribute a WHERE c.oid=a.attrelid AND";
    sql += std::string(" c.relname='") + table + "' AND";
    sql += std::string(" a.attname = '") + column + "'";
    exists = false;
    return Probe(sql, exists);
}

bool CPostgreSQLDriver::Disconnect()
{
    CancelQuery();
    CBusyHold hold(*this);
    ResetConnectionState();
    return true;
}

void CPostgreSQLDriver::ResetConnectionState()
{
    ClearResult();
    {
        std::lock_guard<std::mutex> lock(m_cancel_mutex);
        if (m_cancel_handle)
            m_pq.PQfreeCancel(m_cancel_handle);
        m_cancel_handle = nullptr;
    }
    if (m_conn)
        m_pq.PQfinish(m_conn);
    m_conn = nullptr;

    // Everything of the connection at once; the catalogue walk starts again on the
    // next connection (the show-system choice is the user's and stays).
    static_cast<CPgSessionState&>(*this) = CPgSessionState();
    m_write_back.Reset();
    ClearRowCache();
    AddNullCacheRow();
}

bool CPostgreSQLDriver::IsConnected() { return m_connected.load(); }

// libpq marks the connection bad when the server closed it; from then on the
// driver counts as disconnected (the handle stays for Disconnect or the next
// Connect to finish).
void CPostgreSQLDriver::AfterCall()
{
    if (m_connected.load() && m_conn && m_pq.PQstatus(m_conn) == CONNECTION_BAD) {
        m_connected = false;
        ReportConnectionLost();
    }
}

// ---- texts -------------------------------------------------------------------

void CPostgreSQLDriver::GetErrorMessage(std::string& out) { out = m_error; }
void CPostgreSQLDriver::GetServerVersion(std::string& out) { out = m_version; }
void CPostgreSQLDriver::GetDbmsName(std::string& out) { out = "PostgreSQL"; }
void CPostgreSQLDriver::GetDatabaseName(std::string& out) { out = m_dbname; }

void CPostgreSQLDriver::GetConnectionCaption(std::string& out)
{
    out = m_host + "(ﾕｰｻﾞ:" + m_user + " DB:" + m_dbname + ")";
}

void CPostgreSQLDriver::GetConnectionKey(std::string& out)
{
    out = "postgresql-" + m_host + "-" + m_dbname;
}

int CPostgreSQLDriver::GetDbKind() { return DBKIND_POSTGRESQL; }
bool CPostgreSQLDriver::HasColumnKey() { return false; }
bool CPostgreSQLDriver::HasColumnComment() { return true; }
bool CPostgreSQLDriver::HasStatistics() { return IsServerAtLeast(7, 2); }

bool CPostgreSQLDriver::IsServerAtLeast(int major, int minor) const
{
    return m_util.IsVersionAtLeast(m_major, m_minor, major, minor);
}

void CPostgreSQLDriver::ParseVersion(const char* version, int& major, int& minor)
{
    major = minor = 0;
    if (!version || std::strlen(version) < 11)
        return;
    const std::string rest(version + 11); // after "PostgreSQL "
    const size_t dot = rest.find('.');
    if (dot == std::string::npos)
        return;
    const CUtility util;
    const std::string majorText = rest.substr(0, dot);
    if (!util.IsInteger(majorText.c_str()))
        return;
    major = std::atoi(majorText.c_str());
    const size_t end = rest.find_first_of(". ", dot + 1);
    if (end == std::string::npos)
        return;
    const std::string minorText = rest.substr(dot + 1, end - dot - 1);
    if (util.IsInteger(minorText.c_str()))
        minor = std::atoi(minorText.c_str());
}

std::string CPostgreSQLDriver::FromLibrary(const char* text) const
{
    if (!text)
        return std::string();
    if (m_euc.load())
        return m_converter.EucToSjis(text, CEucSjisConverter::kNulTerminated);
    if (m_utf8.load()) {
        std::string out;
        m_sjis.ToSjis(text, out);
        return out;
    }
    return std::string(text);
}

std::string CPostgreSQLDriver::LibraryError()
{
    const char* text = m_pq.IsLoaded() ? m_pq.PQerrorMessage(m_conn) : nullptr;
    if (!m_utf8.load() || !text)
        return FromLibrary(text);
    std::string refused;
    std::swap(refused, m_refused_notice);
    CPgSjisConverter::Refusal refusal;
    std::string out;
    if (refused.empty() && !m_sjis.ToSjis(text, out, &refusal))
        refused.assign(text + refusal.at, refusal.length);
    return refused.empty() ? out : RefusedText(refused);
}

std::string CPostgreSQLDriver::ToLibrary(const std::string& sql) const
{
    if (m_euc.load())
        return m_converter.SjisToEuc(sql);
    if (!m_utf8.load())
        return sql;
    const std::string_view text(sql.c_str()); // libpq sends up to the first NUL
    std::string wire;
    CPgSjisConverter::Refusal refusal;
    if (m_sjis.ToUtf8(text, wire, &refusal))
        return wire;
    return "SELECT pg_catalog.convert_from(pg_catalog.decode('" + HexBytes(text.substr(refusal.at, refusal.length))
        + "', 'hex'), 'SJIS')";
}

bool CPostgreSQLDriver::FindRefused(const PGresult* res, bool names, std::string& refused, bool* ascii,
                                    std::vector<std::string_view>* values)
{
    if (ascii)
        *ascii = false;
    if (values)
        values->clear();
    const bool check = m_utf8.load();
    if (check && !m_refused_notice.empty()) {
        refused = std::move(m_refused_notice);
        m_refused_notice.clear();
        return true;
    }
    if (!res || (!check && !values))
        return false;
    CPgSjisConverter::Refusal refusal;
    const int fields = m_pq.PQnfields(res);
    for (int c = 0; check && names && c < fields; ++c) {
        const char* name = m_pq.PQfname(res, c);
        if (name && !m_sjis.IsSjisText(name, &refusal)) {
            refused.assign(name + refusal.at, refusal.length);
            return true;
        }
    }
    const int rows = m_pq.PQntuples(res);
    if (values && rows != 1)
        values = nullptr;  // kept for a single row only
    bool allAscii = true;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < fields; ++c) {
            const char* value = m_pq.PQgetvalue(res, r, c);
            const size_t length = size_t(m_pq.PQgetlength(res, r, c));
            if (values)
                values->emplace_back(value, length);
            if (!check || CPgSjisConverter::IsAscii(value, length))
                continue;
            allAscii = false;
            if (!m_sjis.IsSjisText(std::string_view(value, length), &refusal)) {
                refused.assign(value + refusal.at, refusal.length);
                if (values)
                    values->clear();
                return true;
            }
        }
    }
    if (ascii)
        *ascii = check && allAscii;
    return false;
}

std::string CPostgreSQLDriver::RefusedText(const std::string& refused)
{
    FinishStream();
    const std::string hex = HexBytes(refused);
    if (m_conn && !m_copy_pending && m_pq.PQstatus(m_conn) == CONNECTION_OK
        && m_pq.PQtransactionStatus(m_conn) != PQTRANS_INERROR) {
        const std::string sql = "SELECT pg_catalog.convert(pg_catalog.decode('" + hex + "', 'hex'), 'UTF8', 'SJIS')";
        PGresult* res = m_pq.PQexec(m_conn, sql.c_str());
        std::string text;
        const bool refusedThere = res && m_pq.PQresultStatus(res) == PGRES_FATAL_ERROR
            && m_sjis.ToSjis(m_pq.PQerrorMessage(m_conn), text);
        if (res)
            m_pq.PQclear(res);
        if (refusedThere)
            return text;
    }
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes += (i ? " 0x" : "0x") + hex.substr(i, 2);
    return "ERROR:  character with byte sequence " + bytes
        + " in encoding \"UTF8\" has no equivalent in encoding \"SJIS\"\n";
}

// ---- notices -----------------------------------------------------------------

void CPostgreSQLDriver::SetConsoleWindow(CConsoleSink* console) { m_console = console; }

void CPostgreSQLDriver::NoticeThunk(void* driver, const char* message)
{
    static_cast<CPostgreSQLDriver*>(driver)->OnNotice(message);
}

// Runs inside libpq on the statement's thread.
void CPostgreSQLDriver::OnNotice(const char* message)
{
    if (m_utf8.load()) {
        // After a notice the server could not have sent, it would have sent nothing more.
        if (!m_refused_notice.empty())
            return;
        CPgSjisConverter::Refusal refusal;
        if (!m_sjis.ToSjis(message, m_notice, &refusal)) {
            m_refused_notice.assign(message + refusal.at, refusal.length);
            m_notice.clear();
            return;
        }
    } else {
        m_notice = FromLibrary(message);
    }
    if (!m_explaining.load())
        WriteConsole(m_notice);
}

void CPostgreSQLDriver::WriteConsole(const std::string& text)
{
    if (CConsoleSink* console = m_console.load())
        console->AppendConsole(text);
}

// ---- statements --------------------------------------------------------------

void CPostgreSQLDriver::SetSQL(const char* sql)
{
    m_sql.clear();
    if (!sql)
        return;
    for (const char* p = sql; *p; ++p) {
        if (*p == '\r') {
            m_sql += '\n';
            if (p[1] == '\n')
                ++p;
        } else {
            m_sql += *p;
        }
    }
}

void CPostgreSQLDriver::GetSQL(std::string& out) { out = m_sql; }

PGresult* CPostgreSQLDriver::SendStatement(const std::string& sql, std::string* refused)
{
    FinishStream();
    TraceSQL(sql.c_str());
    // PQexec ends a COPY mode that an earlier answer left behind.
    const bool endsCopy = m_copy_pending;
    m_copy_pending = false;
    m_refused_notice.clear();
    if (!m_euc.load() && !m_utf8.load())
        return m_pq.PQexec(m_conn, sql.c_str());
    if (!refused || !m_utf8.load() || endsCopy) {
        PGresult* res = m_pq.PQexec(m_conn, ToLibrary(sql).c_str());
        if (refused && res)
            FindRefused(res, true, *refused);
        return res;
    }
    // What PQexec does (the last result, or the first COPY), checking each result on
    // the way: the server would have stopped at the first one its SJIS refused.
    if (!m_pq.PQsendQuery(m_conn, ToLibrary(sql).c_str()))
        return nullptr;
    PGresult* last = nullptr;
    while (PGresult* res = m_pq.PQgetResult(m_conn)) {
        if (refused->empty())
            FindRefused(res, true, *refused);
        if (last)
            m_pq.PQclear(last);
        last = res;
        if (IsCopy(m_pq.PQresultStatus(res)) || m_pq.PQstatus(m_conn) == CONNECTION_BAD)
            break;
    }
    return last;
}

std::string CPostgreSQLDriver::FailureText(ExecStatusType status)
{
    std::string text = LibraryError();
    if (text.empty()) // an empty query comes without a message
        text = m_pq.PQresStatus(status);
    return text;
}

bool CPostgreSQLDriver::FinishStream(bool keepFailure)
{
    if (!m_stream_open.load())
        return true;
    bool ok = true;
    while (PGresult* res = m_pq.PQgetResult(m_conn)) {
        const ExecStatusType status = m_pq.PQresultStatus(res);
        m_pq.PQclear(res);
        if (IsFailure(status) && ok) {
            ok = false;
            if (keepFailure)
                m_error = FailureText(status);
        }
        // A COPY answer repeats until the COPY is ended; the next statement ends it.
        if (IsCopy(status)) {
            m_copy_pending = true;
            break;
        }
        if (m_pq.PQstatus(m_conn) == CONNECTION_BAD)
            break;
    }
    m_stream_open = false;
    m_stream_cancelled = false;
    return ok;
}

void CPostgreSQLDriver::ClearResult()
{
    if (m_result)
        m_pq.PQclear(m_result);
    m_result = nullptr;
    m_result_ascii = false;
    m_row_values.clear();
}

int CPostgreSQLDriver::Execute()
{
    CBusyHold hold(*this);
    m_notice.clear();
    if (IsCancelRequested())
        return DBRES_CANCELLED;
    if (!m_conn) {
        m_error = m_pq.IsLoaded() ? FromLibrary(m_pq.PQerrorMessage(nullptr)) : std::string();
        return DBRES_ERROR;
    }
    // The rest of an answer nobody read to its end goes first: the connection
    // carries one statement at a time.
    FinishStream();
    if (IsCancelRequested())
        return DBRES_CANCELLED;

    ClearResult();
    m_editable = false;
    m_edit_table_oid = 0;
    m_edit_attnums.clear();
    m_edit_resolved = false;
    m_has_primary_key = m_key_in_result = false;
    m_write_back.Reset();
    if (m_copy_pending || HasSeveralStatements(m_sql, ServerReadsBackslashes()))
        return ExecuteWhole();
    return ExecuteStreamed();
}

int CPostgreSQLDriver::ExecuteWhole()
{
    std::string refused;
    PGresult* res = SendStatement(m_sql, &refused);
    if (!res) {
        m_error = LibraryError();
        return DBRES_ERROR;
    }
    if (!refused.empty())
        return FailRefused(res, refused);
    const ExecStatusType status = m_pq.PQresultStatus(res);
    if (IsFailure(status)) {
        m_error = FailureText(status);
        m_pq.PQclear(res);
        return IsCancelRequested() ? DBRES_CANCELLED : DBRES_ERROR;
    }
    if (IsCopy(status))
        m_copy_pending = true;
    // From here the statement has done its work: a cancel that arrives now is too late
    // to stop it, so the outcome is reported as it is.
    AcceptWholeResult(res);
    return DBRES_OK;
}

int CPostgreSQLDriver::ExecuteStreamed()
{
    TraceSQL(m_sql.c_str());
    m_refused_notice.clear();
    const int sent = m_euc.load() || m_utf8.load() ? m_pq.PQsendQuery(m_conn, ToLibrary(m_sql).c_str())
                                                   : m_pq.PQsendQuery(m_conn, m_sql.c_str());
    if (!sent) {
        m_error = LibraryError();
        return DBRES_ERROR;
    }
    // Refused only when it comes too late; the whole result then arrives as before.
    m_pq.PQsetSingleRowMode(m_conn);
    m_stream_open = true;

    PGresult* res = m_pq.PQgetResult(m_conn);
    const ExecStatusType status = res ? m_pq.PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (IsFailure(status)) {
        m_error = FailureText(status);
        if (res)
            m_pq.PQclear(res);
        FinishStream();
        return IsCancelRequested() ? DBRES_CANCELLED : DBRES_ERROR;
    }
    if (status != PGRES_SINGLE_TUPLE || m_pq.PQnfields(res) == 0) {
        // A whole answer (no rows, a command, a COPY, rows without columns, which
        // count as no result): read up to its end.
        if (IsCopy(status)) {
            m_copy_pending = true;
            m_stream_open = false;
        } else if (!FinishStream(true)) {
            m_pq.PQclear(res);
            return IsCancelRequested() ? DBRES_CANCELLED : DBRES_ERROR;
        }
        std::string refused;
        if (FindRefused(res, true, refused))
            return FailRefused(res, refused);
        AcceptWholeResult(res);
        return DBRES_OK;
    }
    std::string refused;
    bool ascii = false;
    if (FindRefused(res, true, refused, &ascii, &m_scanned_values))
        return FailRefused(res, refused);

    // The first row: the statement runs on while its rows are read.
    m_result = res;
    m_result_ascii = ascii;
    m_row_values.swap(m_scanned_values);
    m_result_first_row = 1;
    m_field_count = m_pq.PQnfields(res);
    m_stmt_kind = STMTKIND_ROWS;
    m_row_count = 1;
    m_row_number = 1;
    m_eof = false;
    ClearRowCache();
    AddNullCacheRow();
    DescribeColumns();
    DetectEditable();
    // A cancel that came while waiting for this row ends the rows at the next fetch.
    if (IsCancelRequested())
        m_stream_cancelled = true;
    return DBRES_OK;
}

int CPostgreSQLDriver::FailRefused(PGresult* res, const std::string& refused)
{
    m_pq.PQclear(res);
    const bool cancelled = m_stream_cancelled.load();
    m_error = RefusedText(refused); // reads what is left of the answer first
    return IsCancelRequested() || cancelled ? DBRES_CANCELLED : DBRES_ERROR;
}

void CPostgreSQLDriver::AcceptWholeResult(PGresult* res)
{
    m_row_values.clear();
    m_result = res;
    m_result_ascii = false;
    m_result_first_row = 1;
    m_field_count = m_pq.PQnfields(res);
    if (m_field_count > 0) {
        m_stmt_kind = STMTKIND_ROWS;
        m_row_count = m_pq.PQntuples(res);
    } else if (IsDmlTag(m_pq.PQcmdStatus(res))) {
        m_stmt_kind = STMTKIND_DML;
        m_row_count = std::atoi(m_pq.PQcmdTuples(res));
    } else {
        m_stmt_kind = STMTKIND_OTHER;
        m_row_count = 0;
    }

    if (m_stmt_kind == STMTKIND_ROWS) {
        ClearRowCache();
        AddNullCacheRow();
        DescribeColumns();
        DetectEditable();
        m_row_number = 0;
        m_eof = false;
        MoveToNextRow();
    }
}

void CPostgreSQLDriver::DescribeColumns()
{
    m_column_descs.assign(size_t(m_field_count) + 1, CPgColumnDesc());
    for (int i = 0; i < m_field_count; ++i) {
        CPgColumnDesc& desc = m_column_descs[size_t(i) + 1];
        desc.name = FromLibrary(m_pq.PQfname(m_result, i));
        desc.type = int(m_pq.PQftype(m_result, i));
        desc.size = m_pq.PQfsize(m_result, i);
    }
}

void CPostgreSQLDriver::MoveToNextRow()
{
    if (m_row_number < m_row_count)
        ++m_row_number;
    else
        m_eof = true;
}

int CPostgreSQLDriver::FetchNext()
{
    CBusyHold hold(*this);
    if (IsCancelRequested() || m_stream_cancelled.load()) {
        // The rest of the rows is dropped so the connection is free for the next
        // statement (the server stops sending once the cancel reaches it).
        FinishStream();
        return DBRES_CANCELLED;
    }
    if (m_stream_open.load())
        return ReadNextRow();
    // A whole result is in memory since Execute: nothing goes to the server here.
    MoveToNextRow();
    return IsCancelRequested() ? DBRES_CANCELLED : DBRES_OK;
}

int CPostgreSQLDriver::ReadNextRow()
{
    PGresult* res = m_pq.PQgetResult(m_conn);
    const ExecStatusType status = res ? m_pq.PQresultStatus(res) : PGRES_TUPLES_OK;
    std::string refused;
    bool ascii = false;
    if (status == PGRES_SINGLE_TUPLE && FindRefused(res, false, refused, &ascii, &m_scanned_values)) {
        // The server would have failed instead of sending this row; the row before
        // stays readable, as after any failure among the rows.
        m_eof = true;
        const int result = FailRefused(res, refused);
        m_stream_open = false;
        m_stream_cancelled = false;
        return result;
    }
    if (status == PGRES_SINGLE_TUPLE) {
        ClearResult();
        m_result = res;
        m_result_ascii = ascii;
        m_row_values.swap(m_scanned_values);
        m_row_count = ++m_row_number;
        m_result_first_row = m_row_number;
        return IsCancelRequested() ? DBRES_CANCELLED : DBRES_OK;
    }
    // The end of the rows, or a failure after some of them. The last row stays
    // readable at the end, as with a whole result.
    const bool failed = IsFailure(status);
    if (failed)
        m_error = FailureText(status);
    if (res)
        m_pq.PQclear(res);
    m_eof = true;
    const bool streamCancelled = m_stream_cancelled.load();
    const bool restOk = !res || FinishStream(!failed); // a null result is the end already
    m_stream_open = false;
    m_stream_cancelled = false;
    const bool cancelled = IsCancelRequested() || streamCancelled;
    if (failed || !restOk)
        return cancelled ? DBRES_CANCELLED : DBRES_ERROR;
    return cancelled ? DBRES_CANCELLED : DBRES_OK;
}

int CPostgreSQLDriver::GetColumnCount() { return m_field_count; }
bool CPostgreSQLDriver::IsEOF() { return m_eof; }
int CPostgreSQLDriver::GetRowCount() { return m_row_count; }
int CPostgreSQLDriver::GetStatementKind() { return m_stmt_kind; }

bool CPostgreSQLDriver::IsValueNull(int col)
{
    if (!m_result || col < 0 || col >= m_field_count || m_row_number < 1 || m_row_number > m_row_count)
        return false;
    const int row = m_row_number - m_result_first_row;
    return row >= 0 && row < m_pq.PQntuples(m_result) && m_pq.PQgetisnull(m_result, row, col);
}

void CPostgreSQLDriver::GetValue(int col, std::string& out)
{
    if (!m_result || col < 0 || col >= m_field_count || m_row_number < 1
        || m_row_number > m_row_count)
        return;
    // Straight from the result (a NULL is an empty text); the caller's string keeps
    // its buffer from cell to cell.
    const int row = m_row_number - m_result_first_row;
    std::string_view value;
    if (row == 0 && m_row_values.size() == size_t(m_field_count)) {
        value = m_row_values[size_t(col)];
    } else {
        if (row < 0 || row >= m_pq.PQntuples(m_result))
            return;
        value = std::string_view(m_pq.PQgetvalue(m_result, row, col), size_t(m_pq.PQgetlength(m_result, row, col)));
    }
    if (m_utf8.load() && !m_result_ascii) {
        m_sjis.ToSjis(value, out);
    } else if (m_euc.load()) {
        out = m_converter.EucToSjis(value);
    } else {
        out.clear();  // an append into the kept buffer is cheaper than an assign
        out.append(value);
    }
}

void CPostgreSQLDriver::GetColumnName(int col, std::string& out)
{
    if (col >= 0 && size_t(col) + 1 < m_column_descs.size())
        out = m_column_descs[size_t(col) + 1].name;
}

int CPostgreSQLDriver::GetColumnType(int col)
{
    if (col >= 0 && size_t(col) + 1 < m_column_descs.size())
        return m_column_descs[size_t(col) + 1].type;
    return 0;
}

// ---- transactions and EXPLAIN --------------------------------------------------

int CPostgreSQLDriver::RunControlStatement(const char* sql)
{
    CBusyHold hold(*this);
    SetSQL(sql);
    return Execute();
}

int CPostgreSQLDriver::BeginTransaction() { return RunControlStatement("BEGIN TRANSACTION"); }
int CPostgreSQLDriver::Commit() { return RunControlStatement("COMMIT"); }
int CPostgreSQLDriver::Rollback() { return RunControlStatement("ROLLBACK"); }

int CPostgreSQLDriver::Explain(std::string& out)
{
    CBusyHold hold(*this);
    m_explaining = true; // its notices stay off the console while the plan is read
    const std::string statement = "EXPLAIN " + m_sql;
    SetSQL(statement.c_str());
    int status = Execute();
    // Servers from 7.3 on answer with one row per plan line, older ones with a notice.
    const bool planRows = status == DBRES_OK && IsServerAtLeast(7, 3) && m_stmt_kind == STMTKIND_ROWS;
    std::string plan;
    std::string line;
    while (planRows && status == DBRES_OK && !m_eof) {
        line.clear();
        GetValue(0, line);
        plan += line;
        plan += "\r\n";
        status = FetchNext();
    }
    m_explaining = false;
    // The plan rows are used up here; the engine shows the plan text, not a result set.
    if (planRows)
        m_stmt_kind = STMTKIND_OTHER;
    if (status != DBRES_OK)
        return status;
    out = planRows ? std::move(plan) : m_notice;
    m_notice.clear();
    return DBRES_OK;
}

// ---- cancel ------------------------------------------------------------------

void CPostgreSQLDriver::SendCancelRequest()
{
    std::lock_guard<std::mutex> lock(m_cancel_mutex);
    if (!m_cancel_handle)
        return;
    char reason[256];
    m_pq.PQcancel(m_cancel_handle, reason, int(sizeof reason));
}

bool CPostgreSQLDriver::CancelQuery()
{
    m_cancel_serial = HoldSerial();
    m_cancel = true;
    if (m_stream_open.load())
        m_stream_cancelled = true;
    if (!m_lob_running.load())
        SendCancelRequest();
    auto idle = [this] { return !IsHeld() || IsHeldByThisThread(); };
    while (!platform::WaitWithEvents(idle, kCancelResendMs)) {
        if (!m_lob_running.load())
            SendCancelRequest();
    }
    m_cancel = false;
    return true;
}

// ---- client encoding -------------------------------------------------------------

void CPostgreSQLDriver::SetEucConversion(bool on)
{
    if (!m_conn)
        return;
    CBusyHold hold(*this);
    if (on) {
        // Passing the server's bytes through is right only when they are EUC-JP.
        const char* serverEncoding = m_pq.PQparameterStatus(m_conn, "server_encoding");
        if (!serverEncoding || std::strcmp(serverEncoding, "EUC_JP") != 0) {
            m_error = kNotEucDatabase;
            WriteConsole(m_error);
            if (!m_euc.load())
                return;
            on = false; // go back to the server's own conversion
        }
    }
    // Off, a UTF8 database goes back to the driver's own conversion of UTF8.
    const char* serverEncoding = m_pq.PQparameterStatus(m_conn, "server_encoding");
    const bool utf8 = !on && serverEncoding && std::strcmp(serverEncoding, "UTF8") == 0;
    PGresult* res = SendStatement(std::string("SET CLIENT_ENCODING TO ") + (on ? "SQL_ASCII" : utf8 ? "UTF8" : "SJIS"));
    const bool ok = res && m_pq.PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!ok) {
        m_error = kEncodingNotSet + LibraryError();
        WriteConsole(m_error);
    }
    if (res)
        m_pq.PQclear(res);
    if (ok) {
        m_euc = on;
        m_utf8 = utf8;
    }
}

// ---- catalogue -----------------------------------------------------------------------
// The lists, sheets and decoders are CPgPropertySheets; each call holds the connection
// for all the statements it sends.

void CPostgreSQLDriver::RewindObjectKinds() { m_kind_index = 0; }

int CPostgreSQLDriver::NextObjectKind(int& kind)
{
    ObjectKindContext context;
    context.show_system = m_show_system;
    context.major = m_major;
    context.minor = m_minor;
    if (!ObjectKindAt(DBKIND_POSTGRESQL, m_kind_index, context, kind))
        return DBRES_END_OF_LIST;
    ++m_kind_index;
    return DBRES_OK;
}

void CPostgreSQLDriver::GetObjectKindName(int kind, std::string& out)
{
    if (const char* name = ObjectKindName(DBKIND_POSTGRESQL, kind))
        out = name;
}

void CPostgreSQLDriver::SetShowSystemObjects(bool on) { m_show_system = on; }

void CPostgreSQLDriver::SelectObjectKind(int kind)
{
    m_object_kind = kind;
    m_list_restart = true;
}

void CPostgreSQLDriver::SelectObject(const char* name)
{
    m_object_name = TextOrEmpty(name);
    m_column_restart = true;
    m_index_restart = true;
}

int CPostgreSQLDriver::NextObjectName(std::string& name)
{
    CBusyHold hold(*this);
    return CPgPropertySheets(*this).NextObjectName(name);
}

int CPostgreSQLDriver::NextColumnDefinition(CDbColumnDef& col)
{
    CBusyHold hold(*this);
    return CPgPropertySheets(*this).NextColumnDefinition(col);
}

int CPostgreSQLDriver::NextIndexDefinition(CDbIndexDef& index)
{
    CBusyHold hold(*this);
    return CPgPropertySheets(*this).NextIndexDefinition(index);
}

int CPostgreSQLDriver::GetObjectProperties(CDbPropertyList& list)
{
    CBusyHold hold(*this);
    return CPgPropertySheets(*this).GetObjectProperties(list);
}

int CPostgreSQLDriver::GetObjectStatistics(CDbPropertyList& list)
{
    CBusyHold hold(*this);
    return CPgPropertySheets(*this).GetObjectStatistics(list);
}

// In UTF8 libpq escapes the converted text, and the result is put back into
// Shift-JIS; a text the server would refuse is left to the caller's own escape (the
// statement then fails where the server refuses it).
bool CPostgreSQLDriver::EscapeLiteralConn(std::string_view text, std::string& out) const
{
    if (!m_conn || m_euc)
        return false;
    std::string utf8;
    const bool convert = m_utf8.load();
    if (convert && !m_sjis.ToUtf8(text, utf8))
        return false;
    const std::string_view wire = convert ? std::string_view(utf8) : text;
    std::string buf(wire.size() * 2 + 1, '\0');
    int error = 0;
    const size_t n = m_pq.PQescapeStringConn(m_conn, buf.data(), wire.data(), wire.size(), &error);
    if (error)
        return false;
    buf.resize(n);
    out = convert ? CPgSjisConverter::EscapedToSjis(text, buf) : std::move(buf);
    return true;
}

bool CPostgreSQLDriver::QuoteIdentifierConn(std::string_view name, std::string& out) const
{
    if (!m_conn || m_euc)
        return false;
    std::string utf8;
    const bool convert = m_utf8.load();
    if (convert && !m_sjis.ToUtf8(name, utf8))
        return false;
    const std::string_view wire = convert ? std::string_view(utf8) : name;
    char* quoted = m_pq.PQescapeIdentifier(m_conn, wire.data(), wire.size());
    if (!quoted)
        return false;
    out = convert ? CPgSjisConverter::EscapedToSjis(name, quoted) : std::string(quoted);
    m_pq.PQfreemem(quoted);
    return true;
}

bool CPostgreSQLDriver::ServerReadsBackslashes() const
{
    if (!m_conn)
        return true;
    const char* setting = m_pq.PQparameterStatus(m_conn, "standard_conforming_strings");
    return !(setting && std::strcmp(setting, "on") == 0);
}

// ---- result editing -------------------------------------------------------------

namespace {

constexpr unsigned kInvalidOid = 0;

// Types whose literals may stand bare (integers, floats, numeric, oid, xid).
bool IsNumericType(int type)
{
    switch (type) {
    case 20: case 21: case 23: case 26: case 28: case 700: case 701: case 1700: return true;
    default: return false;
    }
}

const char* const kTableGone =
    "プライマリキーの確認を行う事が出来ませんでした。\r\n更新対象のテーブルが既に削除されている可能性があります。";
const char* const kNotEditable = "現在の検索結果は更新できません。\r\n";
const char* const kFailedTransaction =
    "トランザクションがエラー状態のため、編集内容を反映できません。ROLLBACKを行って下さい。\r\n";

} // namespace

void CPostgreSQLDriver::DetectEditable()
{
    m_editable = false;
    if (m_field_count <= 0 || m_field_count > CRowCache::MAX_COLUMNS || !m_result)
        return;
    if (HasSeveralStatements(m_sql, ServerReadsBackslashes()))
        return;
    // A plain SELECT (comments and leading blanks aside), without DISTINCT.
    std::string text;
    m_util.StripComments(m_sql, text);
    const char* start = m_util.SkipBlanks(text.c_str());
    if (strncasecmp(start, "SELECT", 6) != 0 ||
        (start[6] != '\0' && !m_util.IsSeparator(start[6]) && start[6] != '*'))
        return;
    if (m_util.FindKeyword(start, "DISTINCT"))
        return;
    // Every column straight from one table, each table column at most once.
    const unsigned table = m_pq.PQftable(m_result, 0);
    if (table == kInvalidOid)
        return;
    std::vector<int> attnums(static_cast<size_t>(m_field_count));
    for (int c = 0; c < m_field_count; ++c) {
        attnums[c] = m_pq.PQftablecol(m_result, c);
        if (m_pq.PQftable(m_result, c) != table || attnums[c] <= 0)
            return;
        for (int k = 0; k < c; ++k)
            if (attnums[k] == attnums[c])
                return;
    }
    m_edit_table_oid = table;
    m_edit_attnums = std::move(attnums);
    m_editable = true;
}

PGresult* CPostgreSQLDriver::QueryRows(const std::string& sql)
{
    PGresult* res = SendStatement(sql);
    if (!res) {
        m_error = LibraryError();
        return nullptr;
    }
    if (m_pq.PQresultStatus(res) != PGRES_TUPLES_OK) {
        m_error = FailureText(m_pq.PQresultStatus(res));
        m_pq.PQclear(res);
        return nullptr;
    }
    std::string refused;
    if (FindRefused(res, true, refused)) {
        FailRefused(res, refused);
        return nullptr;
    }
    return res;
}

bool CPostgreSQLDriver::ResolveEditTarget()
{
    if (!m_editable) {
        m_error = kNotEditable;
        return false;
    }
    if (m_edit_resolved)
        return true;
    // Names come from the catalogue by number: nothing of the statement's text
    // reaches these queries.
    const std::string oid = std::to_string(m_edit_table_oid);
    PGresult* res = QueryRows("SELECT n.nspname, c.relname FROM pg_catalog.pg_class c "
                              "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = " + oid);
    if (!res)
        return false;
    if (m_pq.PQntuples(res) != 1) {
        m_pq.PQclear(res);
        m_error = kTableGone;
        return false;
    }
    std::string schema, table;
    QuoteName(FromLibrary(m_pq.PQgetvalue(res, 0, 0)).c_str(), schema);
    QuoteName(FromLibrary(m_pq.PQgetvalue(res, 0, 1)).c_str(), table);
    m_pq.PQclear(res);

    res = QueryRows("SELECT attnum, attname FROM pg_catalog.pg_attribute WHERE attrelid = " + oid +
                    " AND attnum > 0 AND NOT attisdropped");
    if (!res)
        return false;
    std::vector<std::string> columns(m_edit_attnums.size());
    for (int r = 0; r < m_pq.PQntuples(res); ++r) {
        const int attnum = std::atoi(m_pq.PQgetvalue(res, r, 0));
        for (size_t c = 0; c < m_edit_attnums.size(); ++c)
            if (m_edit_attnums[c] == attnum)
                QuoteName(FromLibrary(m_pq.PQgetvalue(res, r, 1)).c_str(), columns[c]);
    }
    m_pq.PQclear(res);
    for (const std::string& name : columns) {
        if (name.empty()) {
            m_error = kTableGone;
            return false;
        }
    }
    m_write_back.SetTarget(schema + "." + table, std::move(columns));
    m_edit_resolved = true;
    return true;
}

bool CPostgreSQLDriver::IsEditable() { return m_editable; }
bool CPostgreSQLDriver::HasPrimaryKey() { return m_has_primary_key; }
bool CPostgreSQLDriver::HasKeyColumnsInResult() { return m_key_in_result; }
// Rows are always found by the key: no row carries an oid of its own.
bool CPostgreSQLDriver::NeedsPrimaryKey() { return m_editable; }

void CPostgreSQLDriver::CacheRow(int row)
{
    if (!m_editable || row < 1)
        return;
    // The row being fetched is cached from the result itself, NULLs as NULL.
    if (row == m_row_number && m_result && row - m_result_first_row < m_pq.PQntuples(m_result)) {
        const int r = row - m_result_first_row;
        std::vector<std::string> texts(static_cast<size_t>(m_field_count));
        std::vector<const char*> values(static_cast<size_t>(m_field_count));
        for (int c = 0; c < m_field_count; ++c) {
            if (m_pq.PQgetisnull(m_result, r, c))
                continue;
            const char* v = m_pq.PQgetvalue(m_result, r, c);
            const size_t n = size_t(m_pq.PQgetlength(m_result, r, c));
            if (m_utf8.load())
                m_sjis.ToSjis(std::string_view(v, n), texts[c]);
            else
                texts[c] = m_euc.load() ? m_converter.EucToSjis(std::string_view(v, n)) : std::string(v, n);
            values[c] = texts[c].c_str();
        }
        StoreCachedRow(row, values);
        return;
    }
    // Any other row takes the values last given (an empty text as NULL).
    std::vector<const char*> values(static_cast<size_t>(m_field_count));
    for (int c = 0; c < m_field_count; ++c) {
        const CWriteBack::Value& v = m_write_back.GetValue(c);
        values[c] = v.null ? nullptr : v.text.c_str();
    }
    StoreCachedRow(row, values);
}

int CPostgreSQLDriver::CheckPrimaryKey()
{
    CBusyHold hold(*this);
    m_has_primary_key = m_key_in_result = false;
    if (!ResolveEditTarget())
        return IsCancelRequested() ? DBRES_CANCELLED : DBRES_ERROR;
    PGresult* res = QueryRows("SELECT a.attnum FROM pg_catalog.pg_index i JOIN pg_catalog.pg_attribute a "
                              "ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey) "
                              "WHERE i.indrelid = " + std::to_string(m_edit_table_oid) + " AND i.indisprimary");
    if (!res)
        return IsCancelRequested() ? DBRES_CANCELLED : DBRES_ERROR;
    m_write_back.ClearKeys();
    const int keys = m_pq.PQntuples(res);
    m_has_primary_key = keys > 0;
    bool all_in_result = m_has_primary_key;
    for (int r = 0; r < keys; ++r) {
        const int attnum = std::atoi(m_pq.PQgetvalue(res, r, 0));
        bool found = false;
        for (size_t c = 0; c < m_edit_attnums.size(); ++c) {
            if (m_edit_attnums[c] == attnum) {
                m_write_back.SetKey(int(c), true);
                found = true;
            }
        }
        all_in_result = all_in_result && found;
    }
    m_pq.PQclear(res);
    m_key_in_result = all_in_result;
    if (!m_key_in_result)
        m_write_back.ClearKeys();
    return DBRES_OK;
}

int CPostgreSQLDriver::WriteByKey(int row, bool update)
{
    CBusyHold hold(*this);
    if (!ResolveEditTarget())
        return DBRES_ERROR;
    return CDbDriver::WriteByKey(row, update, m_error);
}

int CPostgreSQLDriver::UpdateRow(int row) { return WriteByKey(row, true); }
int CPostgreSQLDriver::DeleteRow(int row) { return WriteByKey(row, false); }

int CPostgreSQLDriver::InsertRow(int* row)
{
    CBusyHold hold(*this);
    if (!ResolveEditTarget())
        return DBRES_ERROR;
    // The new row comes back whole (defaults, a serial key), so it can be updated at once.
    const std::string returning = IsServerAtLeast(8, 2) ? " RETURNING " + m_write_back.ColumnList() : "";
    return WriteInsert(row, returning, m_error);
}

void CPostgreSQLDriver::QuoteName(const char* name, std::string& out)
{
    const std::string_view n = name ? name : "";
    if (!QuoteIdentifierConn(n, out))
        out = CPgCatalogQueries::QuoteIdentifier(n);
}

void CPostgreSQLDriver::QuoteValue(int, std::string_view value, std::string& out)
{
    std::string body;
    if (!EscapeLiteralConn(value, body))
        body = CPgCatalogQueries::EscapeLiteral(value, ServerReadsBackslashes());
    out = "'" + body + "'";
}

void CPostgreSQLDriver::FormatLiteral(int col, const char* value, std::string& out)
{
    const std::string_view v = value ? value : "";
    if (IsNumericType(GetColumnType(col)) && CWriteBack::IsFiniteNumber(v))
        out.assign(v);
    else
        QuoteValue(col, v, out);
}

bool CPostgreSQLDriver::BeginRowWrite(std::string& error)
{
    if (!m_conn) {
        error = FromLibrary(m_pq.PQerrorMessage(nullptr));
        return false;
    }
    FinishStream();
    const PGTransactionStatusType state = m_pq.PQtransactionStatus(m_conn);
    if (state == PQTRANS_INERROR) {
        error = kFailedTransaction;
        return false;
    }
    // Inside the user's transaction a savepoint undoes just this write. It is
    // opened by the write's own query, which saves a round trip a row.
    m_write_in_user_transaction = state == PQTRANS_INTRANS;
    m_write_opened = false;
    return true;
}

int CPostgreSQLDriver::ExecuteRowWrite(const std::string& sql, long long& affected,
                                       std::vector<std::optional<std::string>>* returned, std::string& error)
{
    // One query of two statements: PQexec's result is the write's, and when the
    // write fails the unit is open and aborted, for EndRowWrite to undo.
    PGresult* res =
        SendStatement((m_write_in_user_transaction ? "SAVEPOINT varnolt_row_write; " : "BEGIN; ") + sql);
    m_write_opened = res != nullptr;
    if (!res) {
        error = LibraryError();
        return DBRES_ERROR;
    }
    const ExecStatusType status = m_pq.PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        error = FailureText(status);
        m_pq.PQclear(res);
        return IsCancelRequested() ? DBRES_CANCELLED : DBRES_ERROR;
    }
    std::string refused;
    if (FindRefused(res, true, refused)) {
        // Inside the write's own transaction or savepoint: the caller undoes the write.
        const int status = FailRefused(res, refused);
        error = m_error;
        return status;
    }
    affected = std::atoll(m_pq.PQcmdTuples(res));
    if (returned && status == PGRES_TUPLES_OK && m_pq.PQntuples(res) > 0) {
        returned->assign(size_t(m_pq.PQnfields(res)), std::nullopt);
        for (int c = 0; c < m_pq.PQnfields(res); ++c)
            if (!m_pq.PQgetisnull(res, 0, c))
                (*returned)[c] = FromLibrary(m_pq.PQgetvalue(res, 0, c));
    }
    m_pq.PQclear(res);
    return DBRES_OK;
}

bool CPostgreSQLDriver::EndRowWrite(bool keep, std::string& error)
{
    if (!std::exchange(m_write_opened, false))
        return true;  // nothing went to the server
    const char* const steps[2] = {
        m_write_in_user_transaction ? (keep ? "RELEASE SAVEPOINT varnolt_row_write" : "ROLLBACK TO SAVEPOINT varnolt_row_write")
                                    : (keep ? "COMMIT" : "ROLLBACK"),
        m_write_in_user_transaction && !keep ? "RELEASE SAVEPOINT varnolt_row_write" : nullptr};
    bool ok = true;
    for (const char* step : steps) {
        if (!step)
            continue;
        PGresult* res = SendStatement(step);
        const bool done = res && m_pq.PQresultStatus(res) == PGRES_COMMAND_OK;
        if (!done && ok)
            error = res ? FailureText(m_pq.PQresultStatus(res)) : LibraryError();
        ok = ok && done;
        if (res)
            m_pq.PQclear(res);
    }
    return ok;
}

// ---- large objects -----------------------------------------------------------------

namespace {

const char* const kBadOid = "不正なOIDが指定されています。";
const char* const kExportCreateError = "ｴｸｽﾎﾟｰﾄﾌｧｲﾙを作成中にｴﾗｰが発生しました。";
const char* const kExportWriteError = "ｴｸｽﾎﾟｰﾄﾌｧｲﾙへ書込中にｴﾗｰが発生しました。";
const char* const kImportOpenError = "ｲﾝﾎﾟｰﾄ対象ﾌｧｲﾙをOPEN中にｴﾗｰが発生しました。";

// libpq's access modes.
constexpr int kInvRead = 0x40000;
constexpr int kInvWrite = 0x20000;

// The progress of one transfer in units of 1 KB, or of a larger power of two when
// the object has more KB than an int range holds (a 4 TB object still fits): the
// range is the count of whole units (at least 1), and each started unit moves the
// bar by one step.
class CLobProgress {
public:
    CLobProgress(CProgressSink* sink, long long size) : m_sink(sink)
    {
        while (size / m_unit > 0x7FFFFFFFLL)
            m_unit *= 2;
        m_range = std::max<long long>(1, size / m_unit);
        if (m_sink) {
            m_sink->SetRange(0, int(m_range));
            m_sink->SetPosition(0);
            m_sink->SetStep(1);
        }
    }
    void Advance(size_t bytes)
    {
        m_done += static_cast<long long>(bytes);
        const long long started = (m_done + m_unit - 1) / m_unit;
        for (; m_stepped < started; ++m_stepped)
            if (m_sink)
                m_sink->StepIt();
    }
    void Finish()
    {
        if (m_sink)
            m_sink->SetPosition(int(m_range));
    }

private:
    CProgressSink* m_sink;
    long long m_unit = 1024;
    long long m_range = 1;
    long long m_done = 0;
    long long m_stepped = 0;
};

// The connection is held, the transfer counts as running (a cancel then stops
// it at the next block instead of at the server) for the outer call's length.
class CLobRun {
public:
    explicit CLobRun(std::atomic<bool>& running) : m_running(running) { m_running = true; }
    ~CLobRun() { m_running = false; }

private:
    std::atomic<bool>& m_running;
};

// An open file descriptor, closed at the end of the scope.
class CFileHandle {
public:
    explicit CFileHandle(int fd) : m_fd(fd) {}
    ~CFileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool CPostgreSQLDriver::ParseLargeObjectName(const char* name, unsigned& oid)
{
    std::string_view text = name ? name : "";
    if (text.size() > 3 && strncasecmp(text.data(), "xinv", 4) == 0)
        text.remove_prefix(4);
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    if (value == 0 || value > 0xFFFFFFFFULL)
        return false;
    oid = static_cast<unsigned>(value);
    return true;
}

int CPostgreSQLDriver::ExportLargeObject(const char* name, const char* path, CProgressSink* progress,
                                         bool& isText)
{
    CBusyHold hold(*this);
    CLobRun run(m_lob_running);
    return DoExportLargeObject(name, path, progress, isText);
}

int CPostgreSQLDriver::ImportLargeObject(const char* path, std::string& name, CProgressSink* progress)
{
    CBusyHold hold(*this);
    CLobRun run(m_lob_running);
    return DoImportLargeObject(path, name, progress);
}

int CPostgreSQLDriver::DeleteLargeObject(const char* name)
{
    CBusyHold hold(*this);
    CLobRun run(m_lob_running);
    return DoDeleteLargeObject(name);
}

int CPostgreSQLDriver::BeginLobTransaction()
{
    if (!m_conn) {
        m_error = m_pq.IsLoaded() ? FromLibrary(m_pq.PQerrorMessage(nullptr)) : std::string();
        return DBRES_ERROR;
    }
    return BeginTransaction();
}

int CPostgreSQLDriver::FailLobLibrary(int fd)
{
    m_error = LibraryError();
    return FailLob(DBRES_ERROR, fd);
}

// Closes the object (when open) and rolls the transfer back; the error text of the
// failure stays.
int CPostgreSQLDriver::FailLob(int status, int fd)
{
    const std::string error = m_error;
    if (fd >= 0)
        m_pq.lo_close(m_conn, fd);
    Rollback();
    m_error = error;
    return status;
}

long long CPostgreSQLDriver::LargeObjectSize(int fd)
{
    if (IsServerAtLeast(9, 3)) {
        if (m_pq.lo_lseek64(m_conn, fd, 0, SEEK_END) < 0)
            return -1;
        const long long size = m_pq.lo_tell64(m_conn, fd);
        if (size < 0 || m_pq.lo_lseek64(m_conn, fd, 0, SEEK_SET) < 0)
            return -1;
        return size;
    }
    if (m_pq.lo_lseek(m_conn, fd, 0, SEEK_END) < 0)
        return -1;
    const int size = m_pq.lo_tell(m_conn, fd);
    if (size < 0 || m_pq.lo_lseek(m_conn, fd, 0, SEEK_SET) < 0)
        return -1;
    return size;
}

int CPostgreSQLDriver::DoExportLargeObject(const char* name, const char* path, CProgressSink* progress,
                                           bool& isText)
{
    m_notice.clear();
    unsigned oid = 0;
    if (!ParseLargeObjectName(name, oid)) {
        m_error = kBadOid;
        return DBRES_ERROR;
    }
    const int begun = BeginLobTransaction();
    if (begun != DBRES_OK)
        return begun;
    const int fd = m_pq.lo_open(m_conn, oid, kInvRead);
    if (fd < 0) {
        return FailLobLibrary(-1);
    }
    // The target is replaced only by a complete copy: the writer's destructor
    // removes the temporary on every early return.
    platform::CSafeFileWriter file;
    if (!file.Open(platform::ToFsPath(path ? path : ""))) {
        m_error = kExportCreateError;
        return FailLob(DBRES_ERROR, fd);
    }
    const long long size = LargeObjectSize(fd);
    if (size < 0) {
        return FailLobLibrary(fd);
    }
    CLobProgress meter(progress, size);
    std::string buffer(kLobBlock, '\0');
    bool sawNul = false;
    for (;;) {
        const int n = m_pq.lo_read(m_conn, fd, buffer.data(), buffer.size());
        if (n < 0) {
            m_error = LibraryError();
            return FailLob(DBRES_ERROR, fd);
        }
        if (n == 0)
            break;
        const std::string_view block(buffer.data(), size_t(n));
        if (!file.Write(block)) {
            m_error = kExportWriteError;
            return FailLob(DBRES_ERROR, fd);
        }
        if (!sawNul)
            sawNul = block.find('\0') != std::string_view::npos;
        meter.Advance(block.size());
        if (IsLobCancelRequested())
            return FailLob(DBRES_CANCELLED, fd);
    }
    meter.Finish();
    if (m_pq.lo_close(m_conn, fd) < 0) {
        return FailLobLibrary(-1);
    }
    if (!file.Commit()) {
        m_error = kExportWriteError;
        return FailLob(DBRES_ERROR, -1);
    }
    const int committed = Commit();
    if (committed != DBRES_OK)
        return FailLob(committed, -1);
    isText = !sawNul;
    return DBRES_OK;
}

// The file's name (without its folder) becomes the object's comment, as a string
// literal escaped for the connection. From 9.0 on COMMENT ON LARGE OBJECT is the
// way an owner who is no superuser may set it; older servers take the row in
// pg_description, when there is none for the object yet.
bool CPostgreSQLDriver::CommentLargeObject(unsigned oid, const std::string& fileName)
{
    const std::string oidText = std::to_string(oid);
    std::string literal;
    QuoteValue(0, fileName, literal);
    auto run = [this](const std::string& sql) {
        PGresult* res = SendStatement(sql);
        const ExecStatusType status = res ? m_pq.PQresultStatus(res) : PGRES_FATAL_ERROR;
        const bool ok = !IsFailure(status);
        bool hasRows = false;
        if (ok && status == PGRES_TUPLES_OK)
            hasRows = m_pq.PQntuples(res) > 0;
        if (!ok)
            m_error = FailureText(status);
        if (res)
            m_pq.PQclear(res);
        return std::make_pair(ok, hasRows);
    };
    if (IsServerAtLeast(9, 0))
        return run("COMMENT ON LARGE OBJECT " + oidText + " IS " + literal).first;

    const bool v73 = IsServerAtLeast(7, 3);
    const std::string table = v73 ? "pg_catalog.pg_description" : "pg_description";
    const auto found = run("select objoid from " + table + " where objoid =" + oidText);
    if (!found.first)
        return false;
    if (found.second)
        return true;
    if (IsServerAtLeast(7, 2))
        return run("insert into " + table + "(objoid,classoid,objsubid,description) values(" + oidText
                   + ",16404,0," + literal + ")").first;
    return run("insert into pg_description(objoid,description) values(" + oidText + "," + literal + ")").first;
}

int CPostgreSQLDriver::DoImportLargeObject(const char* path, std::string& name, CProgressSink* progress)
{
    m_notice.clear();
    const int begun = BeginLobTransaction();
    if (begun != DBRES_OK)
        return begun;
    const unsigned oid = m_pq.lo_creat(m_conn, kInvWrite);
    if (oid == 0) {
        return FailLobLibrary(-1);
    }
    const int fd = m_pq.lo_open(m_conn, oid, kInvWrite);
    if (fd < 0) {
        return FailLobLibrary(-1);
    }
    const std::string source = path ? path : "";
    CFileHandle file(::open(platform::ToFsPath(source).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        platform::SetLastSystemError(file.Get() < 0 ? errno : EISDIR);
        m_error = kImportOpenError;
        return FailLob(DBRES_ERROR, fd);
    }
    CLobProgress meter(progress, static_cast<long long>(info.st_size));
    std::string buffer(kLobBlock, '\0');
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // A read failure is no end of the file: nothing half-read is stored.
            platform::SetLastSystemError(errno);
            m_error = kImportOpenError;
            return FailLob(DBRES_ERROR, fd);
        }
        if (n == 0)
            break;
        if (m_pq.lo_write(m_conn, fd, buffer.data(), size_t(n)) != int(n)) {
            m_error = LibraryError();
            return FailLob(DBRES_ERROR, fd);
        }
        meter.Advance(size_t(n));
        if (IsLobCancelRequested())
            return FailLob(DBRES_CANCELLED, fd);
    }
    meter.Finish();
    if (m_pq.lo_close(m_conn, fd) < 0) {
        return FailLobLibrary(-1);
    }
    std::string fileName;
    m_util.GetFileNamePart(source, fileName);
    if (!CommentLargeObject(oid, fileName))
        return FailLob(DBRES_ERROR, -1);
    const int committed = Commit();
    if (committed != DBRES_OK)
        return FailLob(committed, -1);
    name = (IsServerAtLeast(7, 1) ? "" : "xinv") + std::to_string(oid);
    return DBRES_OK;
}

int CPostgreSQLDriver::DoDeleteLargeObject(const char* name)
{
    unsigned oid = 0;
    if (!ParseLargeObjectName(name, oid)) {
        m_error = kBadOid;
        return DBRES_ERROR;
    }
    m_notice.clear();
    const int begun = BeginLobTransaction();
    if (begun != DBRES_OK)
        return begun;
    if (m_pq.lo_unlink(m_conn, oid) < 0) {
        return FailLobLibrary(-1);
    }
    // From 9.0 on the server drops the comment with the object.
    if (!IsServerAtLeast(9, 0)) {
        const std::string table = IsServerAtLeast(7, 3) ? "pg_catalog.pg_description" : "pg_description";
        PGresult* res = SendStatement("delete from " + table + " where objoid ='" + std::to_string(oid) + "'");
        const ExecStatusType status = res ? m_pq.PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (res)
            m_pq.PQclear(res);
        if (IsFailure(status)) {
            m_error = FailureText(status);
            return FailLob(DBRES_ERROR, -1);
        }
    }
    const int committed = Commit();
    if (committed != DBRES_OK)
        return FailLob(committed, -1);
    return DBRES_OK;
}
