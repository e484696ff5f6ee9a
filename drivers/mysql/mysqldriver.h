// The driver for MySQL-family servers (MySQL, MariaDB), through libmariadb loaded at
// run time.
//
// The application owns two objects (the current driver and its companion), each with
// its own connection. One thread at a time runs an object's operations (the engine's
// worker, an explorer's fetch thread or the UI thread); every operation that talks to
// the server holds the connection (CBusyHold) for its whole run, so IsBusy is true
// meanwhile and a second thread waits instead of sharing the connection.
//
// A statement's rows are read from the server as they arrive (mysql_use_result):
// Execute returns with the first row, each FetchNext takes the next one, so only the
// current row is in memory and the row count is known at the end. A statement started
// before the previous one was read to its end first reads and drops the rest.
//
// Cancel: the library cannot interrupt its own connection, so each object keeps a
// second, idle connection of the same login, opened at connect, through which
// CancelQuery sends KILL QUERY for the first one's thread. CancelQuery and IsBusy may
// come from any thread at any time.
//
// Result editing: a SELECT whose every column comes straight from one table (by the
// result's own column descriptions) is editable; edited rows are written back by the
// table's primary key and the columns' names in the table, each row write in a
// transaction of its own (a savepoint inside the user's open one) that is undone
// unless it touched exactly one row.
//
// Texts crossing the library are Shift-JIS: the connection's character set is cp932.
#pragma once

#include "drivers/dbdriver.h"
#include "drivers/mysql/mysqlcolumndesc.h"
#include "drivers/mysql/mysqllibrary.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CMySQLDriver : public CDbDriver {
public:
    CMySQLDriver();
    ~CMySQLDriver() override;

    bool LoadClientLibrary() override;
    bool IsClientLibraryLoaded() override;
    void GetLoginUser(std::string& out) override;
    void GetServerName(std::string& out) override;

    void SetDatabaseName(const char* name) override;
    void SetPort(const char* port) override;
    void SetUnixSocket(const char* path) override;
    void SetCompress(bool on) override;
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
    int GetColumnType(int col) override;
    int GetStatementKind() override;
    void GetServerVersion(std::string& out) override;
    bool IsConnected() override;
    void FormatLiteral(int col, const char* value, std::string& out) override;
    bool CancelQuery() override;

    // Catalogue (the statements and sheets are CMySQLCatalog).
    void RewindObjectKinds() override;
    int NextObjectKind(int& kind) override;
    void GetObjectKindName(int kind, std::string& out) override;
    void SetShowSystemObjects(bool on) override;
    void SelectObjectKind(int kind) override;
    int NextObjectName(std::string& name) override;
    void SelectObject(const char* name) override;
    int NextColumnDefinition(CDbColumnDef& col) override;
    int NextIndexDefinition(CDbIndexDef& index) override;
    int GetObjectProperties(CDbPropertyList& list) override;

    int UpdateRow(int row) override;
    int InsertRow(int* row) override;
    int DeleteRow(int row) override;
    bool IsEditable() override;
    void CacheRow(int row) override;
    int CheckPrimaryKey() override;
    bool HasPrimaryKey() override;
    bool HasKeyColumnsInResult() override;

    // No transactions: the base class's answers stand for them.
    int BeginTransaction() override;
    int Rollback() override;
    int Commit() override;
    bool CanBeginTransaction() override;
    bool CanCommit() override;
    bool CanRollback() override;
    int Explain(std::string& out) override;

    int GetDbKind() override;
    bool HasColumnLength() override;
    bool HasColumnKey() override;
    bool HasColumnDefault() override;
    bool HasColumnComment() override;
    bool ViewHasSource() override;
    bool IndexHasSource() override;
    bool FunctionHasSource() override;
    bool TriggerHasSource() override;
    bool ProcedureHasSource() override;
    bool TypeHasSource() override;
    bool HasStatistics() override;

    void GetDbmsName(std::string& out) override;
    void GetDatabaseName(std::string& out) override;
    void GetConnectionCaption(std::string& out) override;
    void GetConnectionKey(std::string& out) override;
    void QuoteName(const char* name, std::string& out) override;

    // Reads "M.m.p..." (a version text such as 3.23.49-nt or 10.11.6-MariaDB); the
    // numbers after the first part that is not an integer stay 0.
    static void ParseVersion(const char* version, int& major, int& minor, int& patch);
    // A name in backticks, embedded backticks doubled.
    static std::string QuoteName(std::string_view name);
    // `text` with the LIKE wildcards "_" and "%" and the escape "\" escaped by a
    // backslash, stepping over double-byte characters (a 0x5C trail byte stays).
    static std::string EscapeLikePattern(std::string_view text);

protected:
    friend class CMySQLCatalog;

    // A string literal of this connection: the text escaped by the library, in quotes.
    void QuoteValue(int col, std::string_view value, std::string& out) override;
    bool BeginRowWrite(std::string& error) override;
    int ExecuteRowWrite(const std::string& sql, long long& affected,
                        std::vector<std::optional<std::string>>* returned, std::string& error) override;
    bool EndRowWrite(bool keep, std::string& error) override;
    // A call that met the end of the connection marks the driver disconnected.
    void AfterCall() override;

    // The body of a string literal for this connection (mysql_real_escape_string on
    // the cp932 connection).
    std::string EscapeString(std::string_view text) const;
    // Sets the error text from the connection: "ERROR " number ": " text.
    void SetConnectionError(MYSQL* conn);
    // The driver's own error text (number -1).
    void SetOwnError(const char* text);
    // The result column named `name` (any case), or -1.
    int FindColumn(const char* name) const;
    bool IsServerAtLeast(int major, int minor, int patch) const;
    // A cancel was asked for the operation that holds the connection now.
    bool IsCancelRequested() const
    {
        return m_cancel.load() && m_cancel_serial.load() == HoldSerial();
    }

    CMySQLLibrary m_my;
    std::atomic<bool> m_connected{false};
    MYSQL* m_conn = nullptr;
    MYSQL_RES* m_result = nullptr;
    MYSQL_ROW m_row = nullptr;
    unsigned long* m_lengths = nullptr;
    std::string m_dbname;
    std::string m_sql;
    std::string m_error;
    int m_errno = 0; // of the last error; -1 for the driver's own texts
    int m_field_count = 0;
    int m_stmt_kind = STMTKIND_OTHER;
    int m_row_count = 0;
    int m_row_number = 0;
    bool m_eof = true;
    std::vector<CMySQLColumnDesc> m_column_descs; // [0] is a placeholder
    std::string m_user;
    std::string m_host_info;
    std::string m_version;
    std::string m_port = "0";
    std::string m_unix_socket;
    std::string m_place; // PlaceOf the connection
    bool m_compress = false;
    int m_server_major = 0;
    int m_server_minor = 0;
    int m_server_patch = 0;

    // Catalogue state (see CMySQLCatalog); the show-system flag outlives a disconnect.
    int m_kind_index = 0;
    int m_object_kind = 0;
    bool m_list_restart = true;
    bool m_columns_restart = true;
    bool m_indexes_restart = true;
    bool m_show_system = true;
    std::string m_object_name;

private:
    // The editable result of a session that was lost (see CLostEdits).
    struct LostResult {
        CLostEdits edits;
        std::vector<CMySQLColumnDesc> column_descs;
        int auto_increment_col = -1;
    };
    // The place of a connection: login, server, port, socket, database.
    std::string PlaceOf(const char* user, const char* server) const;
    std::optional<LostResult> m_lost_result;

    // A new connection with the kept parameters; null (error text set) on failure.
    MYSQL* OpenConnection(const char* user, const char* password, const char* server);
    void DescribeColumns();
    int ReadNextRow();
    // Drops what is left of the last statement's answer: its rows, and the results
    // that follow it.
    void FinishResult();
    void ResetConnectionState();
    void SendKill();
    int StatementKindOf(const std::string& sql) const;

    // Decides whether the result just described may be edited and sets the write-back
    // target (the table and the columns' names in it).
    void DetectEditable();
    // Runs a statement of the driver's own on the connection, outside the user's
    // statement (its text and result description stay): the rest of the user's rows
    // is dropped first. `rows` (when given) receives what it returns, NULL as nullopt.
    // False with the error text set on failure.
    using OwnRow = std::vector<std::optional<std::string>>;
    bool RunOwnStatement(const std::string& sql, std::vector<OwnRow>* rows, long long* affected = nullptr);
    int WriteEdited(int row, bool update);

    // The server is still sending the current statement's rows.
    std::atomic<bool> m_stream_open{false};
    // A cancel came while the rows were being read: the next FetchNext ends them.
    std::atomic<bool> m_stream_cancelled{false};
    std::atomic<bool> m_cancel{false};
    std::atomic<uint64_t> m_cancel_serial{0};
    // The connection that cancels and the thread it kills; guarded because
    // CancelQuery (any thread) and Disconnect may meet.
    std::mutex m_kill_mutex;
    MYSQL* m_kill_conn = nullptr;
    unsigned long m_thread_id = 0;

    // Result editing of the last result.
    bool m_editable = false;
    bool m_has_primary_key = false;
    bool m_key_in_result = false;
    int m_auto_increment_col = -1; // the result column the server numbers itself
    unsigned long long m_insert_id = 0; // of the last row write
    enum class RowWriteUnit { None, Transaction, Savepoint };
    RowWriteUnit m_write_unit = RowWriteUnit::None;
};
