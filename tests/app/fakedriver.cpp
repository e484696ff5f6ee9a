/*
 * Plays back prepared results in place of a real database. Statements, transaction calls and row
 * edits each become a text that Lookup records and matches, first against the scripts, then
 * against the queue. Run makes the answer the current result set, which the column, value and
 * end-of-rows accessors read until the next Run. RunEdit uses the same lookup but leaves the
 * result set and cursor alone, so the rows being edited stay readable. The mutex guards the
 * scripts, queue and statement record, and is released before Sleep waits, where a cancel from
 * another thread is noticed through an atomic flag.
 */
#include "fakedriver.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

CFakeResult CFakeResult::Rows(std::vector<std::string> columns, std::vector<Row> rows)
{
    CFakeResult r;
    r.kind = STMTKIND_ROWS;
    r.columns = std::move(columns);
    r.rows = std::move(rows);
    return r;
}

CFakeResult CFakeResult::Dml(int affected)
{
    CFakeResult r;
    r.kind = STMTKIND_DML;
    r.affected = affected;
    return r;
}

CFakeResult CFakeResult::Error(std::string text, int offset)
{
    CFakeResult r;
    r.status = DBRES_ERROR;
    r.error = std::move(text);
    r.error_offset = offset;
    return r;
}

CFakeDriver::CFakeDriver() = default;
CFakeDriver::~CFakeDriver() = default;

void CFakeDriver::Script(const std::string& prefix, const CFakeResult& result, int times)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_scripts.push_back({prefix, result, times});
}

void CFakeDriver::Queue(const CFakeResult& result)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.push_back(result);
}

std::vector<std::string> CFakeDriver::Statements() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_statements;
}

namespace {

// Blanks are skipped in the text only, not in the prefix: "  select 1" matches "SELECT" from index
// 2 on. A text that is blank or shorter than the prefix matches only an empty prefix.
bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string::npos || text.size() - at < prefix.size())
        return prefix.empty();
    for (size_t i = 0; i < prefix.size(); ++i) {
        // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        const unsigned char a = static_cast<unsigned char>(text[at + i]);
        const unsigned char b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

} // namespace

CFakeResult CFakeDriver::Lookup(const std::string& sql)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Recorded before any matching, so statements that fail or are cancelled appear in the record
    // too.
    m_statements.push_back(sql);
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
        if (!StartsWithNoCase(sql, it->prefix))
            continue;
        // Copied first, because the erase below destroys the entry the iterator points to.
        CFakeResult result = it->result;
        // With times = 2 the first match leaves 1 and the second reaches 0 and drops the script; a
        // negative count is never touched.
        if (it->times > 0 && --it->times == 0)
            m_scripts.erase(it);
        return result;
    }
    if (!m_queue.empty()) {
        CFakeResult result = m_queue.front();
        m_queue.erase(m_queue.begin());
        return result;
    }
    return CFakeResult();
}

// Polls about once per millisecond against a steady deadline. With 0 ms the loop is skipped, but
// the flag is still read at the end.
bool CFakeDriver::Sleep(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (m_cancel.load())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !m_cancel.load();
}

int CFakeDriver::Run(const std::string& sql)
{
    // A cancel made before the statement starts has no effect on it. FetchNext does not clear the
    // flag, so a cancel between Execute and the next fetch ends that fetch.
    m_cancel = false;
    CFakeResult result = Lookup(sql);
    m_cursor = 0;
    m_has_rows = false;
    m_error.clear();
    m_error_offset = 0;
    if (!Sleep(result.execute_delay_ms)) {
        // A cancelled statement leaves no columns or rows behind, and its error text stays empty.
        m_current = CFakeResult();
        return DBRES_CANCELLED;
    }
    m_current = std::move(result);
    if (m_current.status == DBRES_ERROR) {
        m_error = m_current.error;
        // The default offset of -1, meaning none, is reported as 0.
        m_error_offset = std::max(0, m_current.error_offset);
        if (m_current.loses_connection)
            m_connected = false;
        return DBRES_ERROR;
    }
    m_has_rows = m_current.kind == STMTKIND_ROWS;
    // The first row is current as soon as the statement succeeds, so it is announced here;
    // FetchNext announces rows from 2 on.
    if (m_current.status == DBRES_OK && m_has_rows && !m_current.rows.empty() && m_on_row)
        m_on_row(1);
    return m_current.status;
}

void CFakeDriver::SetSQL(const char* sql) { m_sql = sql ? sql : ""; }
void CFakeDriver::GetSQL(std::string& out) { out = m_sql; }
int CFakeDriver::Execute() { return Run(m_sql); }

int CFakeDriver::FetchNext()
{
    // Being at the end already is no failure; callers learn of the end from IsEOF.
    if (!m_has_rows || m_cursor >= m_current.rows.size())
        return DBRES_OK;
    if (!Sleep(m_current.row_delay_ms))
        return DBRES_CANCELLED;
    ++m_cursor;
    // m_cursor counts from 0 and row from 1: leaving the first row gives m_cursor 1 and row 2.
    // With three rows, fail_fetch_at = 4 fails the step past the last one.
    const int row = int(m_cursor) + 1;
    if (m_current.fail_fetch_at > 0 && row == m_current.fail_fetch_at) {
        m_error = m_current.error;
        return DBRES_ERROR;
    }
    if (m_cursor < m_current.rows.size() && m_on_row)
        m_on_row(row);
    return DBRES_OK;
}

int CFakeDriver::GetColumnCount() { return m_has_rows ? int(m_current.columns.size()) : 0; }
bool CFakeDriver::IsEOF() { return !m_has_rows || m_cursor >= m_current.rows.size(); }

int CFakeDriver::GetRowCount()
{
    switch (m_current.kind) {
    case STMTKIND_ROWS: return int(m_current.rows.size());
    case STMTKIND_DML: return m_current.affected;
    default: return 0;
    }
}

void CFakeDriver::GetValue(int col, std::string& out)
{
    out.clear();
    if (IsEOF() || col < 0)
        return;
    const CFakeResult::Row& row = m_current.rows[m_cursor];
    if (size_t(col) < row.size() && row[size_t(col)])
        out = *row[size_t(col)];
}

bool CFakeDriver::IsValueNull(int col)
{
    if (IsEOF() || col < 0)
        return false;
    const CFakeResult::Row& row = m_current.rows[m_cursor];
    // A row shorter than the column list reads as NULL in its lacking columns, matching the empty
    // text GetValue gives for them.
    return size_t(col) >= row.size() || !row[size_t(col)];
}

void CFakeDriver::GetErrorMessage(std::string& out) { out = m_error; }

void CFakeDriver::GetColumnName(int col, std::string& out)
{
    if (col >= 0 && size_t(col) < m_current.columns.size())
        out = m_current.columns[size_t(col)];
}

int CFakeDriver::GetStatementKind() { return m_current.kind; }
bool CFakeDriver::IsConnected() { return m_connected; }
int CFakeDriver::GetErrorOffset() { return m_error_offset; }

bool CFakeDriver::CancelQuery()
{
    ++m_cancel_calls;
    m_cancel = true;
    return true;
}

void CFakeDriver::SetColumnValue(int, const char* text)
{
    ++m_set_column_value_calls;
    m_column_values.push_back(text ? text : "");
}

bool CFakeDriver::IsEditable() { return m_current.editable; }
void CFakeDriver::CacheRow(int) { ++m_cache_row_calls; }
int CFakeDriver::RunEdit(const std::string& name)
{
    m_cancel = false;
    const CFakeResult result = Lookup(name);
    if (!Sleep(result.execute_delay_ms))
        return DBRES_CANCELLED;
    if (result.status == DBRES_ERROR)
        m_error = result.error;
    return result.status;
}

int CFakeDriver::UpdateRow(int row) { return RunEdit("UPDATE ROW " + std::to_string(row)); }

int CFakeDriver::InsertRow(int* row)
{
    const int status = RunEdit("INSERT ROW");
    // Values are taken from the write-back only after success, one for each column of the current
    // result set, so a failed insert leaves no record.
    if (status == DBRES_OK) {
        CFakeResult::Row values;
        for (int c = 0; c < int(m_current.columns.size()); ++c) {
            const CWriteBack::Value& v = m_write_back.GetValue(c);
            values.push_back(v.null ? std::nullopt : std::optional<std::string>(v.text));
        }
        m_inserted.push_back(std::move(values));
    }
    if (status == DBRES_OK && row)
        *row = m_next_inserted_row++;
    return status;
}

int CFakeDriver::DeleteRow(int row) { return RunEdit("DELETE ROW " + std::to_string(row)); }

int CFakeDriver::CheckPrimaryKey()
{
    if (m_check_primary_key_status == DBRES_ERROR)
        m_error = "primary key check failed";
    return m_check_primary_key_status;
}

void CFakeDriver::SetNewRecordRow(bool on) { m_new_record_row = on; }
bool CFakeDriver::HasNewRecordRow() { return m_new_record_row.load(); }
int CFakeDriver::BeginTransaction() { return Run("BEGIN"); }
int CFakeDriver::Rollback() { return Run("ROLLBACK"); }
int CFakeDriver::Commit() { return Run("COMMIT"); }

int CFakeDriver::Explain(std::string& out)
{
    // Goes through Run, so it replaces the current result set; out is untouched unless the status
    // is DBRES_OK.
    const int status = Run("EXPLAIN " + m_sql);
    if (status == DBRES_OK)
        out = m_current.plan;
    return status;
}

int CFakeDriver::GetDbKind() { return m_kind; }
bool CFakeDriver::HasErrorOffset() { return m_has_error_offset; }
