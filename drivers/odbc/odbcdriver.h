// The driver for any ODBC data source, through the unixODBC driver manager loaded at
// run time (the ODBC 2 call set).
//
// The application owns two objects (the current driver and its companion), each with
// its own environment, connection and one statement handle that serves every
// statement and catalogue call. Every operation that talks to the data source holds
// the connection (CBusyHold) for its whole run; CancelQuery and IsBusy may come from
// any thread: a running call is stopped with SQLCancel on the statement handle.
//
// After each fetch the whole row is read (SQLGetData, column by column in order, as
// every driver allows), so a value can be read more than once and in any order.
// Texts are passed through as the data source's driver gives them; the data sources
// are set up to speak Shift-JIS (client_encoding SJIS, CHARSET=cp932).
//
// Result editing: a SELECT whose every column comes from the one table it names after
// FROM is editable; rows are found again by the key columns the catalogue gives
// (SQLPrimaryKeys, else the best row identifier), values are written as literals of
// the DBMS family behind the source, each row write in a transaction of its own where
// the source has them, undone unless it touched exactly one row.
#pragma once

#include "drivers/dbdriver.h"
#include "drivers/odbc/odbccolumndesc.h"
#include "drivers/odbc/odbclibrary.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CODBCDriver : public CDbDriver {
public:
    // DBMS families taken from SQL_DBMS_NAME.
    enum : int {
        FAMILY_OTHER = -1,
        FAMILY_ORACLE = 0,
        FAMILY_SQLSERVER = 1,
        FAMILY_DB2 = 2,
        FAMILY_ACCESS = 3,
        FAMILY_POSTGRESQL = 4,
        FAMILY_MYSQL = 5,
    };

    CODBCDriver();
    ~CODBCDriver() override;

    bool LoadClientLibrary() override;
    bool IsClientLibraryLoaded() override;
    void GetLoginUser(std::string& out) override;
    void GetServerName(std::string& out) override;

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

    void RewindObjectKinds() override;
    int NextObjectKind(int& kind) override;
    void GetObjectKindName(int kind, std::string& out) override;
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

    int BeginTransaction() override;
    int Rollback() override;
    int Commit() override;
    bool CanBeginTransaction() override;
    bool CanCommit() override;
    bool CanRollback() override;
    bool CanExplain() override;

    int GetDbKind() override;
    bool HasColumnLength() override;
    bool HasColumnKey() override;
    bool HasColumnDefault() override;
    bool HasColumnComment() override;
    bool ViewHasSource() override;

    void GetDbmsName(std::string& out) override;
    void GetDatabaseName(std::string& out) override;
    void GetConnectionCaption(std::string& out) override;
    void GetConnectionKey(std::string& out) override;
    // Each part of owner.name in the source's identifier quote (as it is when the
    // source has none).
    void QuoteName(const char* name, std::string& out) override;

    // The literal of a non-empty value for a column of a source of `family`: TO_DATE
    // for an Oracle date, CONVERT for a SQL Server binary value, quotes (single quotes
    // doubled, and backslashes too for the MySQL family, stepping over double-byte
    // characters) for a quoted column, else the value bare.
    static std::string Literal(int family, const CODBCColumnDesc& desc, std::string_view value);
    // The TO_DATE format that reads `value` (YYYY-MM-DD HH24:MI:SS and its kin).
    static std::string OracleDateFormat(std::string_view value);

    // The family of a DBMS name (SQL_DBMS_NAME), by the first known name it contains.
    static int FamilyOf(std::string_view dbmsName);
    int GetDbmsFamily() const { return m_dbms_family; }

protected:
    friend class COdbcCatalog;

    void QuoteValue(int col, std::string_view value, std::string& out) override;
    bool BeginRowWrite(std::string& error) override;
    int ExecuteRowWrite(const std::string& sql, long long& affected,
                        std::vector<std::optional<std::string>>* returned, std::string& error) override;
    bool EndRowWrite(bool keep, std::string& error) override;
    bool CanUndoRowWrite() const override;

    // Runs one catalogue function on the statement handle (the previous cursor closed
    // first) and makes its first row current.
    int RunCatalog(const std::function<SQLRETURN(SQLHSTMT)>& call);
    // `text` as a search-pattern argument: "_" and "%" escaped with the data source's
    // escape (unchanged when it has none).
    std::string EscapePattern(std::string_view text) const;
    // The first diagnostic record (of the statement when `statement` and there is one):
    // false when there is none.
    bool ReadDiagnostic(bool statement, std::string& state, SQLINTEGER& native, std::string& message);
    void SetStatementError();
    void SetConnectionError();
    // A call whose diagnostic says the connection has ended (SQLSTATE class 08:
    // link failure, connection not open) marks the driver disconnected.
    void AfterCall() override;
    bool IsConnectionDead();
    bool IsCancelRequested() const
    {
        return m_cancel.load() && m_cancel_serial.load() == HoldSerial();
    }

    COdbcLibrary m_odbc;
    SQLHENV m_henv = SQL_NULL_HENV;
    SQLHDBC m_hdbc = SQL_NULL_HDBC;
    SQLHSTMT m_hstmt = SQL_NULL_HSTMT;
    std::string m_error;
    std::atomic<bool> m_connected{false};
    std::string m_diag_state; // the SQLSTATE of the last diagnostic read
    bool m_diag_read = false; // a diagnostic was read since the last call ended
    std::string m_user;
    std::string m_dsn;
    std::string m_database;
    std::string m_sql;
    int m_stmt_kind = STMTKIND_OTHER;
    std::vector<CODBCColumnDesc> m_column_descs; // [0] is a placeholder
    std::vector<std::string> m_values;           // the current row
    std::vector<bool> m_nulls;                   // which of its values are NULL
    int m_row_count = 0;
    int m_affected = -1; // SQLRowCount of the last statement without result
    bool m_eof = true;
    int m_field_count = 0;
    std::string m_dbms_version;
    std::string m_dbms_name;
    int m_dbms_family = FAMILY_OTHER;
    bool m_txn_capable = false;
    std::string m_search_escape;

    // Catalogue state (see COdbcCatalog).
    int m_kind_index = 0;
    int m_object_kind = 0;
    bool m_list_restart = true;
    bool m_columns_restart = true;
    bool m_indexes_restart = true;
    std::string m_object_name;
    std::string m_last_index_name;
    std::string m_table_qualifier; // of the last table sheet; empty is none
    std::string m_table_owner;

private:
    // The answer of SQLGetInfo for a text item, however long; "---" when it fails.
    std::string InfoText(SQLUSMALLINT item);
    void DescribeColumns();
    int FetchRow();
    void ReadRow();
    std::string ReadValue(int col, bool& isNull);
    // Reads a character or binary value in pieces for as long as the driver says it
    // was cut (01004); false when it cannot be read.
    bool ReadPieces(SQLUSMALLINT col, SQLSMALLINT cType, std::string& out, bool& isNull);
    std::string StatementState();
    // A connection was made and not yet closed (it may have been lost since).
    bool HasOpenLink() const { return m_hstmt != SQL_NULL_HSTMT; }
    // A statement handle on a live connection.
    bool HasSession();
    void CloseCursor();
    void FreeHandles();
    bool AllocateHandles();
    void ResetConnectionState();
    void SendCancel();
    int RunConnectionCall(SQLRETURN rc);
    int StatementKindOf(const std::string& sql) const;

    // Decides whether the result just described may be edited and sets the write-back
    // target.
    void DetectEditable();
    std::string QuoteIdentifier(std::string_view name) const;
    // Would column col's literal stand bare (a number's)?
    bool IsBareColumn(int col) const;
    // False (error text set) when a value to be written bare is not a number.
    bool CheckNumbers(int row, bool insert);
    // Runs a statement of the driver's own on the statement handle.
    int RunOwnStatement(const std::string& sql, long long* affected);
    // Reads the key column names of the edit table into `names`.
    int ReadKeyNames(std::vector<std::string>& names);
    int WriteEdited(int row, bool update);

    std::atomic<bool> m_cursor_open{false};
    std::atomic<bool> m_cursor_cancelled{false};
    std::atomic<bool> m_cancel{false};
    std::atomic<uint64_t> m_cancel_serial{0};
    // SQLCancel (any thread) and the statement handle's release may meet.
    std::mutex m_handle_mutex;

    // Result editing of the last result.
    bool m_editable = false;
    bool m_has_primary_key = false;
    bool m_key_in_result = false;
    std::string m_edit_owner; // as the statement wrote it, quotes removed; empty is none
    std::string m_edit_table; // as the source names it
    std::string m_identifier_quote;
    bool m_user_transaction = false; // BeginTransaction turned auto-commit off
    enum class RowWriteUnit { None, Transaction, Savepoint };
    RowWriteUnit m_write_unit = RowWriteUnit::None;
    // The editable result of a session that was lost (see CLostEdits).
    struct LostResult {
        CLostEdits edits;
        std::vector<CODBCColumnDesc> column_descs;
        std::string edit_owner, edit_table;
    };
    std::optional<LostResult> m_lost_result;
    std::string m_place; // the ConnectionPlace of the connection as given
};
