#include "app/runengine.h"

#include "app/appsettings.h"
#include "app/consolebar.h"
#include "app/consolelogedit.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/progressline.h"
#include "app/qelview.h"
#include "app/replaceunit.h"
#include "app/statementsplitter.h"
#include "controls/gridctrl.h"
#include "drivers/dbdriver.h"
#include "drivers/postgresql/pgfunctiondefinition.h"
#include "platform/uicall.h"
#include "util/dbkinds.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// Console texts of the engine.
constexpr const char* kSqlHead = "SQL>\r\n";
constexpr const char* kSqlTail = "\r\n\r\n";
constexpr const char* kExecuting = "SQLを実行中です...\r\n\r\n";
constexpr const char* kBeginning = "トランザクションを開始中です...\r\n\r\n";
constexpr const char* kCommitting = "コミット処理を実行中です...\r\n\r\n";
constexpr const char* kRollingBack = "ロールバック処理を実行中です...\r\n\r\n";
constexpr const char* kExplaining = "EXPLAIN処理を実行中です...\r\n\r\n";
constexpr const char* kCancelled = "SQLの実行がキャンセルされました。\r\n\r\n";
constexpr const char* kErrorHead = "SQL実行中に以下のエラーが発生しました。\r\n";
constexpr const char* kErrorTail = "\r\n";
constexpr const char* kResponseHead = "SQL応答時間 : ";
constexpr const char* kResponseTail = "\r\n\r\n";
constexpr const char* kFetchTimeHead = "取得データ出力時間 : ";
constexpr const char* kFetchTimeTail = "\r\n\r\n";
constexpr const char* kFetchErrorHead = "データをフェッチ中に以下のエラーが発生しました。\r\n";
constexpr const char* kRowsSelected = "行が選択されました。\r\n\r\n";
constexpr const char* kRowsProcessed = "行が処理されました。\r\n\r\n";
constexpr const char* kDone = "処理が正常に終了しました。\r\n\r\n";
constexpr const char* kExplainResult = "EXPLAIN実行結果>\r\n";

constexpr const char* kNotParsable =
    "AUTO DROP&ESCAP>\nCREATE FUNCTION文を解析出来ませんでした。\r\n関数の自動DROPや自動エスケープ機能は利用できません。\r\n"
    "SQLの実行を続けます...。\r\n\r\n";
constexpr const char* kCheckingExisting = "AUTO DROP>\r\n同一関数の存在チェックを行っています...。\r\n";
constexpr const char* kFoundExisting = "同一関数が見つかりました。DROPを処理を行います...。\r\n";
constexpr const char* kDropDone = "DROP処理が完了しました。\r\n\r\n";
constexpr const char* kNotFound = "同一関数は見つかりませんでした。\r\n\r\n";
constexpr const char* kEscaped = "AUTO ESCAPE>\r\n文字列のエスケープを行いました。\r\n\r\n";
constexpr const char* kCheckError = "同一関数の存在チェック時にDBエラーが発生しました。\r\n\r\nDBエラー詳細>\r\nSQL:\t";
constexpr const char* kDbErrorSql = "\r\n";
constexpr const char* kDbErrorTail = "\r\n\r\n";
constexpr const char* kDropError = "同一関数のDROP処理時にDBエラーが発生しました。\r\n\r\nDBエラー詳細>\r\nSQL:\t";

constexpr const char* kBatchStart = "SQLの一括実行を開始しました。\r\n\r\n";
constexpr const char* kBatchEnd = "SQLの一括実行が完了しました";
constexpr const char* kBatchEndError = "が一つ以上のSQL文の実行時にエラーが発生しています";
constexpr const char* kBatchEndTail = "。\r\n\r\n";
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

// Rows per hand-over to the UI thread.
constexpr int kRowsPerBatch = 512;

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

// Milliseconds of a steady clock, as the tick counts the times are taken from.
long long Ticks()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string Seconds(long long fromTicks)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(Ticks() - fromTicks) * 0.001);
    return std::string(text) + "秒";
}

std::string Count(int count, const char* text)
{
    char number[32];
    std::snprintf(number, sizeof number, "%d", count);
    return number + std::string(text);
}

std::string DriverError(CDbDriver* driver)
{
    std::string text;
    driver->GetErrorMessage(text);
    return text;
}

std::string DriverSql(CDbDriver* driver)
{
    std::string text;
    driver->GetSQL(text);
    return text;
}

// Switches the grid's drawing back on (scroll bars recomputed) when the fetch
// ends, on every path, so no ending leaves a grid that never paints again.
class CGridDrawingOff {
public:
    explicit CGridDrawingOff(CGridCtrl* grid) : m_grid(grid)
    {
        platform::SendToUi([grid] { grid->SetRedraw(false); });
    }
    ~CGridDrawingOff()
    {
        CGridCtrl* grid = m_grid;
        platform::SendToUi([grid] { grid->SetRedraw(true, true); });
    }
    CGridDrawingOff(const CGridDrawingOff&) = delete;
    CGridDrawingOff& operator=(const CGridDrawingOff&) = delete;

private:
    CGridCtrl* m_grid;
};

// Rows collected on the worker and handed to the grid a batch at a time. Two
// buffers take turns: while the UI thread appends one batch, the worker reads the
// next rows into the other, and it waits before it refills a buffer that is still
// being appended. Batches reach the grid in order (queued calls from one thread
// keep their order); Finish, also run by the destructor, waits for the last one.
class CRowPipe {
public:
    CRowPipe(CGridCtrl* grid, int columns) : m_grid(grid), m_columns(columns)
    {
        for (Buffer& b : m_buffers) {
            b.cells.resize(size_t(kRowsPerBatch) * size_t(columns));
            b.views.resize(b.cells.size());
            b.data.reserve(kRowsPerBatch);
        }
    }
    ~CRowPipe() { Finish(); }
    CRowPipe(const CRowPipe&) = delete;
    CRowPipe& operator=(const CRowPipe&) = delete;

    // The cells of the next row; column 0 is the marker and stays empty.
    std::string* NextRow(std::intptr_t data)
    {
        Buffer& b = m_buffers[m_filling];
        std::string* row = &b.cells[b.data.size() * size_t(m_columns)];
        b.data.push_back(data);
        return row;
    }
    bool Full() const { return m_buffers[m_filling].data.size() == size_t(kRowsPerBatch); }

    // Hands the filled buffer over and switches to the other one.
    void Flush()
    {
        Buffer& b = m_buffers[m_filling];
        const int rows = int(b.data.size());
        if (rows == 0)
            return;
        for (size_t i = 0; i < size_t(rows) * size_t(m_columns); ++i)
            b.views[i] = b.cells[i];
        if (platform::IsUiThread()) { // nothing to overlap with: append at once
            m_grid->AppendRows(b.views.data(), rows, b.data.data());
            b.data.clear();
            return;
        }
        WaitIdle();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_pending = true;
        }
        CGridCtrl* grid = m_grid;
        platform::PostToUi([this, grid, &b, rows] {
            grid->AppendRows(b.views.data(), rows, b.data.data());
            b.data.clear();
            // Notified under the lock: once the worker sees the pipe idle it may
            // return and destroy it, so nothing here may touch it after unlocking.
            std::lock_guard<std::mutex> hold(m_lock);
            m_pending = false;
            m_idle.notify_one();
        });
        m_filling = 1 - m_filling;
    }

    void Finish() { WaitIdle(); }

private:
    struct Buffer {
        std::vector<std::string> cells;
        std::vector<std::string_view> views;
        std::vector<std::intptr_t> data;
    };

    void WaitIdle()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_idle.wait(hold, [this] { return !m_pending; });
    }

    CGridCtrl* m_grid;
    int m_columns;
    Buffer m_buffers[2];
    int m_filling = 0;
    std::mutex m_lock;
    std::condition_variable m_idle;
    bool m_pending = false;
};

void ShowGridIfAsked(CDbDriver* driver)
{
    if (theApp.m_settings.m_db_show_onsel.load() && driver->GetStatementKind() == STMTKIND_ROWS)
        platform::SendToUi([] {
            if (CMainFrame* frame = Frame()) frame->ShowConsoleLog(false);
        });
}

// The rows of the result into the batches; DBRES_* of the first failure.
int FetchRows(CDbDriver* driver, CGridCtrl* grid, bool readOnly)
{
    const int columns = driver->GetColumnCount();
    const bool cacheRows = !readOnly && driver->IsEditable();
    CRowPipe batch(grid, columns + 1);
    int status = DBRES_OK;
    if (!driver->IsEOF()) {
        for (int r = 1;; ++r) {
            std::string* cells = batch.NextRow(r);
            cells[0].clear();
            for (int c = 0; c < columns; ++c) {
                std::string& value = cells[c + 1];
                value.clear();
                driver->GetValue(c, value);
                if (!readOnly)
                    driver->SetColumnValue(c, value.c_str());
            }
            if (cacheRows)
                driver->CacheRow(r);
            if (batch.Full())
                batch.Flush();
            if (CancelRequested()) {
                status = DBRES_CANCELLED;
                break;
            }
            status = driver->FetchNext();
            if (status != DBRES_OK || driver->IsEOF())
                break;
        }
    }
    if (status == DBRES_OK)
        batch.Flush();
    batch.Finish();
    return status;
}

// The names, the rows and the column widths of the result into the grid, with
// its drawing off until the end, whatever the end is.
int FillGrid(CDbDriver* driver, CGridCtrl* grid, bool readOnly)
{
    const int columns = driver->GetColumnCount();
    std::vector<std::string> names(size_t(columns) + 1);
    for (int c = 0; c < columns; ++c)
        driver->GetColumnName(c, names[size_t(c) + 1]);

    CGridDrawingOff drawingOff(grid);
    platform::SendToUi([grid, &names] {
        grid->SetRowCount(0);
        grid->SetColumnCount(int(names.size()));
        grid->SetRowCount(1);
        grid->SetFixedRowCount(1);
        grid->SetFixedColumnCount(1);
        for (int c = 0; c < int(names.size()); ++c)
            grid->SetCellText(0, c, names[size_t(c)]);
    });
    const int status = FetchRows(driver, grid, readOnly);
    if (status != DBRES_OK)
        return status;
    for (int c = 0; c <= columns; ++c) {
        if (CancelRequested())
            return DBRES_CANCELLED;
        platform::SendToUi([grid, c] { grid->AutoSizeColumn(c); });
    }
    return DBRES_OK;
}

} // namespace

void AppendConsoleText(const std::string& text)
{
    auto append = [text] {
        CMainFrame* frame = Frame();
        if (frame && frame->m_console_bar)
            frame->m_console_bar->m_log->AppendText(text);
    };
    if (platform::IsUiThread())
        append();
    else
        platform::PostToUi(append);
}

int FetchResultToGrid(CQelView* view)
{
    CMainFrame* frame = Frame();
    CDbDriver* driver = Driver();
    CGridCtrl* grid = Grid();
    if (!frame || !driver || !grid)
        return DBRES_ERROR;
    frame->m_has_result = 0;
    int status = FillGrid(driver, grid, view->m_read_only_run != 0);
    // Only now, with drawing on again, may the grid be shown or applied.
    if (status == DBRES_OK)
        frame->m_has_result = 1;
    return status;
}

int PrepareCreateFunction(CQelView* view)
{
    // Alone, the pre-step keeps what it did: the CREATE runs after it on its own.
    CReplaceUnit replace;
    const int status = PrepareCreateFunction(view, replace);
    if (replace.IsOpen() && theApp.m_current_driver)
        replace.Close(*theApp.m_current_driver, true);
    return status;
}

int PrepareCreateFunction(CQelView* view, CReplaceUnit& replace)
{
    CDbDriver* driver = Driver();
    const CAppSettings& settings = theApp.m_settings;
    const bool autoDrop = settings.m_psql_auto_drop.load() != 0;
    const bool autoQuote = settings.m_psql_auto_quote.load() != 0;
    if (!driver || view->m_run_kind != RUNKIND_EXECUTE || driver->GetDbKind() != DBKIND_POSTGRESQL ||
        !(autoDrop || autoQuote))
        return DBRES_OK;
    if (CancelRequested())
        return DBRES_CANCELLED;
    std::string sql = DriverSql(driver);
    CPgFunctionDefinition definition;
    definition.SetSQL(sql.c_str());
    if (!definition.IsCreateFunction())
        return DBRES_OK;
    if (!definition.Parse()) {
        AppendConsoleText(kNotParsable);
        return DBRES_OK;
    }
    if (autoDrop) {
        AppendConsoleText(kCheckingExisting);
        bool found = false;
        int status = definition.FindExisting(*driver, found);
        if (status == DBRES_ERROR) {
            AppendConsoleText(kCheckError + DriverSql(driver) + kDbErrorSql + DriverError(driver) + kDbErrorTail);
            return DBRES_ERROR;
        }
        if (status != DBRES_OK)
            return status;
        if (CancelRequested())
            return DBRES_CANCELLED;
        if (!found) {
            AppendConsoleText(kNotFound);
        } else {
            AppendConsoleText(kFoundExisting);
            status = replace.Open(*driver);
            if (status == DBRES_OK)
                status = definition.DropFunction(*driver);
            if (status == DBRES_ERROR) {
                const std::string failed = DriverSql(driver);
                const std::string error = DriverError(driver);
                replace.Close(*driver, false);
                AppendConsoleText(kDropError + failed + kDbErrorSql + error + kDbErrorTail);
                return DBRES_ERROR;
            }
            if (status != DBRES_OK) {
                replace.Close(*driver, false);
                return status;
            }
            AppendConsoleText(kDropDone);
        }
    }
    if (autoQuote && definition.IsRewritten()) {
        AppendConsoleText(kEscaped);
        definition.GetRewrittenSQL(sql);
    }
    driver->SetSQL(sql.c_str());
    return DBRES_OK;
}

int RunStatement(CQelView* view)
{
    CMainFrame* frame = Frame();
    CDbDriver* driver = Driver();
    if (!frame || !driver)
        return DBRES_ERROR;
    view->m_read_only_run = view->m_read_only_request.exchange(0);

    CReplaceUnit replace;
    const int prepared = PrepareCreateFunction(view, replace);
    if (prepared == DBRES_ERROR)
        return DBRES_ERROR;
    if (prepared == DBRES_CANCELLED) {
        AppendConsoleText(kCancelled);
        return DBRES_CANCELLED;
    }

    const int kind = view->m_run_kind;
    switch (kind) {
    case RUNKIND_BEGIN: AppendConsoleText(kBeginning); break;
    case RUNKIND_COMMIT: AppendConsoleText(kCommitting); break;
    case RUNKIND_ROLLBACK: AppendConsoleText(kRollingBack); break;
    case RUNKIND_EXPLAIN: AppendConsoleText(kExplaining); break;
    default: AppendConsoleText(kSqlHead + DriverSql(driver) + kSqlTail + kExecuting); break;
    }

    long long start = Ticks();
    std::string plan;
    int status = DBRES_OK;
    // A cancel that came while no statement held the connection (just after the
    // start, between two statements of a batch) still stops this one.
    if (CancelRequested()) {
        status = DBRES_CANCELLED;
    } else {
        switch (kind) {
        case RUNKIND_BEGIN: status = driver->BeginTransaction(); break;
        case RUNKIND_COMMIT: status = driver->Commit(); break;
        case RUNKIND_ROLLBACK: status = driver->Rollback(); break;
        case RUNKIND_EXPLAIN: status = driver->Explain(plan); break;
        default: status = driver->Execute(); break;
        }
    }
    const std::string elapsed = Seconds(start);
    std::string error;
    if (status == DBRES_ERROR)
        error = DriverError(driver);
    if (replace.IsOpen()) {
        const std::string statementError = error;
        const int closed = replace.Close(*driver, status == DBRES_OK);
        if (status == DBRES_OK && closed != DBRES_OK) {
            status = closed;
            error = DriverError(driver);
        } else if (closed != DBRES_OK) {
            // The undo of the replace failed too: say so, the session may be left in
            // the transaction the replace opened.
            AppendConsoleText(kErrorHead + DriverError(driver) + kErrorTail);
            error = statementError;
        }
    }

    if (status == DBRES_CANCELLED) {
        AppendConsoleText(kCancelled);
        return DBRES_CANCELLED;
    }
    if (status != DBRES_OK) {
        AppendConsoleText(kErrorHead + error + kErrorTail);
        if (driver->HasErrorOffset() && kind == RUNKIND_EXECUTE && !view->m_rerun)
            frame->m_error_pos_valid = 1;
        return DBRES_ERROR;
    }
    AppendConsoleText(kResponseHead + elapsed + kResponseTail);

    switch (driver->GetStatementKind()) {
    case STMTKIND_ROWS: {
        CGridCtrl* grid = Grid();
        const bool editable = !view->m_read_only_run;
        platform::SendToUi([grid, editable] {
            if (grid) grid->SetEditable(editable);
        });
        start = Ticks();
        const int fetched = FetchResultToGrid(view);
        if (fetched == DBRES_CANCELLED) {
            AppendConsoleText(kCancelled);
            return DBRES_CANCELLED;
        }
        if (fetched != DBRES_OK) {
            AppendConsoleText(kFetchErrorHead + DriverError(driver) + kErrorTail);
            return DBRES_ERROR;
        }
        AppendConsoleText(kFetchTimeHead + Seconds(start) + kFetchTimeTail);
        AppendConsoleText(Count(driver->GetRowCount(), kRowsSelected));
        break;
    }
    case STMTKIND_DML:
        AppendConsoleText(Count(driver->GetRowCount(), kRowsProcessed));
        break;
    default:
        if (kind == RUNKIND_EXPLAIN)
            AppendConsoleText(kExplainResult + plan);
        else
            AppendConsoleText(kDone);
        break;
    }
    return DBRES_OK;
}

void RunThread(CQelView* view)
{
    CMainFrame* frame = Frame();
    CDbDriver* driver = Driver();
    if (!frame)
        return;
    const bool newRecordRow = view->m_new_record_request.exchange(0) != 0;
    if (driver && RunStatement(view) == DBRES_OK) {
        ShowGridIfAsked(driver);
        driver->SetNewRecordRow(false);
        if (newRecordRow) {
            driver->SetNewRecordRow(true);
            CGridCtrl* grid = Grid();
            platform::SendToUi([grid] {
                const int row = grid->InsertRow(">");
                grid->SetCellText(row, 0, ">");
                grid->SetCellData(row, 0, CConsoleBar::kNewRecordRowData);
                grid->ResetScrollBars();
                grid->RedrawRow(row);
            });
        }
    }
}

void BatchThread(CQelView* view)
{
    CMainFrame* frame = Frame();
    CDbDriver* driver = Driver();
    if (!frame || !driver)
        return;
    const std::string sql = view->m_batch_sql;
    CUtility util;
    AppendConsoleText(kBatchStart);
    int last = DBRES_ERROR;
    bool anyError = false;
    CStatementSplitter splitter(sql, driver->GetDbKind() == DBKIND_POSTGRESQL);
    std::string piece, bare;
    while (splitter.Next(piece)) {
        frame->m_error_pos_valid = 0;
        // A piece of blanks and comments only runs nothing.
        util.StripComments(piece, bare);
        if (*util.SkipBlanks(bare.c_str()) == '\0')
            continue;
        driver->SetSQL(util.SkipBlanks(piece.c_str()));
        last = RunStatement(view);
        if (last == DBRES_ERROR)
            anyError = true;
        const bool cancelled = last == DBRES_CANCELLED || frame->m_cancel_requested.load();
        if (last != DBRES_CANCELLED && cancelled)
            AppendConsoleText(kCancelled);
        if (cancelled) {
            frame->m_error_pos_valid = 0;
            return;
        }
    }
    if (last != DBRES_ERROR)
        ShowGridIfAsked(driver);
    driver->SetNewRecordRow(false);
    AppendConsoleText(std::string(kBatchEnd) + (anyError ? kBatchEndError : "") + kBatchEndTail);
    frame->m_error_pos_valid = 0;
}

// ---- applying the grid's edits ----------------------------------------------------

namespace {

// One marked row of the grid as the apply reads it at its start.
struct MarkedRow {
    int row = 0;             // grid row when the apply began
    char marker = 0;         // '*', '+' or '-'
    std::intptr_t data = 0;  // the driver's row number, -2 for a new row
    std::vector<std::string> texts;
};

} // namespace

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
    CDbDriver::CBusyHold hold(*driver);
    AppendConsoleText(kApplyStart);

    // The marked rows and their texts, read once; the new-record row never counts.
    int dataRows = 0;
    std::vector<MarkedRow> marked;
    platform::SendToUi([grid, &marked, &dataRows] {
        int rows = grid->GetRowCount();
        if (rows > 1 && grid->GetCellData(rows - 1, 0) == CConsoleBar::kNewRecordRowData)
            --rows;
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
    int removed = 0;  // "-" rows taken out of the grid so far
    size_t next = 0;
    char lastMarker = 0;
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
            platform::PostToUi([grid, gridRow] {
                grid->DeleteRow(gridRow);
                grid->ResetScrollBars();
                grid->viewport()->update();
            });
        } else {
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
        if (CancelRequested()) {
            AppendConsoleText(kApplyCancelled);
            return;
        }
    }
    if (lastMarker == '-')
        platform::PostToUi([grid] { grid->ClearSelectedState(); });
    AppendConsoleText(kApplyDone);
}
