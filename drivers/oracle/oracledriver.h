// The driver for Oracle, through the Oracle 7-style call interface (on this
// platform our stand-in library, see standins/ora7), loaded at run time.
//
// The application owns two objects (the current driver and its companion), each
// with its own library logon and its one cursor, through which the user's
// statements and the driver's own catalogue queries run. One thread at a time runs
// an object's operations, each holding the connection (CBusyHold) for its whole
// run; CancelQuery and IsBusy may come from another thread. A cancel sends the
// library's break only while an execute or fetch call is in progress (m_in_call,
// under m_call_lock), and is also seen between the steps of Execute.
//
// Bind variables of a statement are asked for through the CBindPrompt the
// application sets (a modal dialog on the UI thread); DBMS_OUTPUT lines and
// compile errors go to the console sink of the current driver.
#pragma once

#include "drivers/dbdriver.h"
#include "drivers/oracle/oracatalog.h"
#include "drivers/oracle/oraclecolumndesc.h"
#include "drivers/oracle/oralibrary.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CBindPrompt;
class CConsoleSink;

class COracleDriver : public CDbDriver {
public:
    COracleDriver();
    ~COracleDriver() override;

    bool LoadClientLibrary() override;
    bool IsClientLibraryLoaded() override;
    void GetLoginUser(std::string& out) override;
    void GetServerName(std::string& out) override;
    void SetDbmsOutput(bool on) override;
    void SetAutoCommit(bool on) override;
    bool Connect(const char* user, const char* password, const char* server) override;
    bool Disconnect() override;

    void SetSQL(const char* sql) override;
    void GetSQL(std::string& out) override;
    int Execute() override;
    int FetchNext() override;
    int GetColumnCount() override;
    bool IsEOF() override;
    int GetRowCount() override;
    void GetValue(int col, std::string& out) override;
    bool IsValueNull(int col) override;
    void GetErrorMessage(std::string& out) override;
    void GetColumnName(int col, std::string& out) override;
    int GetStatementKind() override;
    void GetServerVersion(std::string& out) override;
    bool IsConnected() override;
    int GetErrorOffset() override;
    void FormatLiteral(int col, const char* value, std::string& out) override;
    bool CancelQuery() override;

    // Catalogue (COraCatalog)
    void RewindObjectKinds() override;
    int NextObjectKind(int& kind) override;
    void SelectObjectKind(int kind) override;
    void SelectSubList(int index) override;
    int NextObjectName(std::string& name) override;
    void SelectObject(const char* name) override;
    int GetObjectProperties(CDbPropertyList& list) override;
    int NextColumnDefinition(CDbColumnDef& col) override;
    void GetObjectKindName(int kind, std::string& out) override;
    int NextIndexDefinition(CDbIndexDef& index) override;
    void SetShowSystemObjects(bool on) override;
    int NextSubListRow(std::vector<std::string>& cells) override;
    void SetConsoleWindow(CConsoleSink* console) override;

    bool IsEditable() override;
    void SetColumnValue(int col, const char* text) override;
    void CacheRow(int row) override;
    bool NeedsPrimaryKey() override;
    // A fetched row is found by its ROWID, a row inserted through the grid by the
    // table's primary key (CheckPrimaryKey). Each write runs on a cursor of its own,
    // so the result stays as it was, with every value bound, and must touch exactly
    // one row; it stays in the session's transaction until the user commits (with
    // autocommit on it is committed at once).
    int UpdateRow(int row) override;
    int InsertRow(int* row) override;
    int DeleteRow(int row) override;
    int CheckPrimaryKey() override;
    bool HasPrimaryKey() override;
    bool HasKeyColumnsInResult() override;

    int Rollback() override;
    int Commit() override;
    // The plan of the statement, read under a savepoint that is rolled back, so the
    // session's pending work stays as it was (never committed).
    int Explain(std::string& out) override;

    int GetDbKind() override;
    bool HasColumnLength() override;
    bool HasColumnDefault() override;
    bool HasColumnKey() override;
    bool HasColumnComment() override;
    bool CanBeginTransaction() override;
    bool ViewHasSource() override;
    bool FunctionHasSource() override;
    bool TriggerHasSource() override;
    bool ProcedureHasSource() override;
    bool IndexHasSource() override;
    bool TypeHasSource() override;
    bool CanExplain() override;
    void GetDbmsName(std::string& out) override;
    void GetDatabaseName(std::string& out) override;
    bool HasErrorOffset() override;
    void SetUserSession(bool on) override;
    void GetConnectionCaption(std::string& out) override;
    void GetConnectionKey(std::string& out) override;
    bool HasStatistics() override;

    // Where the values of bind variables are asked for; null: a statement with bind
    // variables is cancelled.
    void SetBindPrompt(CBindPrompt* prompt) { m_bind_prompt = prompt; }
    // Execute with the values of the statement's bind variables given, in the
    // order they first appear, instead of asked for (the catalogue's queries).
    int ExecuteBound(const std::vector<std::string>& binds);

    // The table of a single-table SELECT read from its FROM clause (an owner
    // prefix and quoted names kept as written, a trailing ";" ignored); false for a
    // join, a sub-query, a list of tables or anything else that is not one table.
    static bool ReadSingleTable(const char* sql, std::string& table);
    // The bind variables of a statement, in order, each once (upper-cased); false
    // with the colon's offset for a colon followed only by blanks. `isTrigger`
    // leaves out NEW and OLD.
    static bool FindBindNames(const std::string& sql, bool isTrigger, std::vector<std::string>& names,
                              std::vector<size_t>& colons, size_t& badColon);

    // The owner (empty: the logon user's schema) and the name of a table written
    // as in FROM ([owner.]name): an unquoted part upper-cased, a quoted one as it
    // stands; false for anything else (a database link, a comment, ...).
    static bool SplitTableName(const std::string& table, std::string& owner, std::string& name);

protected:
    friend class COraCatalog;
    // Write-back: a value becomes a bind variable of the write cursor (never text
    // in the statement), bound with its column's type when the statement runs.
    void QuoteValue(int col, std::string_view value, std::string& out) override;
    bool BeginRowWrite(std::string& error) override;
    int ExecuteRowWrite(const std::string& sql, long long& affected,
                        std::vector<std::optional<std::string>>* returned, std::string& error) override;
    bool EndRowWrite(bool keep, std::string& error) override;
    // Parses `sql` on the write cursor (opened at first use) and, with bindValues,
    // binds the pending values; false with the error set.
    bool PrepareWrite(const std::string& sql, bool bindValues);
    // Runs a statement of the driver's own on the write cursor, no values bound.
    bool RunOnWriteCursor(const std::string& sql);
    // True when some result column can be written (its type is below 105); the
    // others keep their cached value in an UPDATE and are left out of an INSERT.
    bool KeepReadOnlyColumns(int row, bool insert);
    // The write-back target of an editable result: the quoted table and the quoted
    // names of its first `visible` columns.
    void SetWriteTarget(size_t visible);
    // The WHERE clause that finds row: its ROWID, else the key columns' cached
    // values; empty (with the error set) when the row cannot be singled out.
    std::string RowWhere(int row);
    // UpdateRow (update) or DeleteRow of the row RowWhere finds.
    int WriteRow(int row, bool update);
    // Binds `value` on `area` under `name`, the value held in `held` until the call
    // that uses it.
    bool BindOn(COraDataArea& area, std::string& held, const std::string& name, const std::string& value, bool isNull,
                int type);
    struct PendingBind {
        std::string value;
        int type = 0;
    };
    // The call wrappers: a failure takes the area's code and the library's text.
    int CursorFailed(COraDataArea& area);
    int LogonFailed();
    // Parses `sql` on the cursor (traced first).
    bool Parse(const std::string& sql);
    // oexec / ofetch with m_in_call set around the call.
    int InCall(int (*call)(COraDataArea*), COraDataArea& area);
    int ExecCall(COraDataArea& area);
    int FetchCall();
    // Binds a value (the Part's binding rules); false with the error set.
    bool BindValue(const std::string& name, const std::string& value, bool isNull, int type, int position);
    // Describes the select list and defines the output buffers.
    int DescribeAndDefine();
    int PrepareSelect();
    int PromptBindVariables();
    int CopyDbmsOutput();
    void ReportCompileErrors();
    bool ReadVersionBanner();
    void ResetState();
    void FreeResult();
    void WriteConsole(const std::string& text);
    static std::string Quoted(const std::string& text);

    COraLibrary m_ora;
    COraDataArea m_lda;
    COraHostArea m_hda;
    COraDataArea m_cursor;
    bool m_cursor_open = false;
    int m_stmt_kind = STMTKIND_OTHER;
    std::atomic<bool> m_connected{false};
    bool m_eof = true;
    bool m_editable = false;
    bool m_has_primary_key = false;
    bool m_key_columns_in_result = false;
    std::atomic<bool> m_cancel_requested{false};
    bool m_dbms_output = true;
    bool m_autocommit = false;
    bool m_user_session = true;
    bool m_rowid_added = false;
    bool m_in_call = false;
    std::mutex m_call_lock;
    std::string m_table_name;
    std::string m_table_owner; // of the editable result's table; empty: the logon user's
    std::string m_table_bare;
    std::string m_sql;
    std::string m_error_text;
    std::string m_version_banner;
    std::string m_logon_user;
    std::string m_connect_string;
    std::string m_banner[5];
    // Per bind position, held until the next bind there; a deque, since the cursor
    // keeps pointers into the values and growing it must not move them.
    std::deque<std::string> m_bind_values;
    std::vector<COracleColumnDesc> m_columns; // the hidden ROWID column last when added
    std::vector<std::string> m_rowids;        // [0] unused; row i's ROWID, "" for an inserted row
    int m_row_index = 0;
    int m_column_count = 0;
    int m_error_code = 0;
    int m_error_offset = 0;
    std::atomic<CConsoleSink*> m_console{nullptr};
    CBindPrompt* m_bind_prompt = nullptr;
    const std::vector<std::string>* m_given_binds = nullptr;
    unsigned m_explain_serial = 0;
    COraDataArea m_write_cursor;
    bool m_write_cursor_open = false;
    std::vector<PendingBind> m_write_binds; // the values of the next write, :W0, :W1, ...
    std::vector<std::string> m_write_held;  // their bound buffers
    std::string m_write_error;
    COraCatalog m_catalog{*this};
};
