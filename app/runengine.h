// The statement execution engine: free functions that run the SQL already set
// into the current driver on a worker thread and report the outcome in the
// console log. The run itself is CStatementRunner's (app/statementrunner.h,
// widget-free); these functions give it its context from the workspace: the
// current driver, the run state of the main frame, the console log and the
// console pane's grid. The view whose run it is is their argument.
//
// Threads: RunThread and BatchThread are worker procedures (started by
// CQelView::StartWorker); they touch widgets only through sent calls. They run
// under the run gate (CRunGate) that StartWorker took, which opens when they
// return, whatever the path. AppendConsoleText may be called from any thread.
#pragma once

#include <string>

class CQelView;
class CReplaceUnit;

// Results: DBRES_OK (1), DBRES_ERROR (0), DBRES_CANCELLED (2).
void RunThread(CQelView* view);
void BatchThread(CQelView* view);
// Writes the rows the console grid marks ("*", "+", "-") back through the current
// driver, in grid order, holding the driver throughout; stops at the first
// failure, leaving the rows from there on marked.
void ApplyGridEditsThread();
int RunStatement(CQelView* view);
int FetchResultToGrid(CQelView* view);
// The CREATE FUNCTION pre-step of a PostgreSQL execute. When it drops an existing
// function, the DROP stays open in `replace` (a transaction of its own, or a
// savepoint when the user's transaction is open) until the caller has run the
// CREATE: RunStatement keeps both when it succeeds, undoes both when it fails.
int PrepareCreateFunction(CQelView* view, CReplaceUnit& replace);
// The pre-step alone: a DROP it made is kept.
int PrepareCreateFunction(CQelView* view);

// Appends `text` at the end of the console log, in one step on the UI thread.
void AppendConsoleText(const std::string& text);
