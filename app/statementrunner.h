// The body of the statement engine, free of widgets and of the application
// object: it runs the SQL already set into the context's driver, writes the
// outcome to the context's console sink and the rows of a result to its grid
// sink, and reads and sets only the run-state flags the context points at.
// The documented engine functions (app/runengine.h) build the context from the
// view and the frame and call it; tests drive it with a fake driver and
// recording sinks.
//
// Threads: one run's thread uses the object; the flags may be set from any
// thread (a cancel from the UI).
#pragma once

#include "app/runcontext.h"

#include <string>

class CReplaceUnit;

class CStatementRunner {
public:
    // One statement's run: the kind (RUNKIND_*), read-only (no editing of the
    // result), a re-run (no error position).
    struct Request {
        int kind = 0;
        bool read_only = false;
        bool rerun = false;
    };

    explicit CStatementRunner(const CRunContext& context) : m_ctx(context) {}

    // One statement with its console block; DBRES_*.
    int RunStatement(const Request& request);
    // The current result set into the grid sink; DBRES_*.
    int FetchResult(bool readOnly);
    // The CREATE FUNCTION pre-step of a PostgreSQL execute (see runengine.h).
    int PrepareCreateFunction(const Request& request, CReplaceUnit& replace);
    // A whole run of one statement: RunStatement, then the grid shown when the
    // settings ask, and the new-record row when `newRecordRow`.
    void Run(const Request& request, bool newRecordRow);
    // A batch: `text` cut into statements, each run as an execute.
    void RunBatch(const std::string& text, const Request& request);

private:
    bool CancelRequested() const;
    void Write(const std::string& text) const;
    std::string DriverError() const;
    std::string DriverSql() const;
    void ShowGridIfAsked() const;

    CRunContext m_ctx;
};
