// The one interface through which the program talks to a database.
//
// A driver object is one connection to one server. The application owns every
// driver object for the whole run; the drivers for PostgreSQL, MySQL, ODBC and
// Oracle derive from CDbDriver and override what their system offers. CDbDriver
// itself is not abstract: every operation has a default body, and an object of the
// class stands for no database at all (never connected, kind DBKIND_NONE).
//
// Threads: one thread at a time runs the operations of one object (the execution
// engine's worker, an explorer's fetch thread or the UI thread, kept apart by the
// callers' gates and by the busy hold below). CancelQuery and IsBusy may be called
// from another thread while an operation runs; SetTraceEnabled and SetTraceWindow
// from the UI thread at any time. Operations never throw: they return DBRES_* codes
// (or false) and keep the reason for GetErrorMessage.
//
// Texts are Shift-JIS bytes. An operation that delivers text writes it into its
// std::string& parameter; a body that delivers nothing leaves the string untouched.
// Texts given to a driver (const char*) are copied; a null pointer is no text.
#pragma once

#include "drivers/dbcolumndef.h"
#include "drivers/dbindexdef.h"
#include "drivers/dbpropertylist.h"
#include "drivers/rowcache.h"
#include "drivers/writeback.h"
#include "util/dbkinds.h"
#include "util/drivertraits.h"
#include "util/utility.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CConsoleSink;
class CProgressSink;
class CSqlTraceSink;

class CDbDriver : public CDriverTraits {
public:
    // Exclusive use of the connection for as long as the value lives.
    //
    // The holding thread owns the connection's mutex (other threads wait until it is
    // released; the UI thread keeps dispatching events meanwhile) and the driver
    // counts as busy. Holds nest on one thread: an operation
    // that holds the connection may call another that holds it too (Explain running
    // Execute, a transfer running its statements), and the busy state ends only when
    // the outermost hold ends, so no inner path can drop it while the connection is
    // still in use.
    class CBusyHold {
    public:
        explicit CBusyHold(CDbDriver& driver);
        ~CBusyHold();
        CBusyHold(const CBusyHold&) = delete;
        CBusyHold& operator=(const CBusyHold&) = delete;

    private:
        CDbDriver& m_driver;
    };

    CDbDriver();
    virtual ~CDbDriver();

    // Called on the thread of the call that found the connection dead (the
    // server gone, the session killed): once per connection, after which
    // IsConnected is false. Set before any worker uses the driver.
    void SetConnectionLostHandler(std::function<void()> handler) { m_connection_lost = std::move(handler); }
    CDbDriver(const CDbDriver&) = delete;
    CDbDriver& operator=(const CDbDriver&) = delete;

    // The operations, in their fixed order.

    // Client library
    virtual bool LoadClientLibrary();
    virtual bool IsClientLibraryLoaded();
    virtual void GetLoginUser(std::string& out);
    virtual void GetServerName(std::string& out);

    // Connection parameters, kept for the next Connect
    virtual void SetDatabaseName(const char* name);
    virtual void SetPort(const char* port);
    virtual void SetOptions(const char* options);
    virtual void SetTty(const char* tty);
    virtual void SetUnixSocket(const char* path);
    virtual void SetCompress(bool on);
    virtual void SetDbmsOutput(bool on);
    virtual void SetAutoCommit(bool on);
    virtual bool Connect(const char* user, const char* password, const char* server);
    virtual bool Disconnect();

    // Statements and results (col: 0-based result column)
    virtual void SetSQL(const char* sql);
    virtual void GetSQL(std::string& out);
    virtual int Execute();
    virtual int FetchNext();
    virtual int GetColumnCount();
    virtual bool IsEOF();
    virtual int GetRowCount();
    virtual void GetValue(int col, std::string& out);
    // Whether the current row's value of col is NULL (GetValue gives NULL as an
    // empty text). The default cannot tell and says no.
    virtual bool IsValueNull(int col);
    virtual void GetErrorMessage(std::string& out);
    virtual void GetColumnName(int col, std::string& out);
    virtual int GetColumnType(int col);
    virtual int GetStatementKind();
    virtual void GetServerVersion(std::string& out);
    virtual bool IsConnected();
    virtual bool IsBusy();
    virtual int GetErrorOffset();
    // The raw value of column col as a literal for an INSERT script; each driver
    // gives its kind's form (the default leaves `out` as it was).
    virtual void FormatLiteral(int col, const char* value, std::string& out);
    virtual bool CancelQuery();

    // Catalogue
    virtual void RewindObjectKinds();
    virtual int NextObjectKind(int& kind);
    virtual void SelectObjectKind(int kind);
    virtual void SelectSubList(int index);
    virtual int NextObjectName(std::string& name);
    virtual void SelectObject(const char* name);
    virtual int GetObjectProperties(CDbPropertyList& list);
    virtual int GetObjectStatistics(CDbPropertyList& list);
    virtual int NextColumnDefinition(CDbColumnDef& col);
    virtual void GetObjectKindName(int kind, std::string& out);
    virtual int NextIndexDefinition(CDbIndexDef& index);
    virtual void SetShowSystemObjects(bool on);
    // One row of a sub-list (at most 9 cells); the first row gives the captions.
    virtual int NextSubListRow(std::vector<std::string>& cells);
    virtual void SetConsoleWindow(CConsoleSink* console);

    // Result editing (row: 1-based row number of the result grid)
    virtual int UpdateRow(int row);
    // `row` may be null (CSV import): the new row is then not cached.
    virtual int InsertRow(int* row);
    virtual int DeleteRow(int row);
    virtual void SetColumnValue(int col, const char* text);
    virtual bool IsEditable();
    virtual void CacheRow(int row);
    virtual int CheckPrimaryKey();
    virtual bool HasPrimaryKey();
    virtual bool HasKeyColumnsInResult();
    virtual void SetNewRecordRow(bool on);
    virtual bool HasNewRecordRow();
    virtual bool NeedsPrimaryKey();
    virtual bool GetReservedFlag();

    // Transactions and EXPLAIN
    virtual int BeginTransaction();
    virtual int Rollback();
    virtual int Commit();
    virtual int Explain(std::string& out);

    // Large objects (the outer operations hold the connection and call the inner ones)
    virtual int ExportLargeObject(const char* name, const char* path, CProgressSink* progress,
                                  bool& isText);
    virtual int DoExportLargeObject(const char* name, const char* path, CProgressSink* progress,
                                    bool& isText);
    virtual int ImportLargeObject(const char* path, std::string& name, CProgressSink* progress);
    virtual int DoImportLargeObject(const char* path, std::string& name, CProgressSink* progress);
    virtual int DeleteLargeObject(const char* name);
    virtual int DoDeleteLargeObject(const char* name);

    // Kind and capability flags
    int GetDbKind() override;
    virtual bool HasColumnLength();
    virtual bool HasColumnKey();
    virtual bool HasColumnDefault();
    virtual bool HasColumnComment();
    virtual bool CanBeginTransaction();
    virtual bool CanCommit();
    virtual bool CanRollback();
    virtual bool CanCancel();
    bool ViewHasSource() override;
    bool FunctionHasSource() override;
    bool TriggerHasSource() override;
    bool ProcedureHasSource() override;
    bool IndexHasSource() override;
    bool TypeHasSource() override;
    virtual bool CanExplain();

    // Texts that name the connection, and the remaining switches
    virtual void GetDbmsName(std::string& out);
    virtual void GetDatabaseName(std::string& out);
    virtual bool HasErrorOffset();
    virtual void SetUserSession(bool on);
    virtual void GetConnectionCaption(std::string& out);
    virtual void GetConnectionKey(std::string& out);
    virtual bool HasStatistics();
    virtual void SetEucConversion(bool on);

    // A table or column name quoted for this database kind, so that it can stand in
    // a statement whatever it holds. The default is the SQL standard's (double
    // quotes, each one inside doubled); each driver gives its kind's form.
    virtual void QuoteName(const char* name, std::string& out);
    // The value of result column col for the next UpdateRow or InsertRow, saying
    // whether it is NULL and whether an INSERT names the column. SetColumnValue
    // is the grid's form of it: an empty text is NULL and left to its default.
    void SetColumnValueEx(int col, const char* text, bool isNull, bool given);

    // Tracing: every statement a driver sends goes through TraceSQL first.
    void SetTraceEnabled(bool on);
    bool IsTraceEnabled() const;
    void SetTraceWindow(CSqlTraceSink* sink);
    // Appends `sql` and "\r\n" to the trace sink when tracing is on and a sink is set;
    // a null statement is ignored. Callable from any thread.
    void TraceSQL(const char* sql);

    // Row cache of the editable result (see CRowCache); used by the thread that runs
    // the driver's operation.
    void AddNullCacheRow();
    // Appends a row of `columnCount` NULL values.
    void AddCacheRow(int columnCount);
    // Replaces cached row `row`; false when it is not in the cache.
    bool SetCachedRow(int row, const std::vector<const char*>& values);
    // Caches `values` as row `row`, appending all-NULL rows while it is beyond the cache.
    bool StoreCachedRow(int row, const std::vector<const char*>& values);
    // The values of cached row `row` (null for NULL); empty outside the cache.
    std::vector<const char*> GetCachedRow(int row) const;
    const char* GetCachedValue(int row, int col) const;
    int GetCachedColumnCount(int row) const;
    int GetCachedRowCount() const;
    void ClearRowCache();
    void FreeCachedRows();

protected:
    // ---- write-back: one helper for every driver ----
    // A driver that edits results sets m_write_back's target and keys, and its
    // UpdateRow, InsertRow and DeleteRow call WriteUpdate, WriteInsert and
    // WriteDelete. Those build the statement (CWriteBack) and run it through
    // RunOneRowWrite, which needs the three primitives below from the driver; a
    // write that touches no row or more than one is undone and is an error.
    // `error` receives the text for GetErrorMessage; results are DBRES_*.
    int WriteUpdate(int row, const std::string& where, std::string& error);
    int WriteDelete(int row, const std::string& where, std::string& error);
    // row: in, unused; out, the cache row the new values went to (null: not
    // cached). returning: the kind's clause that gives the new row back (every
    // result column, in order), or empty.
    int WriteInsert(int* row, const std::string& returning, std::string& error);
    // UpdateRow's (update) or DeleteRow's write of row, found by the key columns'
    // cached values; an error when no key column is known.
    int WriteByKey(int row, bool update, std::string& error);
    int RunOneRowWrite(const std::string& sql, std::vector<std::optional<std::string>>* returned,
                       std::string& error);
    // A string literal of this kind for a value of column col (the default: single
    // quotes, each one inside doubled).
    virtual void QuoteValue(int col, std::string_view value, std::string& out);
    // QuoteValue as the function CWriteBack takes.
    CWriteBack::Quote ValueQuoter();
    // Opens the unit a row write runs in (a transaction, or a savepoint inside the
    // user's open transaction), runs the statement giving the rows it touched (and
    // the row it returned), and ends the unit, keeping or undoing the write.
    virtual bool BeginRowWrite(std::string& error);
    virtual int ExecuteRowWrite(const std::string& sql, long long& affected,
                                std::vector<std::optional<std::string>>* returned, std::string& error);
    virtual bool EndRowWrite(bool keep, std::string& error);
    // Whether the unit BeginRowWrite opened can undo its write (a source without
    // transactions cannot).
    virtual bool CanUndoRowWrite() const;

    CWriteBack m_write_back;

    // True while some thread holds the connection (what IsBusy answers by default).
    bool IsHeld() const;
    // True when the calling thread is the one holding the connection.
    bool IsHeldByThisThread() const;
    // A number that changes each time an outermost hold is taken: which operation
    // holds (or last held) the connection. A cancel aimed at one operation compares it.
    uint64_t HoldSerial() const { return m_hold_serial.load(); }
    // Waits in 10 ms steps until no other thread holds the connection; on the UI
    // thread the events keep being dispatched meanwhile (a worker may be waiting
    // for the UI). Returns at once when the caller itself holds it. For CancelQuery.
    void WaitWhileBusy() const;
    // Run by the outermost hold as it ends, on the holding thread: a driver whose
    // client library can tell that the connection died marks itself disconnected
    // there and calls ReportConnectionLost.
    virtual void AfterCall() {}
    void ReportConnectionLost()
    {
        if (m_connection_lost)
            m_connection_lost();
    }

    // An editable result of a session that was lost, kept for the next connection
    // to the same place (the same login and connection parameters): connected
    // there again, the grid's marked rows can still be written.
    struct CLostEdits {
        std::string place;
        std::string sql;
        int field_count = 0;
        CWriteBack write_back;
        CRowCache row_cache;
    };
    // The result's statement and width, its write-back target and the row cache,
    // taken out for `place`; RestoreEdits puts them back.
    CLostEdits TakeEdits(std::string place, const std::string& sql, int fieldCount);
    void RestoreEdits(CLostEdits& kept, std::string& sql, int& fieldCount);
    // One text naming a connection's parameters (parts joined by a byte none holds).
    static std::string ConnectionPlace(std::initializer_list<std::string_view> parts);

    CUtility m_util;
    std::atomic<bool> m_new_record_row{false};
    CRowCache m_row_cache;
    std::atomic<bool> m_trace_enabled{false};
    std::atomic<CSqlTraceSink*> m_trace_wnd{nullptr};

private:
    std::function<void()> m_connection_lost;
    std::recursive_mutex m_connection_mutex;
    std::atomic<int> m_hold_depth{0};
    std::atomic<uint64_t> m_hold_serial{0};
    std::atomic<std::thread::id> m_holder{};
};
