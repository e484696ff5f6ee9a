// Execution engine: console transcripts of single runs and batches against the
// scripted driver, the result grid it fills, cancel and fetch failures, the
// CREATE FUNCTION pre-step, and where console text is appended.
#include "fakedriver.h"
#include "pgtestserver.h"
#include "recordingsinks.h"

#include "app/consolebar.h"
#include "app/consolelogedit.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/resource.h"
#include "app/runengine.h"
#include "app/rungate.h"
#include "controls/gridctrl.h"
#include "controls/gridrowblock.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "platform/ui/messagebox.h"
#include "platform/fileaccess.h"
#include "platform/uicall.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTextCursor>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <thread>

#include <unistd.h>

namespace {

// The frame of the whole test program: built once, like the program does.
CMainFrame* TestFrame()
{
    // Every box is answered with Ok, so none can block the run. The hook is set on each call
    // because TearDown removes it, and before InitInstance so that a box during the start is
    // answered too.
    platform::SetMessageBoxHook([](platform::BoxKind, const std::string&, const std::string&) {
        return platform::BoxAnswer::Ok;
    });
    if (!theApp.GetMainFrame())
        theApp.InitInstance({});
    return theApp.GetMainFrame();
}

// Runs the engine against a scripted driver in the one shared frame. Since frame, console bar,
// grid and settings outlive a test, SetUp puts them into a known state, while the view and the
// fake driver are new for each test. Execute and Batch hand over the text and go through
// RunOnWorker, and Log gives the transcript to compare.
class RunEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_frame = TestFrame();
        ASSERT_NE(m_frame, nullptr);
        // The bar and its grid belong to the frame; the fixture borrows the pointers and frees
        // neither.
        m_bar = m_frame->m_console_bar;
        m_grid = m_bar->m_grid;
        m_saved_driver = theApp.m_current_driver;
        theApp.m_current_driver = &m_driver;
        // From here on, what an earlier test may have left is cleared: the log text and its place
        // in front, the result, error and cancel flags, and the grid's data rows.
        m_bar->ClearLog();
        m_frame->ShowConsoleLog(true);
        m_frame->m_has_result = 0;
        m_frame->m_error_pos_valid = 0;
        m_frame->m_cancel_requested = 0;
        m_grid->SetRowCount(1);
        CAppSettings& s = theApp.m_settings;
        // Showing the grid after a select and both CREATE FUNCTION helpers start switched off; a
        // test that needs one turns it on after this SetUp.
        s.m_db_show_onsel = 0;
        s.m_psql_auto_drop = 0;
        s.m_psql_auto_quote = 0;
        m_view = new CQelView();
    }

    void TearDown() override
    {
        delete m_view;
        // The fake driver is a member and dies with the fixture, so theApp must stop pointing at
        // it first.
        theApp.m_current_driver = m_saved_driver;
        platform::SetMessageBoxHook({});
    }

    // Runs `worker` on a thread of its own behind the run gate, as the view does,
    // and waits for it the way the UI thread waits; `whileRunning` is tested
    // during the wait (a cancel from the UI, say).
    void RunOnWorker(void (*worker)(CQelView*), const std::function<void()>& whileRunning = {})
    {
        // Taken on this thread before the worker exists. Were it taken inside the thread, the wait
        // below could find m_executing still 0 and end before the run had begun.
        std::shared_ptr<CRunGate> gate = CRunGate::Take(*m_frame);
        ASSERT_TRUE(gate);
        // The gate is moved into the lambda, leaving the worker as its holder. The lambda is
        // mutable because a captured pointer could not be reset otherwise.
        std::thread t([this, worker, gate = std::move(gate)]() mutable {
            worker(m_view);
            // Opening the gate is the last thing the thread does, so the join after the wait is
            // short.
            gate.reset();
        });
        // Events are handled during the wait, which a plain join would not allow. The callback is
        // called on each round, so one that must act a single time has to keep its own flag.
        platform::WaitWithEvents([&] {
            if (whileRunning) whileRunning();
            return m_frame->m_executing.load() == 0;
        });
        t.join();
        // A cancel raised during this run must not stop the next one in the same test.
        m_frame->m_cancel_requested = 0;
        QCoreApplication::processEvents(); // the queued appends
    }

    void Execute(const std::string& sql, int kind = RUNKIND_EXECUTE)
    {
        // The text goes to whichever driver is current, so a test that swaps in its own driver can
        // use this helper unchanged.
        theApp.m_current_driver->SetSQL(sql.c_str());
        m_view->m_run_kind = kind;
        RunOnWorker(RunThread);
    }

    void Batch(const std::string& text)
    {
        // A batch travels in the view and not in the driver; BatchThread cuts it and gives the
        // driver one statement at a time.
        m_view->m_batch_sql = text;
        m_view->m_run_kind = RUNKIND_EXECUTE;
        RunOnWorker(BatchThread);
    }

    // The log with every time replaced by "T", so transcripts compare exactly.
    std::string Log() const
    {
        // A time has six decimals before the unit, so "0.001234秒" turns into "T秒". Counts such as
        // "3行" do not match and stay comparable.
        static const std::regex time("[0-9]+\\.[0-9]{6}秒");
        return std::regex_replace(m_bar->m_log->GetText(), time, "T秒");
    }

    CMainFrame* m_frame = nullptr;
    CConsoleBar* m_bar = nullptr;
    CGridCtrl* m_grid = nullptr;
    CQelView* m_view = nullptr;
    CFakeDriver m_driver;
    CDbDriver* m_saved_driver = nullptr;
};

// Makes `driver` the current driver for a scope (the frame reads it whenever its
// commands are updated, so it must never point at a driver that is gone).
class CUseDriver {
public:
    // The users here declare this object after the driver. Locals are destroyed in reverse order,
    // so the previous driver is current again before the temporary one goes.
    explicit CUseDriver(CDbDriver& driver) : m_previous(theApp.m_current_driver) { theApp.m_current_driver = &driver; }
    ~CUseDriver() { theApp.m_current_driver = m_previous; }

private:
    // Put back on destruction, not owned.
    CDbDriver* m_previous;
};

// Row 2 has a NULL name. Both texts end in the byte 0x5C, the code of a backslash, so code that
// took it for an escape would spoil them.
const CFakeResult kThreeRows = CFakeResult::Rows({"ID", "名前"}, {{"1", "表"}, {"2", std::nullopt}, {"3", "ソ"}});

// One run and the whole log it must leave, as Log() gives it: times as "T" and line ends as a bare
// "\n".
struct TranscriptCase {
    const char* name;
    int kind;
    CFakeResult result;
    const char* expected;
};

TEST_F(RunEngineTest, TranscriptsOfSingleRuns)
{
    // A select writes two times, the answer and the output of the rows, other statements one, and
    // a failed or cancelled run none. Begin, commit, rollback and explain announce themselves in
    // place of the "SQL>" echo, even though Execute sets the same text for them. An error text
    // ends with a single line break.
    const TranscriptCase cases[] = {
        {"select of 3 rows", RUNKIND_EXECUTE, kThreeRows,
         "SQL>\nselect x\n\nSQLを実行中です...\n\nSQL応答時間 : T秒\n\n取得データ出力時間 : T秒\n\n3行が選択されました。\n\n"},
        {"select of no rows", RUNKIND_EXECUTE, CFakeResult::Rows({"ID"}, {}),
         "SQL>\nselect x\n\nSQLを実行中です...\n\nSQL応答時間 : T秒\n\n取得データ出力時間 : T秒\n\n0行が選択されました。\n\n"},
        {"update of 3 rows", RUNKIND_EXECUTE, CFakeResult::Dml(3),
         "SQL>\nselect x\n\nSQLを実行中です...\n\nSQL応答時間 : T秒\n\n3行が処理されました。\n\n"},
        {"create table", RUNKIND_EXECUTE, CFakeResult(),
         "SQL>\nselect x\n\nSQLを実行中です...\n\nSQL応答時間 : T秒\n\n処理が正常に終了しました。\n\n"},
        {"error", RUNKIND_EXECUTE, CFakeResult::Error("ORA-00942: 表またはビューが存在しません。"),
         "SQL>\nselect x\n\nSQLを実行中です...\n\nSQL実行中に以下のエラーが発生しました。\nORA-00942: 表またはビューが存在しません。\n"},
        {"cancelled in the driver", RUNKIND_EXECUTE, [] { CFakeResult r; r.status = DBRES_CANCELLED; return r; }(),
         "SQL>\nselect x\n\nSQLを実行中です...\n\nSQLの実行がキャンセルされました。\n\n"},
        {"begin", RUNKIND_BEGIN, CFakeResult(),
         "トランザクションを開始中です...\n\nSQL応答時間 : T秒\n\n処理が正常に終了しました。\n\n"},
        {"commit", RUNKIND_COMMIT, CFakeResult(),
         "コミット処理を実行中です...\n\nSQL応答時間 : T秒\n\n処理が正常に終了しました。\n\n"},
        {"rollback fails", RUNKIND_ROLLBACK, CFakeResult::Error("no transaction"),
         "ロールバック処理を実行中です...\n\nSQL実行中に以下のエラーが発生しました。\nno transaction\n"},
        {"explain", RUNKIND_EXPLAIN, [] { CFakeResult r; r.plan = "Seq Scan on t\r\n"; return r; }(),
         "EXPLAIN処理を実行中です...\n\nSQL応答時間 : T秒\n\nEXPLAIN実行結果>\nSeq Scan on t\n"},
    };
    for (const TranscriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_bar->ClearLog();
        // One answer is queued for the one statement that the row runs.
        m_driver.Queue(c.result);
        Execute("select x", c.kind);
        EXPECT_EQ(Log(), c.expected);
        // The gate has to be open again after errors and cancels too, or no further run could
        // start.
        EXPECT_EQ(m_frame->m_executing.load(), 0);
    }
}

TEST_F(RunEngineTest, ErrorPositionOnlyForAPlainExecuteOfADriverWithOffsets)
{
    // The position is marked valid when three things hold together: the driver knows offsets, the
    // run is a plain execute, and it is no re-run. Each later row breaks one of them.
    struct Case {
        bool driverHasOffsets;
        int kind;
        uint8_t rerun;
        uint8_t expected;
    } cases[] = {
        {true, RUNKIND_EXECUTE, 0, 1},
        {true, RUNKIND_EXECUTE, 1, 0}, // a re-run's text is not the editor's
        {true, RUNKIND_EXPLAIN, 0, 0},
        {false, RUNKIND_EXECUTE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.driverHasOffsets << c.kind << int(c.rerun));
        // Cleared per row, since the first row sets it and the others expect 0.
        m_frame->m_error_pos_valid = 0;
        m_driver.m_has_error_offset = c.driverHasOffsets;
        m_view->m_rerun = c.rerun;
        // The 7 is the offset at which "bad" begins in the statement run below.
        m_driver.Queue(CFakeResult::Error("ORA-00904", 7));
        Execute("select bad from dual", c.kind);
        EXPECT_EQ(m_frame->m_error_pos_valid.load(), c.expected);
        EXPECT_EQ(m_frame->m_has_result.load(), 0);
    }
}

TEST_F(RunEngineTest, GridHoldsNamesRowNumbersAndValues)
{
    m_driver.Queue(kThreeRows);
    Execute("select id, name from t");
    // Three rows and the names row make 4; two columns and the row-number column make 3.
    ASSERT_EQ(m_grid->GetRowCount(), 4);
    ASSERT_EQ(m_grid->GetColumnCount(), 3);
    EXPECT_EQ(m_grid->GetFixedRowCount(), 1);
    EXPECT_EQ(m_grid->GetFixedColumnCount(), 1);
    EXPECT_EQ(m_grid->GetCellText(0, 1), "ID");
    EXPECT_EQ(m_grid->GetCellText(0, 2), "名前");
    for (int r = 1; r <= 3; ++r) {
        // The row number is kept as the cell's data while its text stays empty, because that text
        // holds the edit marker.
        EXPECT_EQ(m_grid->GetCellData(r, 0), r);
        EXPECT_EQ(m_grid->GetCellText(r, 0), "");
    }
    EXPECT_EQ(m_grid->GetCellText(1, 2), "表");
    EXPECT_EQ(m_grid->GetCellText(2, 2), ""); // NULL
    EXPECT_EQ(m_grid->GetCellText(3, 2), "ソ");
    EXPECT_TRUE(m_grid->IsRedrawAllowed());
    EXPECT_TRUE(m_grid->IsEditable());
    EXPECT_EQ(m_frame->m_has_result.load(), 1);
    // The column has been given a width from its contents.
    EXPECT_GT(m_grid->GetColumnWidth(2), 0);
    // Not asked for: the log stays in front and no new-record row is added.
    EXPECT_TRUE(m_bar->IsLogShown());
    EXPECT_FALSE(m_driver.HasNewRecordRow());
}

TEST_F(RunEngineTest, ASecondResultReplacesTheFirst)
{
    m_driver.Queue(kThreeRows);
    Execute("select 1");
    m_driver.Queue(CFakeResult::Rows({"A"}, {{"x"}}));
    Execute("select 2");
    // One value under one name, plus the fixed row and column. Nothing of the wider and longer
    // first result may remain.
    ASSERT_EQ(m_grid->GetRowCount(), 2);
    ASSERT_EQ(m_grid->GetColumnCount(), 2);
    EXPECT_EQ(m_grid->GetCellText(0, 1), "A");
    EXPECT_EQ(m_grid->GetCellText(1, 1), "x");
}

TEST_F(RunEngineTest, NewRecordRowOnlyOnRequest)
{
    // A request to the next run, used up by it.
    m_view->m_new_record_request = 1;
    m_driver.Queue(kThreeRows);
    Execute("select * from t");
    // The names row, three fetched rows and the row for a new record, which comes last and is
    // recognised by its data value as well as by the ">" text.
    ASSERT_EQ(m_grid->GetRowCount(), 5);
    EXPECT_EQ(m_grid->GetCellText(4, 0), ">");
    EXPECT_EQ(m_grid->GetCellData(4, 0), CConsoleBar::kNewRecordRowData);
    EXPECT_TRUE(m_driver.HasNewRecordRow());
    EXPECT_EQ(m_view->m_new_record_request.load(), 0);

    m_driver.Queue(kThreeRows); // the request is used once
    Execute("select * from t");
    EXPECT_EQ(m_grid->GetRowCount(), 4);
    EXPECT_FALSE(m_driver.HasNewRecordRow());
}

TEST_F(RunEngineTest, ReadOnlyRunKeepsNoRowsForWriteBack)
{
    // Three rows of two columns give 6 column values and 3 cached rows when the result may be
    // edited. A read-only run hands the driver none of them.
    struct Case {
        uint8_t readOnly;
        int columnValues;
        int cachedRows;
    } cases[] = {{0, 6, 3}, {1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.readOnly));
        // The driver's counters add up over runs, so both restart for each row.
        m_driver.m_set_column_value_calls = 0;
        m_driver.m_cache_row_calls = 0;
        m_view->m_read_only_request = c.readOnly;
        // A copy is marked as editable; the shared constant stays as it is for the other tests.
        CFakeResult editable = kThreeRows;
        editable.editable = true;
        m_driver.Queue(editable);
        Execute("select * from t");
        EXPECT_EQ(m_driver.m_set_column_value_calls, c.columnValues);
        EXPECT_EQ(m_driver.m_cache_row_calls, c.cachedRows);
        EXPECT_EQ(m_grid->IsEditable(), !c.readOnly);
        // The request holds for one run and is taken back by it.
        EXPECT_EQ(m_view->m_read_only_request.load(), 0);
    }
}

TEST_F(RunEngineTest, ShowOnSelectShowsTheGridOnlyForAResult)
{
    // With the setting on, an update still leaves the log in front, because there are no rows to
    // look at.
    theApp.m_settings.m_db_show_onsel = 1;
    m_driver.Queue(CFakeResult::Dml(2));
    Execute("update t set a = 1");
    EXPECT_TRUE(m_bar->IsLogShown());
    m_driver.Queue(kThreeRows);
    Execute("select * from t");
    EXPECT_FALSE(m_bar->IsLogShown());
    EXPECT_EQ(m_frame->m_grid_shown.load(), 1);
}

TEST_F(RunEngineTest, CancelMidFetchLeavesNoResultToShow)
{
    theApp.m_settings.m_db_show_onsel = 1;
    std::vector<CFakeResult::Row> rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back({std::to_string(i)});
    m_driver.Queue(CFakeResult::Rows({"N"}, rows));
    // The hook is called as the driver hands over rows, so the flag goes up at a fixed row and the
    // test does not depend on timing.
    m_driver.m_on_row = [this](int row) {
        if (row == 1500) m_frame->m_cancel_requested = 1;
    };
    Execute("select n from big");
    m_driver.m_on_row = nullptr;
    // The statement itself had finished, hence the answer time; the cancel comes in the fetch, so
    // neither an output time nor a row count follows.
    EXPECT_EQ(Log(), "SQL>\nselect n from big\n\nSQLを実行中です...\n\nSQL応答時間 : T秒\n\nSQLの実行がキャンセルされました。\n\n");
    EXPECT_EQ(m_frame->m_has_result.load(), 0);
    EXPECT_TRUE(m_bar->IsLogShown());
    // Drawing has to be allowed again on this way out too, or the grid would stay frozen.
    EXPECT_TRUE(m_grid->IsRedrawAllowed());
    // At most the 1500 rows up to the flag and the names row.
    EXPECT_LE(m_grid->GetRowCount(), 1501);
}

TEST_F(RunEngineTest, CancelFromTheUiEndsAWaitingStatement)
{
    CFakeResult slow = kThreeRows;
    // A minute is far longer than the test should take: it ends early if CancelQuery really breaks
    // off the waiting statement.
    slow.execute_delay_ms = 60000;
    m_driver.Queue(slow);
    m_driver.SetSQL("select pg_sleep(60)");
    m_view->m_run_kind = RUNKIND_EXECUTE;
    bool cancelled = false;
    RunOnWorker(RunThread, [&] {
        // Waits until the driver has been given the statement, since an earlier cancel would end
        // the run on another path. The local flag keeps the cancel to a single one although this
        // is called on every round.
        if (!cancelled && !m_driver.Statements().empty()) {
            cancelled = true;
            m_frame->m_cancel_requested = 1;
            m_driver.CancelQuery();
        }
    });
    // No answer time appears, unlike after a cancel during the fetch, because the statement never
    // finished.
    EXPECT_EQ(Log(), "SQL>\nselect pg_sleep(60)\n\nSQLを実行中です...\n\nSQLの実行がキャンセルされました。\n\n");
    EXPECT_EQ(m_frame->m_has_result.load(), 0);
}

TEST_F(RunEngineTest, FetchErrorIsReportedAndLeavesNoResult)
{
    CFakeResult failing = kThreeRows;
    // The statement succeeds and the fetch breaks off later, so the log shows the answer time
    // first and then the fetch error with this text.
    failing.fail_fetch_at = 3;
    failing.error = "connection lost";
    m_driver.Queue(failing);
    Execute("select * from t");
    EXPECT_EQ(Log(), "SQL>\nselect * from t\n\nSQLを実行中です...\n\nSQL応答時間 : T秒\n\n"
                     "データをフェッチ中に以下のエラーが発生しました。\nconnection lost\n");
    // The rows fetched before the error do not count as a result.
    EXPECT_EQ(m_frame->m_has_result.load(), 0);
    EXPECT_TRUE(m_grid->IsRedrawAllowed());
}

TEST_F(RunEngineTest, LargeResultArrivesWhole)
{
    std::vector<CFakeResult::Row> rows;
    // 75000 rows are more than 16 bits can number (65535), so the last row checks both its text
    // and its stored number.
    for (int i = 1; i <= 75000; ++i)
        rows.push_back({std::to_string(i)});
    m_driver.Queue(CFakeResult::Rows({"N"}, rows));
    Execute("select n from big");
    ASSERT_EQ(m_grid->GetRowCount(), 75001);
    EXPECT_EQ(m_grid->GetCellText(75000, 1), "75000");
    EXPECT_EQ(m_grid->GetCellData(75000, 0), 75000);
    EXPECT_NE(Log().find("75000行が選択されました。"), std::string::npos);
}

TEST_F(RunEngineTest, ResultOfManyBlocksArrivesWholeAndGoesWithTheNextRun)
{
    // Rows of many sizes fill several blocks; one value is larger than a block.
    const long blocksBefore = CGridRowBlock::Live();
    // Every thousandth row below is NULL in the second column. 23456 is not one of them, so the
    // huge value really is stored.
    const int count = 40000, hugeRow = 23456;
    const std::string huge(CGridRowBlock::kBytes + 1, 'h');
    // Texts of 0 to 130 bytes whose letter changes with the row. The check recomputes them from
    // the row number, so a value that slipped into a neighbouring row is noticed.
    auto text = [&](int r) { return r == hugeRow ? huge : std::string(size_t(r % 131), char('a' + r % 26)); };
    std::vector<CFakeResult::Row> rows;
    for (int r = 1; r <= count; ++r)
        rows.push_back({std::to_string(r), r % 1000 == 0 ? std::nullopt : std::optional<std::string>(text(r))});
    m_view->m_new_record_request = 1;
    m_driver.Queue(CFakeResult::Rows({"N", "T"}, rows));
    Execute("select n, t from big");
    // The names row and the new-record row come on top of the data.
    ASSERT_EQ(m_grid->GetRowCount(), count + 2);
    // Proves that the rows did spread over several blocks; with fewer the checks below would say
    // little.
    EXPECT_GT(CGridRowBlock::Live(), blocksBefore + 1);
    for (int r = 1; r <= count; ++r) {
        ASSERT_EQ(m_grid->GetCellData(r, 0), r);
        ASSERT_EQ(m_grid->GetCellText(r, 1), std::to_string(r));
        ASSERT_EQ(m_grid->GetCellText(r, 2), r % 1000 == 0 ? std::string() : text(r)) << r;
    }
    EXPECT_EQ(m_grid->GetCellData(count + 1, 0), CConsoleBar::kNewRecordRowData);
    // An edit after the fetch, and the next run empties the grid of every block.
    m_grid->SetCellText(7, 2, "edited after the fetch, longer than it was");
    EXPECT_EQ(m_grid->GetCellText(7, 2), "edited after the fetch, longer than it was");
    // The longer text in row 7 must not have run into the row stored next to it.
    EXPECT_EQ(m_grid->GetCellText(8, 2), text(8));
    m_driver.Queue(kThreeRows);
    Execute("select 1");
    ASSERT_EQ(m_grid->GetRowCount(), 4);
    // The live count returning almost to its start shows that the first result's blocks were
    // freed, including the one holding the edited row.
    EXPECT_EQ(CGridRowBlock::Live(), blocksBefore + 1);  // the three rows' block
}

// 7 pixels a byte, so widths do not depend on the fonts installed; counts the
// texts it measures, and those measured while `grid` had fewer than `rows` rows.
class CBytesMeasurer : public CGridTextMeasurer {
public:
    // The font is ignored and the length counted in bytes, so a double-byte character is as wide
    // as two letters.
    QSize TextExtent(const QFont&, std::string_view text) const override
    {
        ++calls;
        // Counts as early while the grid is still short of its final rows; without a grid set
        // nothing is compared.
        if (grid && grid->GetRowCount() < rows)
            ++early;
        return QSize(int(text.size()) * 7, 12);
    }
    const CGridCtrl* grid = nullptr;
    int rows = 0;
    // Mutable because the measuring method is const and still has to count.
    mutable long calls = 0, early = 0;
};

TEST_F(RunEngineTest, ColumnWidthsAfterAFetchAreThoseOfAFullMeasure)
{
    // The grid takes over the measurer. The raw pointer serves to read the counters and is not
    // used once another measurer is set at the end.
    auto owned = std::make_unique<CBytesMeasurer>();
    CBytesMeasurer* measurer = owned.get();
    m_grid->SetTextMeasurer(std::move(owned));
    // Kept so that the grid of the shared frame gets its own limit back.
    const int cap = m_grid->GetAutoSizeMaxWidth();
    m_grid->SetAutoSizeMaxWidth(300);
    // Over several blocks: "HEADING" is wider than its values, "LAST" has its widest
    // value in the last row, "CAPPED" one past the cap in the middle, "NULLS" only
    // NULLs and empty texts, "KANJI" non-ASCII texts.
    const int count = 40000;
    // Builds rows whose widest "CAPPED" text has `widest` bytes in row `widestAt`; the others
    // there have at most 16. "LAST" reaches 25 in the final row against 19 before it, and "KANJI"
    // has at most 4 * 2 = 8 bytes.
    auto result = [](int count, int widestAt, size_t widest) {
        std::vector<CFakeResult::Row> rows;
        for (int r = 1; r <= count; ++r) {
            const size_t n = r == widestAt ? widest : size_t(r % 17);
            rows.push_back({std::to_string(r % 100), std::string(r == count ? 25 : r % 20, 'l'), std::string(n, 'c'),
                            r % 2 ? std::nullopt : std::optional<std::string>(""), std::string(size_t(r % 5) * 2, '\x88')});
        }
        return CFakeResult::Rows({"A_WIDE_HEADING_NAME", "LAST", "CAPPED", "NULLS", "KANJI"}, rows);
    };
    auto widths = [this] {
        std::vector<int> w;
        for (int c = 0; c < m_grid->GetColumnCount(); ++c)
            w.push_back(m_grid->GetColumnWidth(c));
        return w;
    };
    // The yardstick: measures the finished grid in one go and returns the widths that gives.
    auto fullMeasure = [&] {
        m_grid->AutoSizeColumns();
        return widths();
    };

    const long blocksBefore = CGridRowBlock::Live();
    m_driver.Queue(result(count, count / 2, 60));
    measurer->calls = 0;
    measurer->grid = m_grid;
    // The names row and all data rows: from this count on the grid is complete and a measurement
    // no longer counts as early.
    measurer->rows = count + 1;
    Execute("select * from varied");
    measurer->grid = nullptr;
    ASSERT_EQ(m_grid->GetRowCount(), count + 1);
    // Each cell is measured at most once, most of them while the rows still come.
    EXPECT_LE(measurer->calls, long(count + 1) * 6);
    // More than half of the measuring has to fall into the fetch itself and not into a pass after
    // it.
    EXPECT_GT(measurer->early, measurer->calls / 2);
    EXPECT_GT(CGridRowBlock::Live(), blocksBefore + 1);
    // Read before fullMeasure is called, because that call sets the column widths anew.
    const std::vector<int> fetched = widths();
    EXPECT_EQ(fetched, fullMeasure());
    const int pad = 4 * m_grid->GetMargin();
    // Seven pixels a byte plus the padding: the heading "A_WIDE_HEADING_NAME" has 19 bytes, the
    // last row of "LAST" 25, "NULLS" is as wide as its 5-byte heading and "KANJI" as its 8-byte
    // values. 60 * 7 = 420 is cut to the limit of 300, and the row-number column is padding alone.
    EXPECT_EQ(fetched, (std::vector<int>{pad, 19 * 7 + pad, 25 * 7 + pad, 300, 5 * 7 + pad, 8 * 7 + pad}));

    // A cancelled fetch sizes nothing; the next fetch is measured afresh.
    m_driver.Queue(result(count, 3, 80));
    m_driver.m_on_row = [this](int row) {
        if (row == count / 2) m_frame->m_cancel_requested = 1;
    };
    Execute("select * from varied");
    m_driver.m_on_row = nullptr;
    EXPECT_EQ(m_frame->m_has_result.load(), 0);
    // The columns keep the widths of the result before, although new rows had been coming in.
    EXPECT_EQ(widths(), fetched);
    // Now 16 bytes are the widest "CAPPED" text, 16 * 7 = 112 plus padding. Had the 80 bytes of
    // the cancelled fetch been remembered, the column would still stand at 300.
    m_driver.Queue(result(100, 7, 3));
    Execute("select * from varied");
    EXPECT_EQ(widths(), fullMeasure());
    EXPECT_LT(widths()[3], 300);

    m_grid->SetAutoSizeMaxWidth(cap);
    m_grid->SetTextMeasurer(nullptr);
}

TEST_F(RunEngineTest, TheViewsStartersRunTheEngine)
{
    // The whole path: the view's text, its gate and worker, the engine, the wait.
    m_driver.Queue(kThreeRows);
    // The statement comes from the view's text here, with no SetSQL by the test.
    m_view->SetAllText("select * from t");
    m_view->StartRun(RUNKIND_EXECUTE);
    platform::WaitWithEvents([this] { return m_frame->m_executing.load() == 0; });
    // The run has ended, but console text may still be queued; it has to be in the log before the
    // comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(Log(), "SQL>\nselect * from t\n\nSQLを実行中です...\n\nSQL応答時間 : T秒\n\n取得データ出力時間 : T秒\n\n"
                     "3行が選択されました。\n\n");
    EXPECT_EQ(m_frame->m_has_result.load(), 1);

    m_bar->ClearLog();
    m_driver.Queue(CFakeResult::Dml(1));
    // The closing semicolon separates statements and is not echoed in the log.
    m_view->StartBatch("update t set a = 1;");
    platform::WaitWithEvents([this] { return m_frame->m_executing.load() == 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(Log(), "SQLの一括実行を開始しました。\n\nSQL>\nupdate t set a = 1\n\nSQLを実行中です...\n\n"
                     "SQL応答時間 : T秒\n\n1行が処理されました。\n\nSQLの一括実行が完了しました。\n\n");
    EXPECT_EQ(m_frame->m_has_result.load(), 0);
}

// ---- batches ----

TEST_F(RunEngineTest, BatchCutsAtSemicolonsOutsideSingleQuotes)
{
    // Blanks and line ends before a statement are dropped, those after it are kept. Quotes and
    // semicolons in a "--" comment are passed over, so the apostrophe in "don't" opens no literal.
    // A piece made of blanks or comments alone gives the driver nothing to run.
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> statements;
    } cases[] = {
        {"quoted semicolon and a lone one", "select 1 from a;\r\nselect 'x;y' from b;\r\n;",
         {"select 1 from a", "select 'x;y' from b"}},
        {"last piece without semicolon", "delete from a; delete from b", {"delete from a", "delete from b"}},
        {"trailing blanks stay", "select 1  ;", {"select 1  "}},
        {"only blanks", " \t\r\n ", {}},
        {"doubled quote inside a literal", "select 'it''s;' from a;select 2", {"select 'it''s;' from a", "select 2"}},
        {"double quotes are not considered", "select \"a;b\" from t", {"select \"a", "b\" from t"}},
        {"a semicolon in a comment cuts nothing", "-- don't; two\r\nselect 3", {"-- don't; two\r\nselect 3"}},
        {"a piece of comments only runs nothing", "select 5; -- the end", {"select 5"}},
        {"kanji with a 0x5C trail byte", "select '表;' from t;select 4", {"select '表;' from t", "select 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A driver for each row, so Statements() lists what this text alone has sent.
        CFakeDriver driver;
        CUseDriver use(driver);
        Batch(c.text);
        EXPECT_EQ(driver.Statements(), c.statements);
    }
}

TEST_F(RunEngineTest, BatchGoesOnAfterAnErrorAndRemarksIt)
{
    theApp.m_settings.m_db_show_onsel = 1;
    // Script ties an answer to the statement's text, while Queue hands answers out in order.
    m_driver.Script("select 1", CFakeResult::Rows({"A"}, {{"1"}}));
    m_driver.Script("bad", CFakeResult::Error("syntax error"));
    Batch("select 1;bad");
    // The failed statement does not leave the batch without an end: the closing line is still
    // written, in a different wording that mentions the errors.
    EXPECT_EQ(Log(), "SQLの一括実行を開始しました。\n\n"
                     "SQL>\nselect 1\n\nSQLを実行中です...\n\nSQL応答時間 : T秒\n\n取得データ出力時間 : T秒\n\n1行が選択されました。\n\n"
                     "SQL>\nbad\n\nSQLを実行中です...\n\nSQL実行中に以下のエラーが発生しました。\nsyntax error\n"
                     "SQLの一括実行が完了しましたが一つ以上のSQL文の実行時にエラーが発生しています。\n\n");
    // The last statement failed: the grid keeps the result but is not brought forward.
    EXPECT_TRUE(m_bar->IsLogShown());
    EXPECT_EQ(m_grid->GetCellText(1, 1), "1");
}

TEST_F(RunEngineTest, BatchOfBlanksWritesOnlyItsFrame)
{
    theApp.m_settings.m_db_show_onsel = 1;
    Batch("  ;\r\n ; ");
    EXPECT_EQ(Log(), "SQLの一括実行を開始しました。\n\nSQLの一括実行が完了しました。\n\n");
    // Pieces of blanks between semicolons do not reach the driver.
    EXPECT_TRUE(m_driver.Statements().empty());
    EXPECT_TRUE(m_bar->IsLogShown());
}

TEST_F(RunEngineTest, BatchShowsTheLastResult)
{
    theApp.m_settings.m_db_show_onsel = 1;
    m_driver.Queue(CFakeResult::Rows({"A"}, {{"1"}}));
    m_driver.Queue(CFakeResult::Rows({"B"}, {{"2"}, {"3"}}));
    Batch("select a from t; select b from u;");
    EXPECT_FALSE(m_bar->IsLogShown());
    // The second result has replaced the first: its name stands in the heading, with two rows
    // under it.
    EXPECT_EQ(m_grid->GetCellText(0, 1), "B");
    EXPECT_EQ(m_grid->GetRowCount(), 3);
}

TEST_F(RunEngineTest, CancelStopsTheBatch)
{
    auto slowDml = [] {
        CFakeResult r = CFakeResult::Dml(1);
        r.execute_delay_ms = 300; // the cancel flag goes up while it runs
        return r;
    };
    // The same cancel at three moments. Inside the statement the driver reports it and no answer
    // time is written; after a statement that finished, its own result is still logged before the
    // cancel; before the statement the text is echoed but the driver receives nothing. In no case
    // does "update b" run, and the closing line of a complete batch is missing.
    struct Case {
        const char* name;
        CFakeResult first;
        bool flagBeforeStart;
        const char* expected;
        std::vector<std::string> statements;
    } cases[] = {
        {"cancelled inside the statement", [] { CFakeResult r; r.status = DBRES_CANCELLED; return r; }(), false,
         "SQLの一括実行を開始しました。\n\nSQL>\nupdate a\n\nSQLを実行中です...\n\nSQLの実行がキャンセルされました。\n\n",
         {"update a"}},
        {"cancelled after the statement", slowDml(), false,
         "SQLの一括実行を開始しました。\n\nSQL>\nupdate a\n\nSQLを実行中です...\n\nSQL応答時間 : T秒\n\n"
         "1行が処理されました。\n\nSQLの実行がキャンセルされました。\n\n",
         {"update a"}},
        // A cancel that came before the statement reached the driver stops it there.
        {"cancelled before the statement", CFakeResult::Dml(1), true,
         "SQLの一括実行を開始しました。\n\nSQL>\nupdate a\n\nSQLを実行中です...\n\nSQLの実行がキャンセルされました。\n\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_bar->ClearLog();
        CFakeDriver driver;
        CUseDriver use(driver);
        // Tied to the first statement alone, since the other two must not be reached.
        driver.Script("update a", c.first);
        m_view->m_batch_sql = "update a; update b; update c";
        m_view->m_run_kind = RUNKIND_EXECUTE;
        // Raised before the gate is taken, so taking the gate must leave the flag standing for the
        // last case to pass.
        m_frame->m_cancel_requested = c.flagBeforeStart ? 1 : 0;
        std::shared_ptr<CRunGate> gate = CRunGate::Take(*m_frame);
        ASSERT_TRUE(gate);
        std::thread t([this, gate = std::move(gate)]() mutable {
            BatchThread(m_view);
            gate.reset();
        });
        // Raise the flag as the UI's cancel would, while the first statement runs.
        platform::WaitWithEvents([&] {
            // The 300 ms of the slow statement give this loop time to see it and raise the flag
            // before it ends. In the last case the list stays empty and nothing is raised here.
            if (!driver.Statements().empty())
                m_frame->m_cancel_requested = 1;
            return m_frame->m_executing.load() == 0;
        });
        t.join();
        m_frame->m_cancel_requested = 0;
        QCoreApplication::processEvents();
        EXPECT_EQ(Log(), c.expected);
        EXPECT_EQ(driver.Statements(), c.statements);
        EXPECT_EQ(m_frame->m_error_pos_valid.load(), 0);
    }
}

// ---- the CREATE FUNCTION pre-step on PostgreSQL ----

class PrepareCreateFunctionTest : public RunEngineTest {
protected:
    // The base class switches both helpers off, so they are switched on after its SetUp.
    void SetUp() override
    {
        RunEngineTest::SetUp();
        m_driver.m_kind = DBKIND_POSTGRESQL;
        theApp.m_settings.m_psql_auto_drop = 1;
        theApp.m_settings.m_psql_auto_quote = 1;
        // Type look-ups are answered with 23, which is PostgreSQL's number for int4. That is why
        // the DROP statements expected below name int4 although the CREATE says integer.
        m_driver.Script("select oid from pg_type", CFakeResult::Rows({"oid"}, {{"23"}}));
    }

    void ExistingFunction(bool exists)
    {
        // A stored argument list of 23 matches the answer to the type look-up, so the function
        // counts as the same one. No row at all means that there is none.
        m_driver.Script("select proargtypes", exists ? CFakeResult::Rows({"proargtypes"}, {{"23"}})
                                                     : CFakeResult::Rows({"proargtypes"}, {}));
    }

    void NotInATransaction()
    {
        // PostgreSQL refuses SAVEPOINT outside a transaction block. The engine tries it first and
        // opens a transaction of its own when it fails; without this script the driver behaves as
        // if the user had one open.
        m_driver.Script("SAVEPOINT", CFakeResult::Error("SAVEPOINT can only be used in transaction blocks"));
    }

    // The statements the driver ran, catalogue look-ups left out.
    std::vector<std::string> Ran() const
    {
        std::vector<std::string> out;
        // rfind with position 0 can match at the very start alone, so it tests for a prefix
        // without searching the rest.
        for (const std::string& s : m_driver.Statements())
            if (s.rfind("select oid from pg_type", 0) != 0 && s.rfind("select proargtypes", 0) != 0)
                out.push_back(s);
        return out;
    }
};

// The body is quoted already, so the quoting step leaves the text alone and it can be compared as
// it stands.
const char* const kCreateQuoted = "CREATE FUNCTION add1(integer) RETURNS integer AS 'select $1 + 1' LANGUAGE sql";

TEST_F(PrepareCreateFunctionTest, ExistingFunctionIsDroppedAndReplacedInOneTransaction)
{
    ExistingFunction(true);
    NotInATransaction();
    Execute(kCreateQuoted);
    // The savepoint fails, so BEGIN follows. DROP and CREATE then lie in one transaction, and a
    // failure between them cannot lose the old function.
    const std::vector<std::string> expected = {"SAVEPOINT varnolt_replace_function", "BEGIN",
                                               "DROP FUNCTION \"add1\"(int4)", kCreateQuoted, "COMMIT"};
    EXPECT_EQ(Ran(), expected);
    EXPECT_EQ(Log(), std::string("AUTO DROP>\n同一関数の存在チェックを行っています...。\n"
                                 "同一関数が見つかりました。DROPを処理を行います...。\nDROP処理が完了しました。\n\n"
                                 "SQL>\n") + kCreateQuoted +
                         "\n\nSQLを実行中です...\n\nSQL応答時間 : T秒\n\n処理が正常に終了しました。\n\n");
}

TEST_F(PrepareCreateFunctionTest, FailingCreateKeepsTheOldFunction)
{
    // In a transaction of its own the engine rolls everything back. In the user's it returns to
    // its savepoint and releases it, so earlier work of the user stays and the transaction remains
    // open.
    struct Case {
        const char* name;
        bool inUserTransaction;
        std::vector<std::string> expected;
    } cases[] = {
        {"own transaction", false,
         {"SAVEPOINT varnolt_replace_function", "BEGIN", "DROP FUNCTION \"add1\"(int4)", kCreateQuoted, "ROLLBACK"}},
        {"savepoint in the user's transaction", true,
         {"SAVEPOINT varnolt_replace_function", "DROP FUNCTION \"add1\"(int4)", kCreateQuoted,
          "ROLLBACK TO SAVEPOINT varnolt_replace_function", "RELEASE SAVEPOINT varnolt_replace_function"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeDriver driver;
        driver.m_kind = DBKIND_POSTGRESQL;
        CUseDriver use(driver);
        driver.Script("select oid from pg_type", CFakeResult::Rows({"oid"}, {{"23"}}));
        driver.Script("select proargtypes", CFakeResult::Rows({"proargtypes"}, {{"23"}}));
        // Matches the opening SAVEPOINT statement alone; the ones that roll back to it or release
        // it begin with other words.
        if (!c.inUserTransaction)
            driver.Script("SAVEPOINT", CFakeResult::Error("SAVEPOINT can only be used in transaction blocks"));
        driver.Script("CREATE FUNCTION", CFakeResult::Error("syntax error at or near \"selec\""));
        m_bar->ClearLog();
        Execute(kCreateQuoted);
        // Collected by hand because Ran() reads the fixture's driver and this row has its own.
        std::vector<std::string> ran;
        for (const std::string& s : driver.Statements())
            if (s.rfind("select ", 0) != 0)
                ran.push_back(s);
        EXPECT_EQ(ran, c.expected);
        // The CREATE's own error is what the user sees, not the rollback's.
        EXPECT_NE(Log().find("SQL実行中に以下のエラーが発生しました。\nsyntax error at or near \"selec\"\n"),
                  std::string::npos);
    }
}

TEST_F(PrepareCreateFunctionTest, NoExistingFunctionRunsTheStatementAlone)
{
    ExistingFunction(false);
    Execute(kCreateQuoted);
    // With nothing to drop there is no need for a savepoint or a transaction around the CREATE.
    EXPECT_EQ(Ran(), std::vector<std::string>{kCreateQuoted});
    EXPECT_EQ(Log().rfind("AUTO DROP>\n同一関数の存在チェックを行っています...。\n同一関数は見つかりませんでした。\n\nSQL>\n", 0),
              0u);
}

TEST_F(PrepareCreateFunctionTest, FailingCheckOrDropStopsTheRun)
{
    struct Case {
        const char* name;
        const char* failingPrefix;
        const char* expectedLog;
    } cases[] = {
        {"existence check", "select proargtypes",
         "AUTO DROP>\n同一関数の存在チェックを行っています...。\n同一関数の存在チェック時にDBエラーが発生しました。\n\n"
         "DBエラー詳細>\nSQL:\tselect proargtypes from pg_proc where upper(proname)='ADD1' and pronargs=1\n"
         "permission denied\n\n"},
        {"drop", "DROP FUNCTION",
         "AUTO DROP>\n同一関数の存在チェックを行っています...。\n同一関数が見つかりました。DROPを処理を行います...。\n"
         "同一関数のDROP処理時にDBエラーが発生しました。\n\nDBエラー詳細>\nSQL:\tDROP FUNCTION \"add1\"(int4)\n"
         "permission denied\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeDriver driver;
        driver.m_kind = DBKIND_POSTGRESQL;
        CUseDriver use(driver);
        // Scripted before the general answers. In the first row two scripts fit the look-up, and
        // the expected log shows that the earlier one is used.
        driver.Script(c.failingPrefix, CFakeResult::Error("permission denied"));
        driver.Script("select oid from pg_type", CFakeResult::Rows({"oid"}, {{"23"}}));
        driver.Script("select proargtypes", CFakeResult::Rows({"proargtypes"}, {{"23"}}));
        driver.Script("SAVEPOINT", CFakeResult::Error("SAVEPOINT can only be used in transaction blocks"));
        m_bar->ClearLog();
        Execute(kCreateQuoted);
        EXPECT_EQ(Log(), c.expectedLog);
        // The user's CREATE must not be sent once the check or the DROP has failed.
        for (const std::string& s : driver.Statements())
            EXPECT_NE(s, kCreateQuoted);
        const std::vector<std::string> all = driver.Statements();
        // A run that got as far as opening its own transaction has to close it again, and as its
        // last statement.
        if (std::find(all.begin(), all.end(), "BEGIN") != all.end()) {
            EXPECT_EQ(all.back(), "ROLLBACK");
        }
    }
}

TEST_F(PrepareCreateFunctionTest, UnparsableStatementStillRuns)
{
    const char* sql = "CREATE FUNCTION broken( RETURNS";
    Execute(sql);
    // The text reaches the driver unchanged, with no DROP and no quoting tried on it.
    EXPECT_EQ(Ran(), std::vector<std::string>{sql});
    EXPECT_EQ(Log().rfind("AUTO DROP&ESCAP>\nCREATE FUNCTION文を解析出来ませんでした。\n"
                          "関数の自動DROPや自動エスケープ機能は利用できません。\nSQLの実行を続けます...。\n\nSQL>\n", 0),
              0u);
}

TEST_F(PrepareCreateFunctionTest, UnquotedBodyIsQuotedBeforeTheRun)
{
    // With the DROP helper off, the log begins with the heading for quoting alone.
    theApp.m_settings.m_psql_auto_drop = 0;
    Execute("CREATE FUNCTION one() RETURNS integer AS select 1; LANGUAGE sql");
    const std::vector<std::string> ran = Ran();
    ASSERT_EQ(ran.size(), 1u);
    // The semicolon inside the body comes along into the literal, so the statement is not cut
    // there.
    EXPECT_NE(ran[0].find("AS 'select 1;"), std::string::npos) << ran[0];
    // The echo after "SQL>" shows the statement as rewritten, the same text that the driver ran.
    EXPECT_EQ(Log().rfind("AUTO ESCAPE>\n文字列のエスケープを行いました。\n\nSQL>\n" + ran[0], 0), 0u);
}

TEST_F(PrepareCreateFunctionTest, OnlyForAnExecuteOnPostgreSql)
{
    // Each row breaks one condition: another database, another kind of run, or neither setting
    // switched on.
    struct Case {
        const char* name;
        int dbKind;
        int runKind;
        uint8_t drop;
        uint8_t quote;
    } cases[] = {
        {"other database", DBKIND_ORACLE, RUNKIND_EXECUTE, 1, 1},
        {"explain", DBKIND_POSTGRESQL, RUNKIND_EXPLAIN, 1, 1},
        {"both settings off", DBKIND_POSTGRESQL, RUNKIND_EXECUTE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeDriver driver;
        driver.m_kind = c.dbKind;
        CUseDriver use(driver);
        theApp.m_settings.m_psql_auto_drop = c.drop;
        theApp.m_settings.m_psql_auto_quote = c.quote;
        m_bar->ClearLog();
        Execute(kCreateQuoted, c.runKind);
        EXPECT_EQ(Log().find("AUTO"), std::string::npos);
        // Not even a catalogue look-up may be sent, since the names of the PostgreSQL catalogues
        // begin with "pg_".
        for (const std::string& s : driver.Statements())
            EXPECT_EQ(s.find("pg_"), std::string::npos) << s;
    }
}

// ---- console output ----

TEST_F(RunEngineTest, AppendGoesToTheEndWhateverTheUserSelected)
{
    AppendConsoleText("first line\r\nsecond line\r\n");
    // A selection near the start: appending at the cursor would replace or split the first line.
    m_bar->m_log->SetSelection(2, 5);
    // Appends from another thread are queued for the UI thread. All come from one thread, so their
    // order is fixed.
    std::thread worker([] {
        for (int i = 0; i < 50; ++i)
            AppendConsoleText("x" + std::to_string(i) + "\r\n");
    });
    // No events run during this join, so it would hang if an append waited for the UI thread.
    // Waiting for the queue comes after it, because the queue could be empty for a moment while
    // texts are still to come.
    worker.join();
    platform::WaitWithEvents([this] { return !m_bar->m_log->HasQueued(); }, 5000);
    std::string expected = "first line\nsecond line\n";
    for (int i = 0; i < 50; ++i)
        expected += "x" + std::to_string(i) + "\n";
    EXPECT_EQ(m_bar->m_log->GetText(), expected);
    // The selection is where the user left it, although 50 texts have arrived behind it.
    EXPECT_EQ(m_bar->m_log->SelectionStart(), 2);
    EXPECT_EQ(m_bar->m_log->SelectionEnd(), 5);
}

} // namespace

// ---- the pre-step against a real PostgreSQL server ----

namespace {

// The same engine and helpers against a live server. The real driver takes the fake one's place,
// so what PostgreSQL itself accepts, rolls back and reports is tested here.
class PrepareCreateFunctionOnServerTest : public RunEngineTest {
protected:
    void SetUp() override
    {
        RunEngineTest::SetUp();
        // Without a configured server the test stops here, before a connection is tried.
        ASSERT_TRUE(ReadServer(m_server));
        m_pg.LoadClientLibrary();
        m_pg.SetDatabaseName(m_server[Database()].c_str());
        m_pg.SetPort(m_server["port"].c_str());
        ASSERT_TRUE(m_pg.Connect(m_server["user"].c_str(), m_server["password"].c_str(), m_server["host"].c_str()));
        // The driver's own conversion is for the EUC database; the UTF-8 one is used without it.
        m_pg.SetEucConversion(Database() == std::string("db_euc"));
        theApp.m_current_driver = &m_pg;
        theApp.m_settings.m_psql_auto_drop = 1;
        theApp.m_settings.m_psql_auto_quote = 1;
    }
    void TearDown() override
    {
        // Back to the fake driver before the connection closes, so the frame does not ask a
        // disconnected one. The base class then restores the original.
        theApp.m_current_driver = &m_driver;
        m_pg.Disconnect();
        RunEngineTest::TearDown();
    }

    // Virtual so that a derived fixture runs the same SetUp on another database. It is called from
    // SetUp and not from a constructor, where an override would not yet apply.
    virtual const char* Database() const { return "db_utf8"; }

    // What the replace test makes, dropped by that test alone (its siblings run at
    // the same time on the same database).
    void DropLeftovers()
    {
        // Sent through the driver directly, so the engine writes nothing about it into the console
        // log.
        for (const char* sql : {"DROP FUNCTION IF EXISTS varnolt_f(integer)", "DROP TABLE IF EXISTS varnolt_t"}) {
            m_pg.SetSQL(sql);
            m_pg.Execute();
        }
    }

    // The value that `select` gives in the grid's first cell.
    std::string Value(const std::string& select)
    {
        Execute(select);
        // More than one row means that there is data under the names row. The replacement text
        // keeps an empty value apart from no row at all.
        return m_grid->GetRowCount() > 1 ? m_grid->GetCellText(1, 1) : std::string("(no row)");
    }

    PgServer m_server;
    CPostgreSQLDriver m_pg;
};

TEST_F(PrepareCreateFunctionOnServerTest, ReplacesAnExistingFunctionAndKeepsItWhenTheNewOneFails)
{
    // The three versions differ in what a call with 1 gives: 2 for the first and 3 for the second.
    // The third has a misspelt body, which PostgreSQL rejects at the CREATE because it checks the
    // bodies of SQL functions by default.
    const char* v1 = "CREATE FUNCTION varnolt_f(integer) RETURNS integer AS 'select $1 + 1' LANGUAGE sql";
    const char* v2 = "CREATE FUNCTION varnolt_f(integer) RETURNS integer AS 'select $1 + 2' LANGUAGE sql";
    const char* broken = "CREATE FUNCTION varnolt_f(integer) RETURNS integer AS 'selec $1' LANGUAGE sql";
    DropLeftovers(); // of an earlier run: a repeated run starts as the first did

    Execute(v1);
    EXPECT_NE(Log().find("同一関数は見つかりませんでした。"), std::string::npos) << Log();
    EXPECT_EQ(Value("select varnolt_f(1)"), "2");

    m_bar->ClearLog();
    Execute(v2);
    EXPECT_NE(Log().find("同一関数が見つかりました。DROPを処理を行います...。\nDROP処理が完了しました。"), std::string::npos)
        << Log();
    EXPECT_NE(Log().find("処理が正常に終了しました。"), std::string::npos) << Log();
    // 1 + 2 = 3: the new body is in use.
    EXPECT_EQ(Value("select varnolt_f(1)"), "3");

    // A CREATE that fails after the DROP: the old function is still there.
    m_bar->ClearLog();
    Execute(broken);
    EXPECT_NE(Log().find("DROP処理が完了しました。"), std::string::npos) << Log();
    EXPECT_NE(Log().find("SQL実行中に以下のエラーが発生しました。"), std::string::npos) << Log();
    // Still 3, so the rollback has undone the DROP along with the failed CREATE.
    EXPECT_EQ(Value("select varnolt_f(1)"), "3");

    // The same inside the user's own transaction, which stays usable and open.
    Execute("", RUNKIND_BEGIN);
    // Work of the user's own in the open transaction, created before the failure so that its
    // survival can be checked.
    Execute("create table varnolt_t (a int)");
    Execute(broken);
    EXPECT_EQ(Value("select varnolt_f(1)"), "3");
    // An error in PostgreSQL blocks the transaction until it is rolled back. That this select
    // answers shows the return to the savepoint, and that the table exists shows that the user's
    // work was kept.
    EXPECT_EQ(Value("select count(*) from varnolt_t"), "0");
    Execute("", RUNKIND_ROLLBACK);
    m_bar->ClearLog();
    // The table is gone after the user's rollback, so the transaction had stayed open and the
    // engine had not committed it.
    Execute("select count(*) from varnolt_t");
    EXPECT_NE(Log().find("SQL実行中に以下のエラーが発生しました。"), std::string::npos) << "rolled back: " << Log();
    DropLeftovers();
}

TEST_F(PrepareCreateFunctionOnServerTest, UnparsableStatementGoesToTheServer)
{
    Execute("CREATE FUNCTION varnolt_g( RETURNS");
    EXPECT_EQ(Log().rfind("AUTO DROP&ESCAP>\nCREATE FUNCTION文を解析出来ませんでした。\n", 0), 0u) << Log();
    // The error comes from the server, which received the statement although the engine could not
    // parse it.
    EXPECT_NE(Log().find("SQL実行中に以下のエラーが発生しました。"), std::string::npos) << Log();
}

// An EUC-JP database with the driver's own conversion: a lead byte before a quote
// reaches the server as a geta mark and the quote, so the quote ends the literal.
class EucOnServerTest : public PrepareCreateFunctionOnServerTest {
protected:
    const char* Database() const override { return "db_euc"; }
};

TEST_F(EucOnServerTest, ABatchIsCutWhereTheServerCutsIt)
{
    // Records the statements as the driver sends them; it has to be detached before it goes out of
    // scope, as the driver lives longer.
    CRecordingTrace trace;
    m_pg.SetTraceWindow(&trace);
    m_pg.SetTraceEnabled(true);
    Execute("create temp table canary (v int)");
    // If the lead byte swallowed the quote after it, the literal would end before the x, and the
    // quote after the x would open one reaching to "select '". Both semicolons would then lie
    // inside it and nothing would be cut.
    Batch("select '\x81', 'x'; insert into canary values (2); select 'y'");
    m_pg.SetTraceWindow(nullptr);
    // Each statement went to the server on its own.
    EXPECT_NE(trace.Text().find("\ninsert into canary values (2)\r\n"), std::string::npos) << trace.Text();
    EXPECT_NE(trace.Text().find("select 'y'\r\n"), std::string::npos) << trace.Text();
    // One row shows that the insert ran, and ran once.
    EXPECT_EQ(Value("select count(*) from canary"), "1");
}

TEST_F(EucOnServerTest, TheFunctionLookupOfANameWithALeadByteBeforeAQuoteCannotInject)
{
    // Were the quote after the lead byte taken into a character, the lookup would
    // read "... ='VARNOLT_Q〓' OR TRUE --" and find some other function.
    Execute("CREATE FUNCTION \"varnolt_q\x81' or true --\"(integer) RETURNS integer AS 'select 7' LANGUAGE sql");
    EXPECT_NE(Log().find("同一関数は見つかりませんでした。"), std::string::npos) << Log();
    // The function was created under its odd name, which the prefix finds.
    EXPECT_EQ(Value("select count(*) from pg_proc where proname like 'varnolt_q%'"), "1");
    // Removed at once, so a repeated run again finds no function of that name.
    Execute("DROP FUNCTION \"varnolt_q\x81' or true --\"(integer)");
}

} // namespace

// ---- script files ----

TEST_F(RunEngineTest, ScriptFileRunsCutRightAndAFileWithANulIsRefused)
{
    std::vector<std::string> boxes;
    // Replaces the hook of SetUp to keep the texts; it still answers Ok so that no box waits.
    platform::SetMessageBoxHook([&boxes](platform::BoxKind, const std::string& text, const std::string&) {
        boxes.push_back(text);
        return platform::BoxAnswer::Ok;
    });
    const std::string dir = ::testing::TempDir();
    // The name contains a character whose second byte is 0x5C, which must not be treated as a path
    // separator or an escape.
    const std::string good = dir + "/script_表.sql", bad = dir + "/utf16.sql";
    ASSERT_TRUE(platform::WriteFileAtomic(good, "insert into t values('表;ソ');\r\nselect 'ソ' from t;\r\n"));
    // The length is given because a string built from the literal alone would end at the first NUL
    // and the file would hold one letter.
    ASSERT_TRUE(platform::WriteFileAtomic(bad, std::string("s\0e\0l\0", 6)));

    EXPECT_FALSE(m_view->RunScriptFile(bad));
    EXPECT_FALSE(m_view->RunScriptFile(dir + "/no such script.sql"));
    ASSERT_EQ(boxes.size(), 2u);
    for (const std::string& box : boxes)
        EXPECT_NE(box.find("ﾌｧｲﾙをOPEN中にエラーが発生しました。"), std::string::npos) << box;
    // The NUL refusal carries no stale system error; the missing file carries its own.
    EXPECT_EQ(boxes[0].find("No such file"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("=2"), std::string::npos) << boxes[1];
    EXPECT_EQ(m_frame->m_executing.load(), 0);
    // A file that could not be used must not start a run, not even with part of its text.
    EXPECT_TRUE(m_driver.Statements().empty());

    // True means that the run has been started and not that it is over, so the wait has to follow
    // before the statements are compared.
    EXPECT_TRUE(m_view->RunScriptFile(good));
    platform::WaitWithEvents([this] { return m_frame->m_executing.load() == 0; });
    EXPECT_EQ(m_driver.Statements(), (std::vector<std::string>{"insert into t values('表;ソ')", "select 'ソ' from t"}));
}

// ---- applying grid edits ----

namespace {

// Gives the engine's function the signature that RunOnWorker expects; the view is not needed.
void ApplyOnWorker(CQelView*) { ApplyGridEditsThread(); }

} // namespace

// Applies marked grid rows. The text of column 0 is the marker: "+" added, "*" changed, "-"
// deleted, ">" the new-record row, empty for nothing to do. Its data is the row number of a
// fetched row, while the tables use -2 for added rows and -1 for the new-record row.
class ApplyEditsTest : public RunEngineTest {
protected:
    // Data rows under the names row: marker and column-0 data each, values "vN".
    void FillGrid(const std::vector<std::pair<std::string, std::intptr_t>>& rows)
    {
        // Down to no rows first, so that no cell, marker or data of the case before is left when
        // the grid is built up again.
        m_grid->SetRowCount(0);
        m_grid->SetColumnCount(3);
        m_grid->SetRowCount(1);
        m_grid->SetFixedRowCount(1);
        m_grid->SetFixedColumnCount(1);
        for (size_t i = 0; i < rows.size(); ++i) {
            const int r = m_grid->InsertRow(rows[i].first);
            m_grid->SetCellData(r, 0, rows[i].second);
            m_grid->SetCellText(r, 1, "v" + std::to_string(i + 1));
        }
    }
    std::vector<std::string> Markers() const
    {
        std::vector<std::string> out;
        // Starts at 1 because row 0 holds the names.
        for (int r = 1; r < m_grid->GetRowCount(); ++r)
            out.push_back(m_grid->GetCellText(r, 0));
        return out;
    }
    void Apply()
    {
        // As the command does before it starts the worker. Editing has to be back on after the
        // run, which the tests check.
        m_grid->SetEditable(false);
        RunOnWorker(ApplyOnWorker);
    }
};

TEST_F(ApplyEditsTest, WritesMarkedRowsInOrderTable)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::intptr_t>> rows;
        bool hasKey;
        std::vector<std::string> statements;
        std::vector<std::string> markers;  // afterwards
        const char* logPart;
        // Both have the usual value as default, so just the cases about the key check spell them
        // out.
        int checkStatus = DBRES_OK;
        bool keyColumns = true;
    };
    // The key is checked before anything is written: with a changed row and no key, the added row
    // beside it is not inserted either and both keep their marks. Statements follow the grid's
    // order and name the number stored with the row, so "UPDATE ROW 2" and "DELETE ROW 3" stay
    // right although row 1 has been deleted. Written rows lose their mark and deleted ones leave
    // the grid.
    const Case cases[] = {
        {"added rows need no key", {{"+", -2}, {"", 2}, {"+", -2}}, false, {"INSERT ROW", "INSERT ROW"}, {"", "", ""},
         "データの更新が完了しました。"},
        {"a changed row without a key is refused", {{"*", 1}, {"+", -2}}, false, {}, {"*", "+"},
         "プライマリキーが存在しない為"},
        {"deleted rows leave the grid", {{"-", 1}, {"*", 2}, {"-", 3}}, true, {"DELETE ROW 1", "UPDATE ROW 2", "DELETE ROW 3"},
         {""}, "データの更新が完了しました。"},
        {"the new-record row is never written", {{"*", 1}, {">", -1}}, true, {"UPDATE ROW 1"}, {"", ">"},
         "データの更新が完了しました。"},
        {"a failed key check writes nothing", {{"-", 1}}, true, {}, {"-"},
         "判定中に以下のエラーが発生しました。\n\nprimary key check failed\n", DBRES_ERROR},
        {"key columns not selected", {{"*", 1}}, true, {}, {"*"}, "プライマリキーのデータがSELECTされていない為", DBRES_OK,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeDriver driver;
        CUseDriver use(driver);
        driver.m_has_primary_key = c.hasKey;
        driver.m_check_primary_key_status = c.checkStatus;
        driver.m_has_key_columns = c.keyColumns;
        m_bar->ClearLog();
        FillGrid(c.rows);
        Apply();
        EXPECT_EQ(driver.Statements(), c.statements);
        EXPECT_EQ(Markers(), c.markers);
        EXPECT_NE(Log().find(c.logPart), std::string::npos) << Log();
        EXPECT_TRUE(m_grid->IsEditable());
    }
}

TEST_F(ApplyEditsTest, AFailureKeepsTheRestMarkedAndASecondApplyFinishes)
{
    // The last argument limits the error to one use, so the second Apply finds row 3 working.
    m_driver.Script("UPDATE ROW 3", CFakeResult::Error("row 3 is gone"), 1);
    FillGrid({{"*", 1}, {"*", 2}, {"*", 3}, {"*", 4}, {"*", 5}});
    Apply();
    // The run stops at the failing row; 4 and 5 are not tried.
    EXPECT_EQ(m_driver.Statements(), (std::vector<std::string>{"UPDATE ROW 1", "UPDATE ROW 2", "UPDATE ROW 3"}));
    // Marks go away row by row as the writing succeeds, so what is still marked is just what
    // remains to be done.
    EXPECT_EQ(Markers(), (std::vector<std::string>{"", "", "*", "*", "*"}));
    EXPECT_NE(Log().find("5件中 3件目を処理中..."), std::string::npos) << Log();
    EXPECT_NE(Log().find("SQL実行中に以下のエラーが発生しました。\nrow 3 is gone"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("件中 4件目"), std::string::npos) << Log();

    Apply();
    // The second run began at row 3, the first one still marked, and cleared the rest.
    EXPECT_EQ(Markers(), (std::vector<std::string>{"", "", "", "", ""}));
    EXPECT_NE(Log().find("データの更新が完了しました。"), std::string::npos);
}

TEST_F(ApplyEditsTest, CancelStopsBeforeTheNextRow)
{
    m_driver.Script("UPDATE ROW 1", [] {
        CFakeResult r;
        // Long enough for the cancel below to arrive while the first row is still being written.
        r.execute_delay_ms = 5000;
        return r;
    }());
    FillGrid({{"*", 1}, {"*", 2}});
    m_grid->SetEditable(false);
    RunOnWorker(ApplyOnWorker, [this] {
        // Waits for the first statement, so the cancel meets a row in progress and not a run that
        // has yet to begin.
        if (!m_driver.Statements().empty()) {
            m_frame->m_cancel_requested = 1;
            m_driver.CancelQuery();
        }
    });
    EXPECT_EQ(m_driver.Statements(), (std::vector<std::string>{"UPDATE ROW 1"}));
    EXPECT_NE(Log().find("データの更新がキャンセルされました。"), std::string::npos) << Log();
    // The row that was cut short keeps its mark too, since it was not written.
    EXPECT_EQ(Markers(), (std::vector<std::string>{"*", "*"}));
    EXPECT_TRUE(m_grid->IsEditable());
}

TEST_F(ApplyEditsTest, TheCommandAsksFirstAndHandsTheCellsToTheDriver)
{
    // A real fetch and not FillGrid, because here the cells and the cached row must come from the
    // same result.
    CFakeResult editable = CFakeResult::Rows({"a", "b"}, {{"1", "x"}});
    editable.editable = true;
    m_driver.Script("select", editable);
    Execute("select a, b from t");
    // Marker and value are set by hand, in place of an edit in the grid.
    m_grid->SetCellText(1, 0, "*");
    m_grid->SetCellText(1, 2, "changed");
    // The fetch has already handed its values to the driver; what is compared later should come
    // from the update alone.
    m_driver.m_column_values.clear();

    // The hook captures this by reference, so changing it later changes the answer without a new
    // hook.
    platform::BoxAnswer answer = platform::BoxAnswer::Cancel;
    std::vector<std::string> questions;
    platform::SetMessageBoxHook([&](platform::BoxKind, const std::string& text, const std::string& caption) {
        questions.push_back(text + "|" + caption);
        return answer;
    });
    m_view->OnCommand(IDM_SQL_APPLY_EDITS);
    EXPECT_EQ(questions, (std::vector<std::string>{"スプレッドの編集内容をDBへ反映します。よろしいですか？|更新の確認"}));
    // Declined: no run is started, and the driver still knows just the select.
    EXPECT_EQ(m_frame->m_executing.load(), 0);
    EXPECT_EQ(m_driver.Statements(), (std::vector<std::string>{"select a, b from t"}));

    answer = platform::BoxAnswer::Ok;
    m_view->OnCommand(IDM_SQL_APPLY_EDITS);
    EXPECT_FALSE(m_grid->IsEditable());  // no edits while the rows are written
    platform::WaitWithEvents([this] { return m_frame->m_executing.load() == 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(m_driver.Statements(), (std::vector<std::string>{"select a, b from t", "UPDATE ROW 1"}));
    // The whole row is handed over, the unchanged first column included.
    EXPECT_EQ(m_driver.m_column_values, (std::vector<std::string>{"1", "changed"}));
    EXPECT_EQ(m_grid->GetCellText(1, 0), "");
    EXPECT_TRUE(m_grid->IsEditable());
    // Applying edits leaves the result in place, so the grid can be edited and applied again.
    EXPECT_EQ(m_frame->m_has_result.load(), 1);
}

TEST_F(RunEngineTest, TheRunGateIsTakenOnceAndOpensWhenItsLastHolderGoes)
{
    std::shared_ptr<CRunGate> gate = CRunGate::Take(*m_frame);
    ASSERT_TRUE(gate);
    EXPECT_EQ(m_frame->m_executing.load(), 1);
    // While the gate is held, taking it again gives an empty pointer, and starting a worker is
    // refused in the same way.
    EXPECT_FALSE(CRunGate::Take(*m_frame));
    EXPECT_FALSE(m_view->StartWorker([] {}));
    std::shared_ptr<CRunGate> copy = gate;
    // The copy still holds the gate, so it stays closed until that goes too. This is what lets a
    // gate be handed from one thread to another.
    gate.reset();
    EXPECT_EQ(m_frame->m_executing.load(), 1);
    copy.reset();
    EXPECT_EQ(m_frame->m_executing.load(), 0);

    // A job that returns early opens the gate all the same.
    bool ran = false;
    // The gate opens when the job and what it holds are gone, so a job need not do anything for
    // it.
    ASSERT_TRUE(m_view->StartWorker([&ran] { ran = true; }));
    platform::WaitWithEvents([this] { return m_frame->m_executing.load() == 0; });
    EXPECT_TRUE(ran);
}
