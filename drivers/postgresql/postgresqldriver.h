// The driver for PostgreSQL servers, through libpq loaded at run time.
//
// The application owns two objects (the current driver and its companion), each with
// its own connection. One thread at a time runs an object's operations (the engine's
// worker, an explorer's fetch thread or the UI thread); every operation that talks to
// the server holds the connection (CBusyHold) for its whole run, so IsBusy is true
// meanwhile and a second thread waits instead of sharing the connection. CancelQuery
// and IsBusy may come from another thread at any time: the cancel goes through
// libpq's cancel object, which is safe to use while the statement's thread is inside
// libpq.
//
// A statement's rows are read from the server as they arrive (libpq's single-row
// mode): Execute returns with the first row, each FetchNext takes the next one from
// the connection, so only the current row is in memory and the row count is known at
// the end. Each call holds the connection for its own run only, so between two
// fetches IsBusy is false; a CancelQuery then stops the server and the next FetchNext
// drops the rest of the rows and reports the cancel. A statement started before the
// previous one was read to its end first reads and drops the rest of the previous one
// (it is not cancelled: a statement with side effects finishes as it did). A text of
// several statements is still run for one whole result (the last statement's).
//
// The program's texts are Shift-JIS. On a UTF8 database the connection speaks UTF8
// and the driver converts every statement, value, column name, notice and error text
// itself (CPgSjisConverter), exactly as the server's SJIS conversion would, which
// spares the server converting every value. With the EUC conversion on (an EUC_JP
// database only) it speaks SQL_ASCII and the driver converts with CEucSjisConverter;
// on any other database the client encoding is SJIS and the server converts.
// A character the server's SJIS would refuse fails where the server would fail: a
// statement is refused whole, a value fails its row, a column name its statement.
#pragma once

#include "drivers/dbdriver.h"
#include "drivers/eucsjisconverter.h"
#include "drivers/postgresql/pgcolumndesc.h"
#include "drivers/postgresql/pgsessionstate.h"
#include "drivers/postgresql/pgsjisconverter.h"
#include "drivers/postgresql/pqlibrary.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CConsoleSink;

// The per-connection state is the CPgSessionState base (reset in one assignment).
class CPostgreSQLDriver : public CDbDriver, protected CPgSessionState {
public:
    CPostgreSQLDriver();
    ~CPostgreSQLDriver() override;

    bool LoadClientLibrary() override;
    bool IsClientLibraryLoaded() override;
    void GetLoginUser(std::string& out) override;
    void GetServerName(std::string& out) override;

    void SetDatabaseName(const char* name) override;
    void SetPort(const char* port) override;
    void SetOptions(const char* options) override;
    void SetTty(const char* tty) override;
    // How long Connect waits for a server that does not answer (libpq counts at
    // least 2 seconds); 10 unless set. Kept across connections.
    void SetConnectTimeout(int seconds) { m_connect_timeout_seconds = seconds; }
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
    bool CancelQuery() override;

    void SetConsoleWindow(CConsoleSink* console) override;

    // Catalogue: kinds, object lists, columns, indexes, property sheets and statistics
    // (the statements and sheets are CPgCatalogQueries and CPgPropertySheets).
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
    int GetObjectStatistics(CDbPropertyList& list) override;

    int BeginTransaction() override;
    int Rollback() override;
    int Commit() override;
    int Explain(std::string& out) override;

    // Large objects. Each runs in a transaction of its own while the connection is
    // held; a failure or a cancel rolls it back (an import leaves no object, a
    // delete leaves the object). The export streams into a replace-on-success
    // file, so the old file stays after a failure or a cancel. Data moves in
    // blocks of kLobBlock bytes; progress counts 1 KB units (larger ones when the
    // object would not fit an int range). A cancel stops at the next block.
    static constexpr size_t kLobBlock = 256 * 1024;
    int ExportLargeObject(const char* name, const char* path, CProgressSink* progress, bool& isText) override;
    int DoExportLargeObject(const char* name, const char* path, CProgressSink* progress, bool& isText) override;
    int ImportLargeObject(const char* path, std::string& name, CProgressSink* progress) override;
    int DoImportLargeObject(const char* path, std::string& name, CProgressSink* progress) override;
    int DeleteLargeObject(const char* name) override;
    int DoDeleteLargeObject(const char* name) override;
    // A large object's name as the lists give it ("123", or "xinv123" from servers
    // before 7.1) to its OID: digits only, 1 to 4294967295.
    static bool ParseLargeObjectName(const char* name, unsigned& oid);

    // Result editing: a SELECT whose every column comes from one table (by the
    // server's column origin) is editable; rows are found by the table's primary
    // key, and every write touches exactly one row or is undone.
    bool IsEditable() override;
    void CacheRow(int row) override;
    int UpdateRow(int row) override;
    int InsertRow(int* row) override;
    int DeleteRow(int row) override;
    int CheckPrimaryKey() override;
    bool HasPrimaryKey() override;
    bool HasKeyColumnsInResult() override;
    bool NeedsPrimaryKey() override;
    // Numbers bare (only a finite number of a numeric column), all else a string
    // literal escaped for the connection. value is the raw text.
    void FormatLiteral(int col, const char* value, std::string& out) override;
    void QuoteName(const char* name, std::string& out) override;

    int GetDbKind() override;
    bool HasColumnKey() override;
    bool HasColumnComment() override;

    void GetDbmsName(std::string& out) override;
    void GetDatabaseName(std::string& out) override;
    void GetConnectionCaption(std::string& out) override;
    void GetConnectionKey(std::string& out) override;
    bool HasStatistics() override;
    void SetEucConversion(bool on) override;

protected:
    void AfterCall() override;
    void QuoteValue(int col, std::string_view value, std::string& out) override;
    bool BeginRowWrite(std::string& error) override;
    int ExecuteRowWrite(const std::string& sql, long long& affected,
                        std::vector<std::optional<std::string>>* returned, std::string& error) override;
    bool EndRowWrite(bool keep, std::string& error) override;

public:

    // Reads "PostgreSQL M.m..." as the server's SELECT VERSION() gives it; 0.0 when the
    // text does not have that form.
    static void ParseVersion(const char* version, int& major, int& minor);

protected:
    // Sends one statement (traced as given, converted for the connection) and waits for
    // its whole result, after the rest of a streamed one is dropped. Null when the
    // connection failed. The caller holds the connection. With `refused`, every result
    // of a text of several statements is checked as FindRefused does.
    PGresult* SendStatement(const std::string& sql, std::string* refused = nullptr);
    // A statement as it goes to libpq: converted to the connection's encoding. A text
    // the server's SJIS would refuse becomes a statement that makes the server refuse
    // its first such character, so the error is the server's own, word for word.
    std::string ToLibrary(const std::string& sql) const;
    // A text from libpq as Shift-JIS (null gives an empty text). Values and names are
    // checked first (FindRefused); what does not convert is left out.
    std::string FromLibrary(const char* text) const;
    // The connection's error text as Shift-JIS. When it holds a character the
    // server's SJIS lacks (or a notice did), the server's error for that character.
    std::string LibraryError();
    bool IsServerAtLeast(int major, int minor) const;
    // A cancel was asked for and has not finished yet.
    // A cancel holds for the operation that had the connection when it came, never
    // for a later one (a clean-up ROLLBACK right after a cancelled statement runs).
    bool IsCancelRequested() const
    {
        return m_cancel.load() && m_cancel_serial.load() == HoldSerial() && !m_lob_running.load();
    }

    CPqLibrary m_pq;
    CEucSjisConverter m_converter;

    int m_connect_timeout_seconds = 10;
    std::atomic<uint64_t> m_cancel_serial{0};
    const CPgSjisConverter& m_sjis = CPgSjisConverter::Get();
    PGconn* m_conn = nullptr;
    // The current row's result while streaming (one row), or the whole result.
    PGresult* m_result = nullptr;
    // Every value of m_result is ASCII (known for a streamed row): no conversion.
    bool m_result_ascii = false;
    // The values of a streamed m_result's row, read once as the row is checked, so
    // GetValue asks libpq nothing; empty for a whole result. m_scanned_values is the
    // next row's while it is checked, before it replaces the current one.
    std::vector<std::string_view> m_row_values, m_scanned_values;

    // CPgPropertySheets walks the catalogue with the driver's state; the selected
    // object and the show-system flag (below) outlive a disconnect.
    friend class CPgPropertySheets;
    // The server reads backslashes in string literals as escapes
    // (standard_conforming_strings off, or a server too old to report it).
    bool ServerReadsBackslashes() const;
    // libpq's escaping for this connection: the body of a string literal, and a
    // quoted identifier (in UTF8 of the converted text, given back in Shift-JIS).
    // False when it cannot be used (not connected, the driver's own EUC conversion is
    // on, where the text is still Shift-JIS while the connection speaks EUC-JP, or a
    // text the server's SJIS refuses); the caller escapes itself then.
    bool EscapeLiteralConn(std::string_view text, std::string& out) const;
    bool QuoteIdentifierConn(std::string_view name, std::string& out) const;
    int m_object_kind = 0;
    bool m_show_system = false;
    std::string m_object_name;
    std::string m_index_columns; // name "\r" number "\n" per column of the selected table

private:
    // The editable result of a session that was lost (see CLostEdits).
    struct LostResult {
        CLostEdits edits;
        std::vector<CPgColumnDesc> column_descs;
        unsigned table_oid = 0;
        std::vector<int> attnums;
        bool resolved = false;
    };
    std::optional<LostResult> m_lost_result;
    std::string m_place; // the ConnectionPlace of the connection as given

    static void NoticeThunk(void* driver, const char* message);
    void OnNotice(const char* message);
    bool FailConnect();
    // Runs a catalogue probe; false (with the error kept) when it did not return rows.
    bool Probe(const std::string& sql, bool& hasRows);
    bool ProbeColumn(const char* table, const char* column, bool& exists);
    void DescribeColumns();
    // Decides whether the new result is editable (every column from one table).
    void DetectEditable();
    // The write-back target's quoted names, read by the table's oid once the
    // rows have been read; false (with m_error) when the table is gone.
    bool ResolveEditTarget();
    // An UPDATE or DELETE of cached row `row`, found by its key values.
    int WriteByKey(int row, bool update);
    // Runs a catalogue query of the driver's own; null (with m_error) on failure.
    PGresult* QueryRows(const std::string& sql);
    int ExecuteWhole();
    int ExecuteStreamed();
    // Takes a complete, successful result as the statement's outcome.
    void AcceptWholeResult(PGresult* res);
    // Fails the statement for a character its SJIS lacks (see FindRefused); clears res.
    int FailRefused(PGresult* res, const std::string& refused);
    int ReadNextRow();
    // Reads what is left of the streamed answer and drops it; false when a failure
    // was among it (its text then in m_error if `keepFailure`; the rest of an answer
    // nobody reads to its end leaves the error text alone).
    bool FinishStream(bool keepFailure = false);
    // The connection's error text after a failed result (its status name when libpq
    // has no text, as for an empty query).
    std::string FailureText(ExecStatusType status);
    void MoveToNextRow();
    void ClearResult();
    void ResetConnectionState();
    void SendCancelRequest();
    int RunControlStatement(const char* sql);
    // Large objects: the cancel of the transfer that holds the connection, the
    // transaction's start (connected first), the rollback after a failure (its
    // status; with the library's error text), the comment an import leaves, the
    // object's size.
    bool IsLobCancelRequested() const
    {
        return m_cancel.load() && m_cancel_serial.load() == HoldSerial();
    }
    int BeginLobTransaction();
    int FailLob(int status, int fd);
    int FailLobLibrary(int fd);
    bool CommentLargeObject(unsigned oid, const std::string& fileName);
    long long LargeObjectSize(int fd);
    void WriteConsole(const std::string& text);
    // On a UTF8 database: the connection speaks UTF8 from here on; false when the
    // server did not take it.
    bool UseUtf8();
    // In UTF8: the first character among the result's values (and column names, with
    // `names`) or in a notice of its statement that the server's SJIS would refuse;
    // its UTF-8 bytes in `refused`.
    // `ascii` (when given) tells whether every value was ASCII, so needs no conversion.
    // `values` (when given, for a streamed row in any encoding) gets the row's values
    // as they are read, and is empty after a refusal.
    bool FindRefused(const PGresult* res, bool names, std::string& refused, bool* ascii = nullptr,
                     std::vector<std::string_view>* values = nullptr);
    // The server's error for a character its SJIS lacks (UTF-8 bytes). The server
    // says it itself, which also fails an open transaction as the refused statement
    // would have; only where it cannot (the transaction failed already, the
    // connection is gone) the text is made here in the server's words.
    std::string RefusedText(const std::string& refused);

    // libpq's cancel object of the open connection, made at connect; guarded because
    // CancelQuery (any thread) and Disconnect may meet.
    std::mutex m_cancel_mutex;
    PGcancel* m_cancel_handle = nullptr;
};
