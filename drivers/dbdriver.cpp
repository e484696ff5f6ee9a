/*
 * Supplies the behaviour drivers inherit: neutral answers for operations they do not override, and
 * shared machinery for exclusive use, tracing, cached rows and writing edits back. Exclusive use
 * rests on a recursive mutex plus atomic depth, holder and serial, which other threads can read
 * without waiting for the mutex. An edit flows from the column values gathered in m_write_back,
 * through a statement built from them, into RunOneRowWrite, which opens a unit, executes and ends
 * it. The row cache changes only after that write has succeeded, so it keeps describing the row as
 * last known on the server.
 */
#include "drivers/dbdriver.h"

#include "drivers/sqltracesink.h"
#include "platform/uicall.h"

// ---- busy hold -------------------------------------------------------------

CDbDriver::CBusyHold::CBusyHold(CDbDriver& driver) : m_driver(driver)
{
    std::recursive_mutex& mutex = m_driver.m_connection_mutex;
    // For a thread that already owns the recursive mutex this succeeds, so a nested hold does not
    // wait for itself.
    if (!mutex.try_lock()) {
        // The UI thread keeps serving events while it waits: the holder may be a
        // worker waiting for a call it sent to the UI thread.
        if (platform::IsUiThread())
            platform::WaitWithEvents([&mutex] { return mutex.try_lock(); });
        else
            mutex.lock();
    }
    // Only the step from 0 to 1 is an outermost hold. When Explain calls Execute the depth goes 0,
    // 1, 2, but the serial rises once and the holder is stored once.
    if (m_driver.m_hold_depth.fetch_add(1) == 0) {
        m_driver.m_hold_serial.fetch_add(1);
        m_driver.m_holder.store(std::this_thread::get_id());
    }
}

CDbDriver::CBusyHold::~CBusyHold()
{
    // The holder is forgotten before the depth drops, so a waiter that sees the
    // connection free never sees a stale holder.
    if (m_driver.m_hold_depth.load() == 1) {
        // Runs with the mutex still owned and the depth still 1. A hold taken inside AfterCall
        // therefore nests (1, 2, back to 1) and does not start AfterCall again.
        m_driver.AfterCall();
        m_driver.m_holder.store(std::thread::id());
    }
    // The depth must drop before the mutex is released. The other way round, the next thread could
    // lock the mutex, find the depth still 1, take its hold for a nested one and store neither
    // serial nor holder.
    m_driver.m_hold_depth.fetch_sub(1);
    m_driver.m_connection_mutex.unlock();
}

bool CDbDriver::IsHeld() const
{
    return m_hold_depth.load() > 0;
}

bool CDbDriver::IsHeldByThisThread() const
{
    // Between the depth rising and the holder being stored, m_holder is the empty id, which equals
    // no running thread, so the answer is false for everyone else.
    return IsHeld() && m_holder.load() == std::this_thread::get_id();
}

void CDbDriver::WaitWhileBusy() const
{
    // The caller's own hold ends the wait too, or a thread holding the connection would wait for
    // itself for ever. Nothing is locked here: another thread may take the connection right after
    // the return.
    platform::WaitWithEvents([this] { return !IsHeld() || IsHeldByThisThread(); });
}

// ---- construction ----------------------------------------------------------

CDbDriver::CDbDriver() = default;

CDbDriver::~CDbDriver()
{
    ClearRowCache();
}

// ---- the operations' default bodies: no connection --------------------------

bool CDbDriver::LoadClientLibrary() { return true; }
bool CDbDriver::IsClientLibraryLoaded() { return true; }
void CDbDriver::GetLoginUser(std::string&) {}
void CDbDriver::GetServerName(std::string&) {}

void CDbDriver::SetDatabaseName(const char*) {}
void CDbDriver::SetPort(const char*) {}
void CDbDriver::SetOptions(const char*) {}
void CDbDriver::SetTty(const char*) {}
void CDbDriver::SetUnixSocket(const char*) {}
void CDbDriver::SetCompress(bool) {}
void CDbDriver::SetDbmsOutput(bool) {}
void CDbDriver::SetAutoCommit(bool) {}
bool CDbDriver::Connect(const char*, const char*, const char*) { return true; }
bool CDbDriver::Disconnect() { return true; }

void CDbDriver::SetSQL(const char*) {}
void CDbDriver::GetSQL(std::string&) {}
int CDbDriver::Execute() { return DBRES_OK; }
int CDbDriver::FetchNext() { return DBRES_OK; }
int CDbDriver::GetColumnCount() { return 0; }
// True from the start: the default FetchNext answers DBRES_OK without a row, so the end has to be
// told here.
bool CDbDriver::IsEOF() { return true; }
int CDbDriver::GetRowCount() { return 0; }
void CDbDriver::GetValue(int, std::string&) {}
bool CDbDriver::IsValueNull(int) { return false; }
void CDbDriver::GetErrorMessage(std::string&) {}
void CDbDriver::GetColumnName(int, std::string&) {}
int CDbDriver::GetColumnType(int) { return 0; }
int CDbDriver::GetStatementKind() { return STMTKIND_ROWS; }
void CDbDriver::GetServerVersion(std::string&) {}
bool CDbDriver::IsConnected() { return false; }
// Reads the atomic depth and not the mutex, so it answers at once while another thread runs an
// operation.
bool CDbDriver::IsBusy() { return IsHeld(); }
int CDbDriver::GetErrorOffset() { return 0; }
void CDbDriver::FormatLiteral(int, const char*, std::string&) {}
bool CDbDriver::CancelQuery() { return true; }

// The enumerations of an object without a database have no items: answering
// DBRES_OK would keep a caller that reads until the end looping for ever.
void CDbDriver::RewindObjectKinds() {}
int CDbDriver::NextObjectKind(int&) { return DBRES_END_OF_LIST; }
void CDbDriver::SelectObjectKind(int) {}
void CDbDriver::SelectSubList(int) {}
int CDbDriver::NextObjectName(std::string&) { return DBRES_END_OF_LIST; }
void CDbDriver::SelectObject(const char*) {}
int CDbDriver::GetObjectProperties(CDbPropertyList&) { return DBRES_OK; }
int CDbDriver::GetObjectStatistics(CDbPropertyList&) { return DBRES_OK; }
int CDbDriver::NextColumnDefinition(CDbColumnDef&) { return DBRES_END_OF_LIST; }
void CDbDriver::GetObjectKindName(int, std::string&) {}
int CDbDriver::NextIndexDefinition(CDbIndexDef&) { return DBRES_END_OF_LIST; }
void CDbDriver::SetShowSystemObjects(bool) {}
int CDbDriver::NextSubListRow(std::vector<std::string>&) { return DBRES_END_OF_LIST; }
void CDbDriver::SetConsoleWindow(CConsoleSink*) {}

int CDbDriver::UpdateRow(int) { return DBRES_OK; }
int CDbDriver::InsertRow(int*) { return DBRES_OK; }
int CDbDriver::DeleteRow(int) { return DBRES_OK; }
void CDbDriver::SetColumnValue(int col, const char* text) { m_write_back.SetText(col, text ? text : ""); }
bool CDbDriver::IsEditable() { return false; }
void CDbDriver::CacheRow(int) {}
int CDbDriver::CheckPrimaryKey() { return DBRES_OK; }
bool CDbDriver::HasPrimaryKey() { return false; }
bool CDbDriver::HasKeyColumnsInResult() { return false; }
void CDbDriver::SetNewRecordRow(bool on) { m_new_record_row.store(on); }
bool CDbDriver::HasNewRecordRow() { return m_new_record_row.load(); }
bool CDbDriver::NeedsPrimaryKey() { return true; }
bool CDbDriver::GetReservedFlag() { return false; }

int CDbDriver::BeginTransaction() { return DBRES_OK; }
int CDbDriver::Rollback() { return DBRES_OK; }
int CDbDriver::Commit() { return DBRES_OK; }
int CDbDriver::Explain(std::string&) { return DBRES_OK; }

int CDbDriver::ExportLargeObject(const char*, const char*, CProgressSink*, bool&) { return DBRES_OK; }
int CDbDriver::DoExportLargeObject(const char*, const char*, CProgressSink*, bool&) { return DBRES_OK; }
int CDbDriver::ImportLargeObject(const char*, std::string&, CProgressSink*) { return DBRES_OK; }
int CDbDriver::DoImportLargeObject(const char*, std::string&, CProgressSink*) { return DBRES_OK; }
int CDbDriver::DeleteLargeObject(const char*) { return DBRES_OK; }
int CDbDriver::DoDeleteLargeObject(const char*) { return DBRES_OK; }

int CDbDriver::GetDbKind() { return DBKIND_NONE; }
// A driver inherits each of these answers until it overrides it: one that cannot cancel has to
// override CanCancel, and one that can show procedure source has to override ProcedureHasSource.
bool CDbDriver::HasColumnLength() { return true; }
bool CDbDriver::HasColumnKey() { return true; }
bool CDbDriver::HasColumnDefault() { return true; }
bool CDbDriver::HasColumnComment() { return false; }
bool CDbDriver::CanBeginTransaction() { return true; }
bool CDbDriver::CanCommit() { return true; }
bool CDbDriver::CanRollback() { return true; }
bool CDbDriver::CanCancel() { return true; }
bool CDbDriver::ViewHasSource() { return true; }
bool CDbDriver::FunctionHasSource() { return true; }
bool CDbDriver::TriggerHasSource() { return false; }
bool CDbDriver::ProcedureHasSource() { return false; }
bool CDbDriver::IndexHasSource() { return true; }
bool CDbDriver::TypeHasSource() { return false; }
bool CDbDriver::CanExplain() { return true; }

void CDbDriver::GetDbmsName(std::string&) {}
void CDbDriver::GetDatabaseName(std::string&) {}
bool CDbDriver::HasErrorOffset() { return false; }
void CDbDriver::SetUserSession(bool) {}
void CDbDriver::GetConnectionCaption(std::string&) {}
void CDbDriver::GetConnectionKey(std::string&) {}
bool CDbDriver::HasStatistics() { return false; }
void CDbDriver::SetEucConversion(bool) {}

// ---- tracing ---------------------------------------------------------------

void CDbDriver::SetTraceEnabled(bool on)
{
    m_trace_enabled.store(on);
}

bool CDbDriver::IsTraceEnabled() const
{
    return m_trace_enabled.load();
}

// The sink is borrowed, not owned. A TraceSQL call that has already read the old pointer still
// appends to it after this returns, so the old sink has to outlive such calls. Null stops the
// output and leaves the enabled flag alone.
void CDbDriver::SetTraceWindow(CSqlTraceSink* sink)
{
    m_trace_wnd.store(sink);
}

void CDbDriver::TraceSQL(const char* sql)
{
    if (!sql || !m_trace_enabled.load())
        return;
    // Loaded once into a local, so that a change by the UI thread between the null test and the
    // use cannot matter.
    CSqlTraceSink* sink = m_trace_wnd.load();
    if (!sink)
        return;
    // Statement and line end go out in one call, so the sink receives them as one piece.
    std::string text(sql);
    text += "\r\n";
    sink->AppendTrace(text);
}

// ---- row cache -------------------------------------------------------------

void CDbDriver::AddNullCacheRow()
{
    m_row_cache.AddNullRow();
}

void CDbDriver::AddCacheRow(int columnCount)
{
    m_row_cache.AddRow(columnCount);
}

bool CDbDriver::SetCachedRow(int row, const std::vector<const char*>& values)
{
    return m_row_cache.SetRow(row, values);
}

bool CDbDriver::StoreCachedRow(int row, const std::vector<const char*>& values)
{
    return m_row_cache.StoreRow(row, values);
}

std::vector<const char*> CDbDriver::GetCachedRow(int row) const
{
    std::vector<const char*> values(m_row_cache.ColumnCount(row));
    for (int col = 0; col < static_cast<int>(values.size()); ++col)
        values[col] = m_row_cache.Value(row, col);
    return values;
}

const char* CDbDriver::GetCachedValue(int row, int col) const
{
    return m_row_cache.Value(row, col);
}

int CDbDriver::GetCachedColumnCount(int row) const
{
    return m_row_cache.ColumnCount(row);
}

int CDbDriver::GetCachedRowCount() const
{
    return m_row_cache.RowCount();
}

void CDbDriver::ClearRowCache()
{
    m_row_cache.Clear();
}

void CDbDriver::FreeCachedRows()
{
    ClearRowCache();
}

// ---- write-back ------------------------------------------------------------

CDbDriver::CLostEdits CDbDriver::TakeEdits(std::string place, const std::string& sql, int fieldCount)
{
    // The write-back target is copied, while the row cache is handed over by move. The driver's
    // own cache is not to be relied on afterwards until it is cleared or restored.
    return CLostEdits{std::move(place), sql, fieldCount, m_write_back, std::move(m_row_cache)};
}

// Replaces the current statement, target and cache without merging. The contents are moved out of
// `kept`, so one CLostEdits can be restored only once.
void CDbDriver::RestoreEdits(CLostEdits& kept, std::string& sql, int& fieldCount)
{
    sql = std::move(kept.sql);
    fieldCount = kept.field_count;
    m_write_back = std::move(kept.write_back);
    m_row_cache = std::move(kept.row_cache);
}

std::string CDbDriver::ConnectionPlace(std::initializer_list<std::string_view> parts)
{
    std::string place;
    for (std::string_view part : parts) {
        place.append(part);
        // The zero byte follows each part, even an empty one, so different splits stay different:
        // "ab","c" and "a","bc" would otherwise both give "abc".
        place += '\0';
    }
    return place;
}

namespace {

// SQL's own quoting: the text between quote characters, each one inside doubled.
std::string StandardQuote(std::string_view text, char quote)
{
    std::string out(1, quote);
    for (char c : text) {
        out += c;
        // With the single quote, it's becomes 'it''s'. Going byte by byte suits Shift-JIS, because
        // trail bytes start at 0x40 and neither quote character (0x22, 0x27) can be half of a
        // double-byte character. A backslash passes through unchanged.
        if (c == quote)
            out += quote;
    }
    out += quote;
    return out;
}

} // namespace

void CDbDriver::QuoteName(const char* name, std::string& out)
{
    // A null name gives an empty quoted name, two double quotes.
    out = StandardQuote(name ? name : "", '"');
}

void CDbDriver::SetColumnValueEx(int col, const char* text, bool isNull, bool given)
{
    // NULL travels as its own flag, so an empty string and NULL stay distinct even though a null
    // pointer also becomes empty text.
    m_write_back.SetValue(col, text ? text : "", isNull, given);
}

void CDbDriver::QuoteValue(int, std::string_view value, std::string& out)
{
    out = StandardQuote(value, '\'');
}

// Refusing here stops RunOneRowWrite before any statement is sent, so a driver without these
// primitives reports an error for an edit.
bool CDbDriver::BeginRowWrite(std::string& error)
{
    error = "この接続では編集結果を反映できません。";
    return false;
}

int CDbDriver::ExecuteRowWrite(const std::string&, long long&, std::vector<std::optional<std::string>>*,
                               std::string& error)
{
    error = "この接続では編集結果を反映できません。";
    return DBRES_ERROR;
}

bool CDbDriver::EndRowWrite(bool, std::string&)
{
    return true;
}

bool CDbDriver::CanUndoRowWrite() const
{
    return true;
}

// Runs one statement that has to touch exactly one row. When BeginRowWrite fails, EndRowWrite is
// not called, so a failing BeginRowWrite must leave no unit open.
int CDbDriver::RunOneRowWrite(const std::string& sql, std::vector<std::optional<std::string>>* returned,
                              std::string& error)
{
    if (!BeginRowWrite(error))
        return DBRES_ERROR;
    // Asked while the unit is open, since the answer concerns that unit and is needed for the
    // message before EndRowWrite closes it.
    const bool undoable = CanUndoRowWrite();
    // Starts at a value that is not 1, so an execution that reports success without setting the
    // count is treated as a failure.
    long long affected = -1;
    int status = ExecuteRowWrite(sql, affected, returned, error);
    if (status == DBRES_OK && affected != 1) {
        // Another session changed or removed the row, or the key does not single
        // it out: nothing of it stays written.
        error = affected == 0 ? "対象の行が見つかりませんでした。他の処理で変更または削除された可能性があります。\r\n"
                              : "対象の行を1行に特定できませんでした(" + std::to_string(affected) + "行が該当)。" +
                                    (undoable ? "変更は取り消されました。\r\n"
                                              : "この接続では変更を取り消す事が出来ません。\r\n");
        // This also turns the keep argument below to false. With 3 rows matched, the message names
        // 3 and EndRowWrite is told to undo.
        status = DBRES_ERROR;
    }
    std::string endError;
    // EndRowWrite stands first in the condition because the unit has to be ended after a failure
    // as well. Its error is taken over only if all went well until then, so the first reason is
    // the one reported.
    if (!EndRowWrite(status == DBRES_OK, endError) && status == DBRES_OK) {
        error = endError;
        status = DBRES_ERROR;
    }
    return status;
}

CWriteBack::Quote CDbDriver::ValueQuoter()
{
    // The function captures this driver and must not outlive it. QuoteValue is virtual, so
    // literals take the form of the derived driver.
    return [this](int col, std::string_view value) {
        std::string out;
        QuoteValue(col, value, out);
        return out;
    };
}

int CDbDriver::WriteUpdate(int row, const std::string& where, std::string& error)
{
    const CWriteBack::Quote quote = ValueQuoter();
    const std::string sql = m_write_back.BuildUpdate(m_row_cache, row, where, quote);
    if (sql.empty())
        return DBRES_OK;  // nothing changed: nothing to write
    const int status = RunOneRowWrite(sql, nullptr, error);
    // On failure the cache keeps the old values, which a later attempt needs to find the row and
    // to build its statement.
    if (status == DBRES_OK)
        m_write_back.CacheUpdated(m_row_cache, row);
    return status;
}

int CDbDriver::WriteByKey(int row, bool update, std::string& error)
{
    // The key comes from the cached values, not the edited ones: changing a key from 5 to 6 still
    // looks for the row with 5.
    const std::string where = m_write_back.KeyWhere(m_row_cache, row, ValueQuoter());
    if (where.empty()) {
        error = "更新対象の行を特定するプライマリキーがありません。\r\n";
        return DBRES_ERROR;
    }
    return update ? WriteUpdate(row, where, error) : WriteDelete(row, where, error);
}

// Leaves the row cache alone, so the deleted row stays cached and the rows after it keep their
// numbers.
int CDbDriver::WriteDelete(int row, const std::string& where, std::string& error)
{
    return RunOneRowWrite(m_write_back.BuildDelete(where), nullptr, error);
}

int CDbDriver::WriteInsert(int* row, const std::string& returning, std::string& error)
{
    const CWriteBack::Quote quote = ValueQuoter();
    std::vector<std::optional<std::string>> returned;
    const int status =
        RunOneRowWrite(m_write_back.BuildInsert(quote, returning), returning.empty() ? nullptr : &returned, error);
    // On failure, or with a null `row`, nothing is cached, and after a failure *row keeps its old
    // value.
    if (status == DBRES_OK && row) {
        // Rows count from 1, so with 3 cached rows the new one becomes row 4.
        const int newRow = m_row_cache.RowCount() + 1;
        m_write_back.CacheInserted(m_row_cache, newRow, returning.empty() ? nullptr : &returned);
        *row = newRow;
    }
    return status;
}
