/*
 * Runs SQL that the caller has put into the driver and turns the outcome into console text and
 * grid rows. Run handles one statement and RunBatch a whole text; both pass through RunStatement,
 * which does an optional CREATE FUNCTION pre-step, makes the driver call chosen by the kind,
 * closes the replace unit and sends rows through FetchResult. The driver holds the current SQL and
 * the last error, so both are read before a further driver call can replace them. The cancel flag
 * is polled between these steps and after each fetched row.
 */
#include "app/statementrunner.h"

#include "app/gridrowsink.h"
#include "app/replaceunit.h"
#include "app/statementsplitter.h"
#include "drivers/consolesink.h"
#include "drivers/dbdriver.h"
#include "drivers/postgresql/pgfunctiondefinition.h"
#include "util/dbkinds.h"
#include "util/utility.h"
#include "util/viewmessages.h"

#include <chrono>
#include <cstdio>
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
// First part of a message built in four: the failing SQL follows the tab, then come kDbErrorSql,
// the driver's error and kDbErrorTail. kDropError is used the same way.
constexpr const char* kCheckError = "同一関数の存在チェック時にDBエラーが発生しました。\r\n\r\nDBエラー詳細>\r\nSQL:\t";
constexpr const char* kDbErrorSql = "\r\n";
constexpr const char* kDbErrorTail = "\r\n\r\n";
constexpr const char* kDropError = "同一関数のDROP処理時にDBエラーが発生しました。\r\n\r\nDBエラー詳細>\r\nSQL:\t";

constexpr const char* kBatchStart = "SQLの一括実行を開始しました。\r\n\r\n";
constexpr const char* kBatchEnd = "SQLの一括実行が完了しました";
constexpr const char* kBatchEndError = "が一つ以上のSQL文の実行時にエラーが発生しています";
constexpr const char* kBatchEndTail = "。\r\n\r\n";

// Milliseconds of a steady clock, as the tick counts the times are taken from.
long long Ticks()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The clock is read here, so the call itself ends the timed span: 1234 ticks give "1.234000秒".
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

// The grid sink's End on every way out of a fetch.
class CFetchEnd {
public:
    explicit CFetchEnd(CGridRowSink& grid) : m_grid(grid) {}
    ~CFetchEnd() { m_grid.End(); }
    // A copy would call End a second time for one Begin.
    CFetchEnd(const CFetchEnd&) = delete;
    CFetchEnd& operator=(const CFetchEnd&) = delete;

private:
    CGridRowSink& m_grid;
};

} // namespace

// Without a flag in the context the run cannot be cancelled. The flag is read here and not reset,
// so it stays set for the steps that follow.
bool CStatementRunner::CancelRequested() const { return m_ctx.cancel_requested && m_ctx.cancel_requested->load(); }

void CStatementRunner::Write(const std::string& text) const
{
    if (m_ctx.console)
        m_ctx.console->AppendConsole(text);
}

std::string CStatementRunner::DriverError() const
{
    std::string text;
    m_ctx.driver->GetErrorMessage(text);
    return text;
}

std::string CStatementRunner::DriverSql() const
{
    std::string text;
    m_ctx.driver->GetSQL(text);
    return text;
}

void CStatementRunner::ShowGridIfAsked() const
{
    if (m_ctx.show_grid_on_rows && m_ctx.grid && m_ctx.driver->GetStatementKind() == STMTKIND_ROWS)
        m_ctx.grid->Show();
}

int CStatementRunner::FetchResult(bool readOnly)
{
    // The driver must stand on the first row of an executed statement. Nothing is written to the
    // console here: the caller reports the returned status.
    CDbDriver* driver = m_ctx.driver;
    CGridRowSink* grid = m_ctx.grid;
    if (!driver || !grid)
        return DBRES_ERROR;
    // Cleared before the grid is touched, so a failed or cancelled fetch leaves it 0.
    if (m_ctx.has_result)
        *m_ctx.has_result = 0;
    const int columns = driver->GetColumnCount();
    // Grid columns are one ahead of the driver's: three driver columns need four names, with
    // driver column 0 in names[1] and names[0] left empty.
    std::vector<std::string> names(size_t(columns) + 1);
    for (int c = 0; c < columns; ++c)
        driver->GetColumnName(c, names[size_t(c) + 1]);

    int status = DBRES_OK;
    {
        CFetchEnd end(*grid);
        grid->Begin(names);
        const bool cacheRows = !readOnly && driver->IsEditable();
        if (!driver->IsEOF()) {
            // The first row is current before any FetchNext, so the loop reads first and advances
            // afterwards. An empty result skips the loop but still gets its flush and column
            // sizing.
            for (int r = 1;; ++r) {
                std::string* cells = grid->NextRow(r);
                cells[0].clear();
                for (int c = 0; c < columns; ++c) {
                    std::string& value = cells[c + 1];
                    value.clear();
                    driver->GetValue(c, value);
                    // The values given are what a cached row is taken from; nothing
                    // else reads them before a write gives its own.
                    if (cacheRows)
                        driver->SetColumnValue(c, value.c_str());
                }
                if (cacheRows)
                    driver->CacheRow(r);
                if (grid->Full())
                    grid->Flush();
                // Tested once per row. Rows still waiting in the sink are not flushed on this way
                // out.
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
            grid->Flush();
        // The bound is inclusive because grid column 0 is sized too. A cancel here ends the loop
        // and makes a fully read result count as cancelled.
        for (int c = 0; status == DBRES_OK && c <= columns; ++c) {
            if (CancelRequested())
                status = DBRES_CANCELLED;
            else
                grid->AutoSizeColumn(c);
        }
    }
    // Only now, with drawing on again, may the grid be shown or applied.
    if (status == DBRES_OK && m_ctx.has_result)
        *m_ctx.has_result = 1;
    return status;
}

// Returns DBRES_OK both when no pre-step applies and when it succeeded. After a successful DROP
// the replace unit is still open, and the caller must close it with the outcome of the CREATE.
// Errors are reported here, a cancel is left for the caller to report.
int CStatementRunner::PrepareCreateFunction(const Request& request, CReplaceUnit& replace)
{
    CDbDriver* driver = m_ctx.driver;
    if (!driver || request.kind != RUNKIND_EXECUTE || driver->GetDbKind() != DBKIND_POSTGRESQL ||
        !(m_ctx.auto_drop || m_ctx.auto_quote))
        return DBRES_OK;
    if (CancelRequested())
        return DBRES_CANCELLED;
    // Copied out first, because the check and the DROP go through the same driver and can replace
    // its SQL. The SetSQL at the end puts the statement back.
    std::string sql = DriverSql();
    CPgFunctionDefinition definition;
    definition.SetSQL(sql.c_str());
    if (!definition.IsCreateFunction())
        return DBRES_OK;
    if (!definition.Parse()) {
        Write(kNotParsable);
        return DBRES_OK;
    }
    if (m_ctx.auto_drop) {
        Write(kCheckingExisting);
        bool found = false;
        int status = definition.FindExisting(*driver, found);
        if (status == DBRES_ERROR) {
            Write(kCheckError + DriverSql() + kDbErrorSql + DriverError() + kDbErrorTail);
            return DBRES_ERROR;
        }
        if (status != DBRES_OK)
            return status;
        if (CancelRequested())
            return DBRES_CANCELLED;
        if (!found) {
            Write(kNotFound);
        } else {
            Write(kFoundExisting);
            // Opened before the DROP, so that closing the unit with false can bring the old
            // function back if a later step fails.
            status = replace.Open(*driver);
            if (status == DBRES_OK)
                status = definition.DropFunction(*driver);
            if (status == DBRES_ERROR) {
                // Both texts are taken before Close, which uses the driver too and may overwrite
                // them.
                const std::string failed = DriverSql();
                const std::string error = DriverError();
                replace.Close(*driver, false);
                Write(kDropError + failed + kDbErrorSql + error + kDbErrorTail);
                return DBRES_ERROR;
            }
            if (status != DBRES_OK) {
                replace.Close(*driver, false);
                return status;
            }
            Write(kDropDone);
        }
    }
    if (m_ctx.auto_quote && definition.IsRewritten()) {
        Write(kEscaped);
        definition.GetRewrittenSQL(sql);
    }
    driver->SetSQL(sql.c_str());
    return DBRES_OK;
}

int CStatementRunner::RunStatement(const Request& request)
{
    CDbDriver* driver = m_ctx.driver;
    if (!driver)
        return DBRES_ERROR;
    CReplaceUnit replace;
    const int prepared = PrepareCreateFunction(request, replace);
    // The pre-step has already written its message and closed its unit, so there is nothing to
    // undo here.
    if (prepared == DBRES_ERROR)
        return DBRES_ERROR;
    if (prepared == DBRES_CANCELLED) {
        Write(kCancelled);
        return DBRES_CANCELLED;
    }

    // The announcement goes out before the driver call, which may take long. It comes after the
    // pre-step, so an escaped CREATE FUNCTION is shown as it will be sent.
    const int kind = request.kind;
    switch (kind) {
    case RUNKIND_BEGIN: Write(kBeginning); break;
    case RUNKIND_COMMIT: Write(kCommitting); break;
    case RUNKIND_ROLLBACK: Write(kRollingBack); break;
    case RUNKIND_EXPLAIN: Write(kExplaining); break;
    default: Write(kSqlHead + DriverSql() + kSqlTail + kExecuting); break;
    }

    long long start = Ticks();
    std::string plan;
    int status = DBRES_OK;
    // A cancel that came while no statement held the connection (just after the
    // start, between two statements of a batch) still stops this one.
    if (CancelRequested()) {
        // Only the status is set, so control still reaches the block below that undoes an open
        // replace.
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
    // Time and error text are taken before the replace unit closes, which keeps its work out of
    // the response time and its errors out of this one.
    const std::string elapsed = Seconds(start);
    std::string error;
    if (status == DBRES_ERROR)
        error = DriverError();
    if (replace.IsOpen()) {
        const std::string statementError = error;
        // The unit is kept when the statement succeeded and undone otherwise. If keeping it fails,
        // the whole statement counts as failed, with the error of the close.
        const int closed = replace.Close(*driver, status == DBRES_OK);
        if (status == DBRES_OK && closed != DBRES_OK) {
            status = closed;
            error = DriverError();
        } else if (closed != DBRES_OK) {
            // The undo of the replace failed too: say so, the session may be left in
            // the transaction the replace opened.
            Write(kErrorHead + DriverError() + kErrorTail);
            error = statementError;
        }
    }

    if (status == DBRES_CANCELLED) {
        Write(kCancelled);
        return DBRES_CANCELLED;
    }
    if (status != DBRES_OK) {
        Write(kErrorHead + error + kErrorTail);
        // The position is offered just for a first run of an execute, since other kinds and
        // re-runs do not set it.
        if (driver->HasErrorOffset() && kind == RUNKIND_EXECUTE && !request.rerun && m_ctx.error_pos_valid)
            *m_ctx.error_pos_valid = 1;
        return DBRES_ERROR;
    }
    Write(kResponseHead + elapsed + kResponseTail);

    // Chosen by what the driver reports, not by the requested kind, so an execute may end in any
    // of the three branches.
    switch (driver->GetStatementKind()) {
    case STMTKIND_ROWS: {
        if (m_ctx.grid)
            m_ctx.grid->SetEditable(!request.read_only);
        start = Ticks();
        // A row result needs a grid in the context: without one FetchResult returns DBRES_ERROR
        // and a fetch error is written.
        const int fetched = FetchResult(request.read_only);
        if (fetched == DBRES_CANCELLED) {
            Write(kCancelled);
            return DBRES_CANCELLED;
        }
        if (fetched != DBRES_OK) {
            Write(kFetchErrorHead + DriverError() + kErrorTail);
            return DBRES_ERROR;
        }
        Write(kFetchTimeHead + Seconds(start) + kFetchTimeTail);
        Write(Count(driver->GetRowCount(), kRowsSelected));
        break;
    }
    case STMTKIND_DML:
        Write(Count(driver->GetRowCount(), kRowsProcessed));
        break;
    default:
        Write(kind == RUNKIND_EXPLAIN ? kExplainResult + plan : std::string(kDone));
        break;
    }
    return DBRES_OK;
}

void CStatementRunner::Run(const Request& request, bool newRecordRow)
{
    CDbDriver* driver = m_ctx.driver;
    if (!driver || RunStatement(request) != DBRES_OK)
        return;
    ShowGridIfAsked();
    // Reset first, so the state of an earlier run does not survive when no new-record row is
    // wanted.
    driver->SetNewRecordRow(false);
    if (newRecordRow) {
        driver->SetNewRecordRow(true);
        if (m_ctx.grid)
            m_ctx.grid->AddNewRecordRow();
    }
}

void CStatementRunner::RunBatch(const std::string& text, const Request& request)
{
    CDbDriver* driver = m_ctx.driver;
    if (!driver)
        return;
    CUtility util;
    Write(kBatchStart);
    // Starts as an error so that a batch with nothing to run does not show the grid.
    int last = DBRES_ERROR;
    bool anyError = false;
    CStatementSplitter splitter(text, driver->GetDbKind() == DBKIND_POSTGRESQL);
    std::string piece, bare;
    auto clearErrorPosition = [this] {
        if (m_ctx.error_pos_valid)
            *m_ctx.error_pos_valid = 0;
    };
    while (splitter.Next(piece)) {
        clearErrorPosition();
        // A piece of blanks and comments only runs nothing.
        util.StripComments(piece, bare);
        if (*util.SkipBlanks(bare.c_str()) == '\0')
            continue;
        driver->SetSQL(util.SkipBlanks(piece.c_str()));
        last = RunStatement(request);
        if (last == DBRES_ERROR)
            anyError = true;
        // A statement that lost the connection ends the batch: every one after it
        // would only fail the same way.
        if (last == DBRES_ERROR && !driver->IsConnected())
            break;
        // A cancel may arrive after a statement has finished normally. RunStatement wrote no
        // cancel message then, so it is written here, once.
        const bool cancelled = last == DBRES_CANCELLED || CancelRequested();
        if (last != DBRES_CANCELLED && cancelled)
            Write(kCancelled);
        if (cancelled) {
            clearErrorPosition();
            return;
        }
    }
    // The last statement run decides about the grid, while an error in an earlier one only changes
    // the closing message.
    if (last != DBRES_ERROR)
        ShowGridIfAsked();
    driver->SetNewRecordRow(false);
    Write(std::string(kBatchEnd) + (anyError ? kBatchEndError : "") + kBatchEndTail);
    clearErrorPosition();
}
