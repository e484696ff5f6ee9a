// The SQL window's run control: the run gate, cancel, history, the error
// position, the private messages and the enabling of the database commands.
#include "app/appsettings.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/resource.h"
#include "app/connectparams.h"
#include "app/consolebar.h"
#include "app/consolelogedit.h"
#include "controls/gridctrl.h"
#include "fakedriver.h"
#include "pgconnectparams.h"
#include "pgtestserver.h"
#include "platform/sjistext.h"
#include "platform/uicall.h"
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

// Gives each test a started application, a fake driver in place of the current one and a view of
// its own. Tests start runs through the view, let events flow until the frame's m_executing falls
// to 0, then read the outcome from the view, the frame, the settings or the fake driver. Message
// boxes are answered with Ok, so none can hold up a test.
class QelViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetMessageBoxHook([](platform::BoxKind, const std::string&, const std::string&) {
            return platform::BoxAnswer::Ok;
        });
        ASSERT_TRUE(theApp.InitInstance({}));
        // Read after InitInstance, so TearDown puts back the driver that the started application
        // had chosen.
        m_saved = theApp.m_current_driver;
        theApp.m_current_driver = &m_driver;
        m_view = new CQelView;
    }

    void TearDown() override
    {
        // Must come first: it returns only when the worker has finished, and a worker still
        // running would use the view and driver that are about to go.
        m_view->CancelRun();
        delete m_view;
        theApp.m_current_driver = m_saved;
        if (CMainFrame* frame = theApp.GetMainFrame()) {
            frame->close();
            // No event loop runs between tests, so a deletion that close() has put off is carried
            // out here by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Asks for the frame again, since the step above may already have destroyed it. Deleting a
        // null pointer does nothing.
        delete theApp.GetMainFrame();
        platform::SetMessageBoxHook({});
    }

    CMainFrame* Frame() { return theApp.GetMainFrame(); }
    void WaitIdle()
    {
        // Events are handled while waiting, so calls the worker queues for this thread can get
        // through. A timeout marks the test as failed but returns only from this helper, and the
        // test body goes on.
        ASSERT_TRUE(platform::WaitWithEvents([this] { return Frame()->m_executing.load() == 0; }, 10000));
    }

    CFakeDriver m_driver;
    CDbDriver* m_saved = nullptr;
    CQelView* m_view = nullptr;
};

} // namespace

TEST_F(QelViewTest, CancelWhileIdleReturnsAtOnce)
{
    m_view->CancelRun();
    EXPECT_EQ(Frame()->m_cancel_requested.load(), 0);
    EXPECT_EQ(Frame()->m_executing.load(), 0);
    // With no run in progress the driver must not be asked to cancel anything.
    EXPECT_EQ(m_driver.m_cancel_calls.load(), 0);
}

TEST_F(QelViewTest, OneRunAtATimeAndCancelWaitsForTheWorker)
{
    CFakeResult slow;
    // Long enough that the run can't end by itself during the test; only the cancel brings it down
    // early.
    slow.execute_delay_ms = 20000;
    m_driver.Script("SELECT pg_sleep", slow);
    m_view->SetAllText("SELECT pg_sleep(30)");
    m_view->StartRun(RUNKIND_EXECUTE);
    // Checked with no wait in between, so StartRun must take the gate before it returns, not leave
    // that to the worker.
    EXPECT_EQ(Frame()->m_executing.load(), 1);
    // A second starter finds the gate taken and starts nothing.
    EXPECT_FALSE(m_view->StartWorker([] { ADD_FAILURE() << "second worker ran"; }));
    m_view->StartRun(RUNKIND_EXECUTE);
    // Cancelling before the worker has sent its statement would test a different case, so wait
    // until the driver has recorded it.
    platform::WaitWithEvents([this] { return !m_driver.Statements().empty(); }, 5000);
    m_view->CancelRun();
    EXPECT_EQ(Frame()->m_executing.load(), 0);
    EXPECT_EQ(Frame()->m_cancel_requested.load(), 0);
    // At least one, because CancelRun may ask the driver repeatedly while it waits.
    EXPECT_GE(m_driver.m_cancel_calls.load(), 1);
    // Still one statement, which shows that the second StartRun sent nothing.
    EXPECT_EQ(m_driver.Statements().size(), 1u);
}

TEST_F(QelViewTest, ExecuteTakesSelectionOrWholeTextAndRecordsHistory)
{
    m_view->SetAllText("SELECT 1;\r\nSELECT 2;");
    // The first line is 9 bytes and its CRLF 2, so the second begins at 11 and its 9 bytes end at
    // 20.
    m_view->SetSel(11, 20); // the second line
    m_view->StartRun(RUNKIND_EXECUTE);
    WaitIdle();
    EXPECT_EQ(m_view->m_last_sql, "SELECT 2;");
    EXPECT_EQ(Frame()->m_exec_sel_start.load(), 11);
    EXPECT_EQ(theApp.m_settings.m_sql[0], "SELECT 2;");

    // An empty selection stands for the whole text, and the recorded start goes back to 0.
    m_view->SetSel(0, 0);
    m_view->StartRun(RUNKIND_EXECUTE);
    WaitIdle();
    EXPECT_EQ(m_view->m_last_sql, "SELECT 1;\r\nSELECT 2;");
    EXPECT_EQ(Frame()->m_exec_sel_start.load(), 0);

    // A re-run adds no history entry and is marked as such.
    const std::string newest = theApp.m_settings.m_sql[0];
    // History entries are taken from the driver's SQL, so a re-run that wrongly added one would
    // put SELECT 3 on top and fail the next check.
    m_driver.SetSQL("SELECT 3");
    m_view->StartRun(RUNKIND_RERUN);
    WaitIdle();
    EXPECT_EQ(theApp.m_settings.m_sql[0], newest);
    EXPECT_EQ(m_view->m_rerun, 1);
    // A re-run is stored as an ordinary execute; only m_rerun tells the two apart.
    EXPECT_EQ(m_view->m_run_kind, RUNKIND_EXECUTE);
}

TEST_F(QelViewTest, ASelectionOverLinesAfterJapaneseTextRunsWithItsByteOffset)
{
    const std::string text = "-- 表示ソフト\r\nSELECT 1,\r\n  2 -- 表\r\n;\r\nSELECT 3;";
    // The first line has 10 characters with its CRLF but more bytes, since the Japanese ones take
    // several each. An offset counted in characters would therefore fall short of this one.
    const long start = long(text.find("SELECT 1"));
    const long end = long(text.find("\r\nSELECT 3"));
    m_view->SetAllText(text);
    m_view->SetSel(start, end);
    m_view->StartRun(RUNKIND_EXECUTE);
    WaitIdle();
    EXPECT_EQ(m_view->m_last_sql, text.substr(size_t(start), size_t(end - start)));
    EXPECT_EQ(Frame()->m_exec_sel_start.load(), int(start));
}

TEST_F(QelViewTest, HistoryKeepsThirtyNewestFirst)
{
    // One entry more than the history holds: SELECT 0 drops out, leaving SELECT 30 at index 0 and
    // SELECT 1 at index 29.
    for (int i = 0; i < 31; ++i) {
        m_driver.SetSQL(("SELECT " + std::to_string(i)).c_str());
        m_view->AddHistory();
    }
    EXPECT_EQ(theApp.m_settings.m_sql[0], "SELECT 30");
    EXPECT_EQ(theApp.m_settings.m_sql[29], "SELECT 1");
    EXPECT_FALSE(theApp.m_settings.m_sql_date[0].empty());
    EXPECT_EQ(theApp.m_settings.m_sql_date[0].find(':') != std::string::npos, true);
}

TEST_F(QelViewTest, ErrorPositionCountsBytesFromTheSelectionStart)
{
    // Japanese text (with 0x5C trail bytes) before the executed selection.
    const std::string text = "-- 表示ソフト\r\nSELECT x FROM 表;\r\nnext line";
    m_view->SetAllText(text);
    const long start = long(text.find("SELECT"));
    m_view->SetSel(start, long(text.find("\r\nnext")));
    Frame()->m_exec_sel_start = int(start);
    m_driver.m_has_error_offset = true;
    // Offset 7 counts from zero inside the statement: SELECT and its space fill bytes 0 to 6, so
    // it points at x.
    m_driver.Script("SELECT x", CFakeResult::Error("column x does not exist", 7));
    m_view->StartRun(RUNKIND_EXECUTE);
    WaitIdle();
    m_view->ShowErrorPosition();
    long s = 0, e = 0;
    m_view->GetSel(s, e);
    EXPECT_EQ(s, start + 7);
    // The selection reaches from the faulty spot to the end of its line, without the CRLF.
    EXPECT_EQ(e, long(text.find("\r\nnext")));
}

TEST_F(QelViewTest, InsertTextGoesBeforeTheSelection)
{
    m_view->SetAllText("FROM t");
    // FROM is selected so that an insert which replaced the selection would be noticed.
    m_view->SetSel(0, 4);
    const std::string insert = "a,b,";
    // The text travels as a bare pointer in an integer, so the string must stay alive until the
    // call returns.
    EXPECT_EQ(m_view->SendMessage(UM_INSERT_TEXT, reinterpret_cast<intptr_t>(insert.c_str())), 1);
    std::string all;
    m_view->GetAllText(all);
    EXPECT_EQ(all, "a,b,FROM t");
    EXPECT_EQ(m_view->SendMessage(UM_SET_READ_ONLY), 1);
    EXPECT_EQ(m_view->m_read_only_request.load(), 1);
    EXPECT_EQ(m_view->SendMessage(UM_SET_EXPORT_FORMAT, 3), 1);
    EXPECT_EQ(m_view->m_export_format, 3);
}

TEST_F(QelViewTest, CommandEnablingTable)
{
    // Each row sets the whole state and lists commands that must be on or off in it. Rows three
    // and four both have a last statement, yet re-run is off in the third because a run is in
    // progress. Disconnect stays available during that run.
    struct Row {
        bool connected, executing, has_result, error_pos;
        bool last_sql;
        std::vector<int> on, off;
    } rows[] = {
        {false, false, false, false, false, {IDM_DB_CONNECT}, {IDM_SQL_EXECUTE, IDM_SQL_BATCH, IDM_DB_DISCONNECT, IDM_SQL_CANCEL}},
        {true, false, false, false, false, {IDM_SQL_EXECUTE, IDM_SQL_EXPLAIN, IDM_SQL_BEGIN, IDM_SQL_COMMIT, IDM_SQL_ROLLBACK, IDM_DB_DISCONNECT},
         {IDM_DB_CONNECT, IDM_SQL_RERUN, IDM_SQL_CANCEL, IDM_SQL_TOGGLE_CONSOLE, IDM_SQL_SHOW_ERROR_POS}},
        {true, true, false, false, true, {IDM_SQL_CANCEL, IDM_DB_DISCONNECT}, {IDM_SQL_EXECUTE, IDM_SQL_RERUN, IDM_SQL_COMMIT}},
        {true, false, true, true, true, {IDM_SQL_RERUN, IDM_SQL_TOGGLE_CONSOLE, IDM_SQL_SHOW_ERROR_POS}, {IDM_SQL_CANCEL}},
    };
    // The same for every row, so differences between rows come from their own fields.
    m_driver.m_has_error_offset = true;
    for (const Row& r : rows) {
        m_driver.m_connected = r.connected;
        Frame()->m_executing = r.executing;
        Frame()->m_has_result = r.has_result;
        Frame()->m_error_pos_valid = r.error_pos;
        m_view->m_last_sql = r.last_sql ? "SELECT 1" : "";
        for (int id : r.on) EXPECT_TRUE(m_view->IsCommandEnabled(id)) << id;
        for (int id : r.off) EXPECT_FALSE(m_view->IsCommandEnabled(id)) << id;
    }
    // No worker stands behind a gate set by hand, so it must be down before TearDown's CancelRun
    // waits on it.
    Frame()->m_executing = 0;
}

// The whole road against the real server: run from the view, rows in the grid,
// and a cancel of a statement that would sleep for half a minute.
TEST_F(QelViewTest, RealServerRunsIntoTheGridAndCancels)
{
    PgServer server;
    ASSERT_TRUE(ReadServer(server));
    const CConnectParams p = PgConnectParams(server);
    Frame()->Connect(p);
    // Connect changes the current driver, so the pointer is fetched afterwards.
    CDbDriver* pg = theApp.m_current_driver;
    ASSERT_TRUE(pg->IsConnected());

    m_view->SetAllText("SELECT n, '表ソ' || n AS t, NULL AS z FROM generate_series(1,3) n");
    m_view->StartRun(RUNKIND_EXECUTE);
    WaitIdle();
    CGridCtrl* grid = Frame()->m_console_bar->m_grid;
    // Three rows of data plus the heading in row 0. Query columns start at index 1, so t is column
    // 2 and z column 3.
    ASSERT_EQ(grid->GetRowCount(), 4);
    EXPECT_EQ(grid->GetCellText(0, 2), "t");
    EXPECT_EQ(grid->GetCellText(3, 2), "表ソ3");
    // NULL is shown as an empty cell.
    EXPECT_EQ(grid->GetCellText(1, 3), "");
    EXPECT_EQ(Frame()->m_has_result.load(), 1);

    m_view->SetAllText("SELECT pg_sleep(30)");
    m_view->StartRun(RUNKIND_EXECUTE);
    // The cancel has to meet a statement the server is already working on.
    platform::WaitWithEvents([pg] { return pg->IsBusy(); }, 5000);
    m_view->CancelRun();
    EXPECT_EQ(Frame()->m_executing.load(), 0);
    QCoreApplication::processEvents(); // the worker's last console lines are queued
    const std::string log = Frame()->m_console_bar->m_log->GetText();
    EXPECT_NE(log.find("SQLの実行がキャンセルされました。"), std::string::npos);

    // The session still works after the cancel.
    m_view->SetAllText("SELECT 1");
    m_view->StartRun(RUNKIND_EXECUTE);
    WaitIdle();
    // Heading plus one row: the new result has replaced the earlier four rows.
    EXPECT_EQ(grid->GetRowCount(), 2);
    pg->Disconnect();
    theApp.m_companion_driver->Disconnect();
    // Hands the fake driver back so that TearDown starts from the state SetUp made.
    theApp.m_current_driver = &m_driver;
}
