// A scripted stand-in for a database driver, for the tests of the execution
// engine, the console pane and the explorers.
//
// A test says in advance what each statement does (CFakeResult: status, result
// set, affected rows, error text and offset, delays, a failing fetch), either by
// the start of its SQL text (Script) or in the order the statements come (Queue).
// The driver records every statement it is given and the calls that matter for
// write-back, so a test can check what the caller did.
//
// Threads: the test owns the object; one thread at a time runs its operations
// (the worker under test). CancelQuery may come from any thread and ends a delay
// early with DBRES_CANCELLED. Read the records after the run has ended.
#pragma once

#include "drivers/dbdriver.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What one statement does. A value of nullopt in `rows` is NULL.
struct CFakeResult {
    using Row = std::vector<std::optional<std::string>>;

    int status = DBRES_OK;         // what Execute (or Begin/Commit/Rollback/Explain) returns
    int kind = STMTKIND_OTHER;     // GetStatementKind after the statement
    std::vector<std::string> columns;
    std::vector<Row> rows;
    int affected = 0;              // GetRowCount of a DML statement
    std::string error;             // GetErrorMessage when status or a fetch fails
    int error_offset = -1;         // GetErrorOffset after a failure (when >= 0)
    int execute_delay_ms = 0;      // Execute waits this long; a cancel ends it
    int row_delay_ms = 0;          // each FetchNext waits this long; a cancel ends it
    int fail_fetch_at = 0;         // > 0: moving onto this 1-based row fails with `error`
    bool editable = false;         // IsEditable after the statement
    bool loses_connection = false; // the failure ends the connection: IsConnected is false after it
    std::string plan;              // Explain's out text

    // Shorthands for the common shapes.
    static CFakeResult Rows(std::vector<std::string> columns, std::vector<Row> rows);
    static CFakeResult Dml(int affected);
    static CFakeResult Error(std::string text, int offset = -1);
};

class CFakeDriver : public CDbDriver {
public:
    CFakeDriver();
    ~CFakeDriver() override;

    // ---- scripting ----
    // A statement whose text (leading blanks skipped) starts with `prefix`, in any
    // case, gets `result`; the earliest matching script wins. `times` < 0: always,
    // otherwise the script is used that often and then forgotten.
    void Script(const std::string& prefix, const CFakeResult& result, int times = -1);
    // Statements that match no script take queued results in order; when the queue
    // is empty they succeed as STMTKIND_OTHER. Begin, Commit and Rollback are
    // looked up as "BEGIN", "COMMIT" and "ROLLBACK", Explain as "EXPLAIN " + SQL.
    // The write-back calls are looked up (and recorded) as "UPDATE ROW n",
    // "INSERT ROW" and "DELETE ROW n"; only their status and error text count,
    // the current result set stays.
    void Queue(const CFakeResult& result);
    // Called on the driver's thread when the cursor has moved onto `row` (1-based).
    std::function<void(int row)> m_on_row;

    // ---- records ----
    std::vector<std::string> Statements() const; // every statement run, in order
    int m_set_column_value_calls = 0;
    int m_cache_row_calls = 0;
    std::atomic<int> m_cancel_calls{0};
    std::vector<std::string> m_column_values;    // the texts of SetColumnValue, in order
    // The values each successful InsertRow wrote (every result column; nullopt: NULL).
    std::vector<CFakeResult::Row> m_inserted;

    // ---- switches ----
    int m_kind = DBKIND_ORACLE;
    bool m_connected = true;
    bool m_has_error_offset = false;
    // The key checks of the write-back.
    bool m_needs_primary_key = true;
    int m_check_primary_key_status = DBRES_OK;
    bool m_has_primary_key = true;
    bool m_has_key_columns = true;
    int m_next_inserted_row = 1001; // what InsertRow gives the new row

    // ---- the driver operations ----
    void SetSQL(const char* sql) override;
    void GetSQL(std::string& out) override;
    int Execute() override;
    int FetchNext() override;
    int GetColumnCount() override;
    bool IsEOF() override;
    int GetRowCount() override;
    void GetValue(int col, std::string& out) override;
    bool IsValueNull(int col) override;
    // Every value as a string literal of the default kind.
    void FormatLiteral(int col, const char* value, std::string& out) override { QuoteValue(col, value ? value : "", out); }
    void GetErrorMessage(std::string& out) override;
    void GetColumnName(int col, std::string& out) override;
    int GetStatementKind() override;
    bool IsConnected() override;
    int GetErrorOffset() override;
    bool CancelQuery() override;
    void SetColumnValue(int col, const char* text) override;
    bool IsEditable() override;
    void CacheRow(int row) override;
    int UpdateRow(int row) override;
    int InsertRow(int* row) override;
    int DeleteRow(int row) override;
    int CheckPrimaryKey() override;
    bool HasPrimaryKey() override { return m_has_primary_key; }
    bool HasKeyColumnsInResult() override { return m_has_key_columns; }
    bool NeedsPrimaryKey() override { return m_needs_primary_key; }
    void SetNewRecordRow(bool on) override;
    bool HasNewRecordRow() override;
    int BeginTransaction() override;
    int Rollback() override;
    int Commit() override;
    int Explain(std::string& out) override;
    int GetDbKind() override;
    bool HasErrorOffset() override;
    bool CanCancel() override { return true; }
    bool CanBeginTransaction() override { return true; }
    bool CanCommit() override { return true; }
    bool CanRollback() override { return true; }
    bool CanExplain() override { return true; }

private:
    struct Entry {
        std::string prefix;
        CFakeResult result;
        int times;
    };
    CFakeResult Lookup(const std::string& sql);
    int Run(const std::string& sql);
    int RunEdit(const std::string& name);
    bool Sleep(int ms); // false when cancelled meanwhile

    mutable std::mutex m_lock;
    std::vector<Entry> m_scripts;
    std::vector<CFakeResult> m_queue;
    std::vector<std::string> m_statements;
    std::string m_sql;
    CFakeResult m_current;
    size_t m_cursor = 0;
    bool m_has_rows = false;
    std::string m_error;
    int m_error_offset = 0;
    std::atomic<bool> m_cancel{false};
};
