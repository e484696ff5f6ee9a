/*
 * Connects the SQL window to the statement engine and writes the grid's edits back to the
 * database. The run functions gather the current driver, the frame's flags, the settings and the
 * console sinks into one context and let a CStatementRunner do the work. The apply works without
 * the runner: it reads the marked rows in one call to the UI thread, passes them one by one to the
 * driver on the calling thread, and sends the grid changes back to the UI thread. Both share the
 * frame's cancel flag and the console log.
 */
#include "app/runengine.h"

#include "app/appsettings.h"
#include "app/consolebar.h"
#include "app/consolegridsink.h"
#include "app/consolelogedit.h"
#include "app/consolelogsink.h"
#include "app/mainframe.h"
#include "app/progressline.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/replaceunit.h"
#include "app/statementrunner.h"
#include "controls/gridctrl.h"
#include "drivers/dbdriver.h"
#include "platform/uicall.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kErrorHead = "SQL実行中に以下のエラーが発生しました。\r\n";
constexpr const char* kErrorTail = "\r\n";
constexpr const char* kApplyStart = "編集データをデータベースへ反映中です...\r\n\r\n";
constexpr const char* kApplyKeyCheckError =
    "現在取得されているデータが更新可能かどうかを判定中に以下のエラーが発生しました。\n\n";
constexpr const char* kApplyNoKey =
    "更新対象のテーブルにプライマリキーが存在しない為、更新処理を行う事ができません。\n"
    "更新処理を行うには、更新対象のテーブルにプライマリキーが定義されいる必要があります。\n\n";
constexpr const char* kApplyKeyNotSelected =
    "プライマリキーのデータがSELECTされていない為、更新処理を行う事は出来ません。\n"
    "更新処理を行うには、プライマリキーのデータをSELECTしておく必要があります。\n\n";
constexpr const char* kApplyCancelled = "データの更新がキャンセルされました。\r\n\r\n";
constexpr const char* kApplyDone = "データの更新が完了しました。\r\n\r\n";

CMainFrame* Frame() { return theApp.GetMainFrame(); }
CDbDriver* Driver() { return theApp.m_current_driver; }

CGridCtrl* Grid()
{
    CMainFrame* frame = Frame();
    return frame && frame->m_console_bar ? frame->m_console_bar->m_grid : nullptr;
}

bool CancelRequested()
{
    CMainFrame* frame = Frame();
    return frame && frame->m_cancel_requested.load();
}

// The driver must not be null; callers test it first.
std::string DriverError(CDbDriver* driver)
{
    std::string text;
    driver->GetErrorMessage(text);
    return text;
}

// The engine's context for a run of the workspace: the current driver, the
// frame's run state, the console log and the console pane's grid.
class CWorkspaceRun {
public:
    // The context points at this object's own sinks, so the object has to stay in place and
    // outlive the runner made from it. The three settings are copied here, so changing them during
    // a run doesn't alter its context.
    explicit CWorkspaceRun(CMainFrame& frame) : m_grid(Grid())
    {
        const CAppSettings& s = theApp.m_settings;
        m_context.driver = Driver();
        m_context.cancel_requested = &frame.m_cancel_requested;
        m_context.error_pos_valid = &frame.m_error_pos_valid;
        m_context.has_result = &frame.m_has_result;
        m_context.console = &m_console;
        m_context.grid = m_grid ? &m_grid.value() : nullptr;
        m_context.show_grid_on_rows = s.m_db_show_onsel.load() != 0;
        m_context.auto_drop = s.m_psql_auto_drop.load() != 0;
        m_context.auto_quote = s.m_psql_auto_quote.load() != 0;
    }
    CStatementRunner Runner() const { return CStatementRunner(m_context); }
    bool HasDriver() const { return m_context.driver != nullptr; }

private:
    CConsoleLogSink m_console;
    std::optional<CConsoleGridSink> m_grid;
    CRunContext m_context;
};

// Copies the view's run members as they are now, so a read-only request has to be moved into
// m_read_only_run before this is called.
CStatementRunner::Request RequestOf(const CQelView* view)
{
    CStatementRunner::Request request;
    request.kind = view->m_run_kind;
    request.read_only = view->m_read_only_run != 0;
    request.rerun = view->m_rerun != 0;
    return request;
}

} // namespace

// Without a frame or console bar the text is dropped.
void AppendConsoleText(const std::string& text)
{
    CMainFrame* frame = Frame();
    if (!frame || !frame->m_console_bar)
        return;
    // A worker's text waits in the log's queue, written with what follows it.
    if (platform::IsUiThread())
        frame->m_console_bar->m_log->AppendText(text);
    else
        frame->m_console_bar->m_log->QueueText(text);
}

int FetchResultToGrid(CQelView* view)
{
    CMainFrame* frame = Frame();
    if (!frame || !Driver() || !Grid())
        return DBRES_ERROR;
    CWorkspaceRun run(*frame);
    // Reads m_read_only_run without taking a new request: the fetch belongs to the statement
    // already run and keeps its mode.
    return run.Runner().FetchResult(view->m_read_only_run != 0);
}

int PrepareCreateFunction(CQelView* view)
{
    // Alone, the pre-step keeps what it did: the CREATE runs after it on its own.
    CReplaceUnit replace;
    const int status = PrepareCreateFunction(view, replace);
    // Commits because the unit's destructor would otherwise undo the DROP on return.
    if (replace.IsOpen() && theApp.m_current_driver)
        replace.Close(*theApp.m_current_driver, true);
    return status;
}

// The caller closes `replace` once the CREATE has run. Without a frame the step is skipped with
// DBRES_OK and the unit stays unopened.
int PrepareCreateFunction(CQelView* view, CReplaceUnit& replace)
{
    CMainFrame* frame = Frame();
    if (!frame)
        return DBRES_OK;
    CWorkspaceRun run(*frame);
    return run.Runner().PrepareCreateFunction(RequestOf(view), replace);
}

int RunStatement(CQelView* view)
{
    CMainFrame* frame = Frame();
    if (!frame || !Driver())
        return DBRES_ERROR;
    // The exchange takes the request and clears it in one step, so it counts for this run alone.
    // It must come before RequestOf, which reads m_read_only_run.
    view->m_read_only_run = view->m_read_only_request.exchange(0);
    CWorkspaceRun run(*frame);
    return run.Runner().RunStatement(RequestOf(view));
}

void RunThread(CQelView* view)
{
    CMainFrame* frame = Frame();
    if (!frame)
        return;
    const bool newRecordRow = view->m_new_record_request.exchange(0) != 0;
    view->m_read_only_run = view->m_read_only_request.exchange(0);
    CWorkspaceRun run(*frame);
    run.Runner().Run(RequestOf(view), newRecordRow);
}

void BatchThread(CQelView* view)
{
    CMainFrame* frame = Frame();
    if (!frame)
        return;
    view->m_read_only_run = view->m_read_only_request.exchange(0);
    CWorkspaceRun run(*frame);
    run.Runner().RunBatch(view->m_batch_sql, RequestOf(view));
}

// ---- applying the grid's edits ----------------------------------------------------

namespace {

// One marked row of the grid as the apply reads it at its start.
struct MarkedRow {
    int row = 0;             // grid row when the apply began
    char marker = 0;         // '*', '+' or '-'
    std::intptr_t data = 0;  // the driver's row number, -2 for a new row
    // Starts at grid column 1, as column 0 holds the marker: texts[0] is the driver's column 0.
    std::vector<std::string> texts;
};

} // namespace

// Stops at the first error or cancel and sends no rollback itself. Rows handled by then have lost
// their markers or left the grid, while the rest keep theirs, so the next apply takes up only what
// remains.
void ApplyGridEditsThread()
{
    CMainFrame* frame = Frame();
    CDbDriver* driver = Driver();
    CGridCtrl* grid = Grid();
    if (!frame)
        return;
    // On every way out the grid takes edits again.
    struct EndOfApply {
        CGridCtrl* grid;
        ~EndOfApply()
        {
            CGridCtrl* g = grid;
            platform::SendToUi([g] {
                if (g) g->SetEditable(true);
            });
        }
    } end{grid};
    if (!driver || !grid)
        return;
    // Declared after `end` and so destroyed before it: the hold on the driver is gone when the
    // grid becomes editable.
    CDbDriver::CBusyHold hold(*driver);
    AppendConsoleText(kApplyStart);

    // The marked rows and their texts, read once; the new-record row never counts.
    int dataRows = 0;
    std::vector<MarkedRow> marked;
    // Has to finish before this thread goes on, since it fills locals by reference that are read
    // right below.
    platform::SendToUi([grid, &marked, &dataRows] {
        int rows = grid->GetRowCount();
        if (rows > 1 && grid->GetCellData(rows - 1, 0) == CConsoleBar::kNewRecordRowData)
            --rows;
        // Row 0 is the heading. With five data rows and the new-record row, GetRowCount gives 7,
        // the step above makes it 6, and dataRows is 5.
        dataRows = std::max(0, rows - 1);
        const int cols = grid->GetColumnCount();
        for (int r = 1; r < rows; ++r) {
            const std::string marker = grid->GetCellText(r, 0);
            if (marker != "*" && marker != "+" && marker != "-")
                continue;
            MarkedRow m;
            m.row = r;
            m.marker = marker[0];
            m.data = grid->GetCellData(r, 0);
            for (int c = 1; c < cols; ++c)
                m.texts.push_back(grid->GetCellText(r, c));
            marked.push_back(std::move(m));
        }
    });

    // Inserts need no key to find their row, so an apply of "+" rows alone skips the key tests.
    // Those tests come before the first write, so a refusal changes no data and leaves the markers
    // in place.
    bool needsKey = false;
    for (const MarkedRow& m : marked)
        needsKey = needsKey || m.marker != '+';
    if (needsKey && driver->NeedsPrimaryKey()) {
        if (driver->CheckPrimaryKey() == DBRES_ERROR) {
            AppendConsoleText(kApplyKeyCheckError + DriverError(driver) + "\r\n");
            return;
        }
        if (!driver->HasPrimaryKey()) {
            AppendConsoleText(kApplyNoKey);
            return;
        }
        if (!driver->HasKeyColumnsInResult()) {
            AppendConsoleText(kApplyKeyNotSelected);
            return;
        }
    }

    CProgressLine progress;
    const std::string total = std::to_string(dataRows);
    // MarkedRow::row is the position at the start, so later rows are shifted by this count. With
    // rows 2 and 5 marked "-", row 2 goes first, and row 5 is then deleted at grid row 4.
    int removed = 0;  // "-" rows taken out of the grid so far
    size_t next = 0;
    char lastMarker = 0;
    // Walks all data rows, so the progress counts unmarked ones too. `marked` is in ascending row
    // order, so one index is enough: with rows 2 and 4 marked, r = 2 takes marked[0], r = 3 is
    // skipped and r = 4 takes marked[1].
    for (int r = 1; r <= dataRows; ++r) {
        progress.Show(total + "件中 " + std::to_string(r) + "件目を処理中...\r\n\r\n", r == dataRows);
        if (CancelRequested()) {
            AppendConsoleText(kApplyCancelled);
            return;
        }
        if (next >= marked.size() || marked[next].row != r)
            continue;
        const MarkedRow& m = marked[next++];
        lastMarker = m.marker;
        for (int c = 0; c < int(m.texts.size()); ++c)
            driver->SetColumnValue(c, m.texts[c].c_str());
        // Passed to InsertRow by address: what it holds afterwards is the row number used for
        // GetCachedRow and stored in the grid cell.
        int data = int(m.data);
        int status = DBRES_OK;
        if (m.marker == '+')
            status = driver->InsertRow(&data);
        else if (m.marker == '*')
            status = driver->UpdateRow(data);
        else
            status = driver->DeleteRow(data);
        if (status == DBRES_ERROR) {
            progress.Show(total + "件中 " + std::to_string(r) + "件目を処理中...\r\n\r\n", true);
            AppendConsoleText(kErrorHead + DriverError(driver) + kErrorTail);
            return;
        }
        if (status == DBRES_CANCELLED) {
            AppendConsoleText(kApplyCancelled);
            return;
        }
        // The grid follows: a deleted row goes, a written one loses its marker and
        // an inserted one shows what the server made of it (defaults, keys).
        const int gridRow = m.row - removed;
        if (m.marker == '-') {
            ++removed;
            // Captures by value, since the loop moves on without waiting. The shifted row numbers
            // hold only if posted calls run in the order they were sent.
            platform::PostToUi([grid, gridRow] {
                grid->DeleteRow(gridRow);
                grid->ResetScrollBars();
                grid->viewport()->update();
            });
        } else {
            // The driver's strings are copied for the posted call, and a null value shows as an
            // empty cell. For an updated row the list stays empty, so its texts remain as typed.
            std::vector<std::optional<std::string>> values;
            if (m.marker == '+')
                for (const char* v : driver->GetCachedRow(data))
                    values.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            platform::PostToUi([grid, gridRow, data, values] {
                grid->SetCellText(gridRow, 0, "");
                grid->SetCellData(gridRow, 0, data);
                for (int c = 0; c < int(values.size()) && c + 1 < grid->GetColumnCount(); ++c)
                    grid->SetCellText(gridRow, c + 1, values[c].value_or(""));
                grid->RedrawRow(gridRow);
            });
        }
        // Tested again after the write, so that a cancel during the last row is reported instead
        // of the completion message.
        if (CancelRequested()) {
            AppendConsoleText(kApplyCancelled);
            return;
        }
    }
    // Sent after the last DeleteRow, so it acts on the grid with that row already gone.
    if (lastMarker == '-')
        platform::PostToUi([grid] { grid->ClearSelectedState(); });
    AppendConsoleText(kApplyDone);
}
