// Start-up, the main frame's close, pane layout and window size in the profile,
// the error report, driver selection, the trace window and the splash window.
#include "app/childframe.h"
#include "app/commandtable.h"
#include "app/consolebar.h"
#include "app/consolelogedit.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/resource.h"
#include "app/splashdlg.h"
#include "app/sqltracedlg.h"
#include "drivers/dbdriver.h"
#include "drivers/mysql/mysqldriver.h"
#include "drivers/odbc/odbcdriver.h"
#include "drivers/oracle/oracledriver.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "explorers/dbexplorerbar.h"
#include "explorers/explorerhost.h"
#include "explorers/propertybar.h"
#include "explorers/sqlexplorerbar.h"
#include "platform/fileaccess.h"
#include "platform/profilestore.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"
#include "util/strings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QToolBar>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <thread>

namespace {

using platform::BoxAnswer;
using platform::BoxKind;

// One message box as the hook saw it. The box's third argument is not kept, so tests can check the
// kind and the text and nothing else.
struct Box {
    BoxKind kind;
    std::string text;
};

// Every test starts from a profile with default settings and no saved layout,
// and records the boxes instead of showing them.
class MainFrameTest : public ::testing::Test {
protected:
    // The settings are saved as well as set to defaults, so start-up finds the same values in the
    // profile and in memory. The null driver is selected because theApp outlives a test and would
    // otherwise keep the driver chosen by the test before.
    void SetUp() override
    {
        platform::CProfileStore& store = platform::CProfileStore::Instance();
        store.DeleteSection(CMainFrame::kLayoutSection);
        store.DeleteSection("Recent File List");
        theApp.m_settings.SetDefaults();
        ASSERT_TRUE(theApp.m_settings.Save());
        theApp.SelectDriver(DBKIND_NONE);
        // The hook records the box first and then takes the front answer of the queue. With the
        // queue empty it answers No to a yes/no question and Ok to the other kinds, so an
        // unplanned OK/Cancel question goes through as Ok. It captures the fixture, which is why
        // TearDown has to remove it.
        platform::SetMessageBoxHook([this](BoxKind kind, const std::string& text, const std::string&) {
            boxes.push_back({kind, text});
            if (answers.empty())
                return kind == BoxKind::QuestionYesNo ? BoxAnswer::No : BoxAnswer::Ok;
            BoxAnswer a = answers.front();
            answers.pop_front();
            return a;
        });
    }

    // Clearing m_executing keeps the close from asking about a running statement, and emptying the
    // queue keeps answers left by a failed test from reaching this close. The hook goes last
    // because the close may still show boxes.
    void TearDown() override
    {
        if (CMainFrame* frame = theApp.GetMainFrame()) {
            frame->m_executing = 0;
            answers.clear();
            frame->close();
            DeliverDeletes();
        }
        // Covers a frame that refused the close. After a normal close the pointer is null by now,
        // and deleting null does nothing.
        delete theApp.GetMainFrame();
        platform::SetMessageBoxHook({});
    }

    // close() leaves the frame to a deferred delete, which Qt does not carry out in
    // processEvents() when no event loop is running. Sending the posted DeferredDelete events by
    // hand destroys the widgets at this point, so a test can check what is left.
    static void DeliverDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    CMainFrame* Start()
    {
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A failed
        // start-up therefore comes back as a null pointer, which the caller has to check.
        EXPECT_TRUE(theApp.InitInstance({}));
        return theApp.GetMainFrame();
    }

    // Closes the frame and ends the run as main does, so the next Start() reads
    // what this run wrote to the profile file.
    void Restart()
    {
        // An ASSERT in a helper leaves the helper and not the test, so the test goes on after a
        // failure here. On success the old frame is destroyed: pointers to it or its panes must be
        // fetched again after the next Start().
        ASSERT_TRUE(theApp.GetMainFrame()->close());
        DeliverDeletes();
        theApp.ExitInstance();
        ASSERT_EQ(theApp.GetMainFrame(), nullptr);
    }

    // Consumed from the front, one per box. Tests assign the whole queue just before the step that
    // asks, so an answer belongs to the box it was meant for.
    std::deque<BoxAnswer> answers;
    // Grows over the whole test, restarts included, and is not cleared in between. The second
    // question of a test is therefore boxes[1].
    std::vector<Box> boxes;
};

QString Q(const char* sjis) { return platform::ToQt(sjis); }

// Stands in for a driver whose last call failed: it hands out a fixed error text without a
// connection. The text replaces what the caller had in the string, and an empty one plays a driver
// with nothing to say.
class CErrorTextDriver : public CDbDriver {
public:
    explicit CErrorTextDriver(std::string text) : m_text(std::move(text)) {}
    void GetErrorMessage(std::string& out) override { out = m_text; }

private:
    std::string m_text;
};

} // namespace

TEST_F(MainFrameTest, StartUpBuildsFrameWithPanesAndSqlWindow)
{
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    // findChildren searches the whole tree below the frame, so a dock widget created anywhere
    // inside it would raise this count. The four are the property, DB explorer, SQL explorer and
    // console panes.
    EXPECT_EQ(frame->findChildren<QDockWidget*>().size(), 4);
    EXPECT_EQ(frame->dockWidgetArea(frame->m_property_bar), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->m_db_explorer_bar), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->m_sql_explorer_bar), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->m_console_bar), Qt::BottomDockWidgetArea);
    EXPECT_EQ(frame->toolBarArea(frame->m_main_toolbar), Qt::TopToolBarArea);
    EXPECT_EQ(frame->toolBarArea(frame->m_db_toolbar), Qt::BottomToolBarArea);

    ASSERT_EQ(frame->m_mdi_area->subWindowList().size(), 1);
    EXPECT_EQ(frame->windowTitle(), Q("qel - 新規SQLｽｸﾘﾌﾟﾄ1"));
    EXPECT_TRUE(frame->m_sql_trace_dlg->isHidden());
    // Without a connection the current driver is a real object, not a null pointer, so callers may
    // use it without a test for null.
    EXPECT_EQ(theApp.m_current_driver, &theApp.m_null_driver);

    // The status bar's seven panes; the caret-line pane has at least its designed
    // width and room for its longest text.
    QLabel* caretPane = frame->m_status_panes[CMainFrame::SBPANE_CARET_LINE];
    EXPECT_GE(caretPane->width(), 75);
    EXPECT_GE(caretPane->contentsRect().width(), caretPane->fontMetrics().horizontalAdvance(Q("2000000行目(ｺﾝｿｰﾙ)")));
    EXPECT_EQ(frame->GetStatusPaneText(CMainFrame::SBPANE_CAPS), "CAP");
    frame->SetStatusPaneText(CMainFrame::SBPANE_CONNECTION, "postgres@localhost");
    EXPECT_EQ(frame->GetStatusPaneText(CMainFrame::SBPANE_CONNECTION), "postgres@localhost");

    // Menu and toolbar tips show in the message pane, never painted by the bar itself.
    QStatusTipEvent tip(Q("SQLを実行します"));
    // sendEvent delivers before it returns, so the pane can be read at once. QMainWindow's own
    // handling would pass the tip to the status bar's showMessage(), which covers the panes; the
    // empty currentMessage() below shows that the frame handled the event itself.
    QApplication::sendEvent(frame, &tip);
    EXPECT_EQ(frame->GetStatusPaneText(CMainFrame::SBPANE_MESSAGE), "SQLを実行します");
    EXPECT_TRUE(frame->statusBar()->currentMessage().isEmpty());

    // Menus in Japanese; commands of windows not yet in the program are off.
    QStringList menus;
    for (QAction* a : frame->menuBar()->actions())
        menus << a->text();
    EXPECT_TRUE(menus.contains(Q("ﾌｧｲﾙ(&F)")));
    EXPECT_TRUE(menus.contains(Q("ﾃﾞｰﾀﾍﾞｰｽ(&D)")));
    EXPECT_EQ(frame->Action(IDM_VIEW_DB_EXPLORER)->text(), Q("DBｴｸｽﾌﾟﾛｰﾗ(&B)"));
    EXPECT_TRUE(frame->Action(IDM_VIEW_DB_EXPLORER)->isChecked());
    EXPECT_TRUE(frame->Action(IDM_VIEW_RESET_LAYOUT)->isEnabled());
    EXPECT_FALSE(frame->Action(IDM_SQL_EXECUTE)->isEnabled());
    EXPECT_FALSE(frame->Action(IDM_CONSOLE_CLEAR)->isEnabled()); // empty log
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFrameTest, StartUpShowsTraceWindowWhenTracingIsOn)
{
    theApp.m_settings.m_db_trace = 1;
    // Saved as well as set, so start-up finds the flag on whether it reads the profile or the
    // object in memory.
    ASSERT_TRUE(theApp.m_settings.Save());
    CMainFrame* frame = Start();
    EXPECT_FALSE(frame->m_sql_trace_dlg->isHidden());
    EXPECT_TRUE(frame->Action(IDM_VIEW_SQL_TRACE)->isChecked());
}

TEST_F(MainFrameTest, CloseWhileExecutingAnsweredCancelChangesNothing)
{
    CMainFrame* frame = Start();
    // Gives the frame a size a wrong save would store: m_main_width would become 900, while the
    // default set in SetUp is 0. The last check of this test relies on that difference.
    frame->resize(900, 640);
    // A run that was not started from an SQL window still blocks the close.
    frame->m_executing = 1;
    frame->m_executing_child = nullptr;
    answers = {BoxAnswer::Cancel};

    EXPECT_FALSE(frame->close());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, BoxKind::QuestionOkCancel);
    EXPECT_EQ(boxes[0].text, LoadStringId(IDS_CLOSE_WHILE_EXECUTING));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->m_executing, 1);
    EXPECT_EQ(frame->m_cancel_requested, 0);
    EXPECT_EQ(frame->m_mdi_area->subWindowList().size(), 1);
    // SetUp deleted the layout section, so the key could exist here only if the refused close had
    // written it.
    EXPECT_FALSE(platform::CProfileStore::Instance().HasKey(CMainFrame::kLayoutSection, CMainFrame::kLayoutKey));
    EXPECT_EQ(theApp.m_settings.m_main_width, 0);
}

TEST_F(MainFrameTest, CloseWhileExecutingAnsweredOkWaitsForTheWorker)
{
    CMainFrame* frame = Start();
    // The flag is set before the thread starts, so the close finds a statement running whatever
    // the timing. Worker and frame talk through m_executing and m_cancel_requested alone.
    frame->m_executing = 1;
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> layoutSavedBeforeEnd{false};
    // The worker ends a little after the cancel arrives, as a real statement does.
    std::thread worker([frame, &sawCancel, &layoutSavedBeforeEnd] {
        // The loop ends only when the close raises the cancel flag. If the close stopped doing
        // that, this test would hang and not fail.
        while (!frame->m_cancel_requested)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawCancel = true;
        // The pause leaves time for a close that does not wait to write its layout, which the next
        // line would then see. The look at the profile has to come before m_executing is cleared,
        // because from then on the close may save.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        layoutSavedBeforeEnd =
            platform::CProfileStore::Instance().HasKey(CMainFrame::kLayoutSection, CMainFrame::kLayoutKey);
        frame->m_executing = 0;
    });
    answers = {BoxAnswer::Ok};

    // Runs on the test's thread and blocks there until the worker clears m_executing. It also
    // takes back the cancel request, so a later statement would not start out cancelled.
    EXPECT_TRUE(frame->close());
    // The close returned only after the worker had ended, and saved after it.
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(frame->m_executing, 0);
    EXPECT_EQ(frame->m_cancel_requested, 0);
    worker.join();
    // Checked after the join, when the worker has finished with its variables. False here and the
    // key present on the next line together place the save after the statement's end.
    EXPECT_FALSE(layoutSavedBeforeEnd);
    EXPECT_TRUE(platform::CProfileStore::Instance().HasKey(CMainFrame::kLayoutSection, CMainFrame::kLayoutKey));
    DeliverDeletes();
    EXPECT_EQ(theApp.GetMainFrame(), nullptr);
}

TEST_F(MainFrameTest, CloseStoresWindowStates)
{
    struct Row {
        const char* name;
        bool minimise;
        bool maximise;
        bool childMax;
    } rows[] = {
        {"normal", false, false, false},
        {"minimised keeps the normal size", true, false, true},
        {"maximised", false, true, false},
    };
    // Each row is a full run of the program. The state stored by one row is what the next one
    // starts with, so the frame and its child are first put into a known state.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMainFrame* frame = Start();
        frame->showNormal();
        // The size is set while the window is normal, before it is minimised or maximised. That
        // makes 900 by 640 the size to go back to, and the minimised row shows that the close
        // stores it and not the size of the icon.
        frame->resize(900, 640);
        if (row.childMax)
            frame->ActiveSqlChild()->showMaximized();
        else
            frame->ActiveSqlChild()->showNormal();
        if (row.minimise)
            frame->showMinimized();
        if (row.maximise)
            frame->showMaximized();
        // Lets the window state changes arrive before the close reads them.
        QCoreApplication::processEvents();
        ASSERT_TRUE(frame->close());
        DeliverDeletes();
        const CAppSettings& s = theApp.m_settings;
        EXPECT_EQ(s.m_main_ismax, row.maximise ? 1 : 0);
        EXPECT_EQ(s.m_view_ismax, row.childMax ? 1 : 0);
        // For a maximised frame the row checks only the flag; the stored width and height are left
        // open.
        if (!row.maximise) {
            EXPECT_EQ(s.m_main_width, 900);
            EXPECT_EQ(s.m_main_height, 640);
        }
        // Ends the run as Restart() does. The settings were compared before this, straight from
        // memory.
        theApp.ExitInstance();
    }
}

TEST_F(MainFrameTest, WindowSizeAndLayoutSurviveRestart)
{
    CMainFrame* frame = Start();
    // One change of each sort is made: the frame's size, a hidden pane, a moved pane and a hidden
    // toolbar. The console pane is left alone, so its check after the restart shows that restoring
    // the others did not disturb it.
    frame->resize(820, 610);
    frame->ToggleControlBar(frame->m_db_explorer_bar);
    frame->addDockWidget(Qt::LeftDockWidgetArea, frame->m_sql_explorer_bar);
    frame->ToggleControlBar(frame->m_db_toolbar);
    Restart();

    frame = Start();
    EXPECT_EQ(frame->size(), QSize(820, 610));
    EXPECT_TRUE(frame->m_db_explorer_bar->isHidden());
    EXPECT_FALSE(frame->Action(IDM_VIEW_DB_EXPLORER)->isChecked());
    EXPECT_EQ(frame->dockWidgetArea(frame->m_sql_explorer_bar), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(frame->m_db_toolbar->isHidden());
    EXPECT_EQ(frame->dockWidgetArea(frame->m_console_bar), Qt::BottomDockWidgetArea);
}

// The panes come back at the heights they had, in a frame that comes back
// maximised or at its size (a layout fitted into the frame before it had its
// size left the property pane a sliver).
TEST_F(MainFrameTest, PaneSizesSurviveRestartMaximisedOrNot)
{
    // The profile is not reset between the passes, so the maximised pass starts from the 900 by
    // 700 layout the first one left.
    for (bool maximised : {false, true}) {
        CMainFrame* frame = Start();
        if (maximised) {
            frame->showMaximized();
        } else {
            frame->showNormal();
            frame->resize(900, 700);
        }
        QCoreApplication::processEvents();
        // resizeDocks() takes the heights as wishes and fits them to the space and the minimum
        // sizes. The test therefore reads back what the panes really got, after the events have
        // run, and compares the restart with that and not with 200, 120 and 150.
        frame->resizeDocks({frame->m_property_bar, frame->m_db_explorer_bar}, {200, 120}, Qt::Vertical);
        frame->resizeDocks({frame->m_console_bar}, {150}, Qt::Vertical);
        QCoreApplication::processEvents();
        const int heights[] = {frame->m_property_bar->height(), frame->m_db_explorer_bar->height(),
                               frame->m_sql_explorer_bar->height(), frame->m_console_bar->height()};
        const QSize size = frame->size();
        Restart();

        frame = Start();
        QCoreApplication::processEvents();
        EXPECT_EQ(frame->isMaximized(), maximised);
        EXPECT_EQ(frame->size(), size) << maximised;
        const int restored[] = {frame->m_property_bar->height(), frame->m_db_explorer_bar->height(),
                                frame->m_sql_explorer_bar->height(), frame->m_console_bar->height()};
        // Three pixels of play allow for rounding when Qt shares out the space again. A pane
        // squeezed to a sliver is far outside that.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(restored[i], heights[i], 3) << "pane " << i << (maximised ? " maximised" : "");
        Restart();
    }
}

TEST_F(MainFrameTest, UnreadableSavedLayoutKeepsTheCreationLayout)
{
    // Stored under the key the close itself writes and then saved to the file, so start-up meets
    // these bytes as if they were a layout from an earlier run.
    platform::CProfileStore::Instance().WriteBinary(CMainFrame::kLayoutSection, CMainFrame::kLayoutKey,
                                                    {0x00, 0x00, 0x00, 0xff, 0x12, 0x34});
    ASSERT_TRUE(platform::CProfileStore::Instance().Save());
    CMainFrame* frame = Start();
    EXPECT_FALSE(frame->m_db_explorer_bar->isHidden());
    EXPECT_EQ(frame->dockWidgetArea(frame->m_db_explorer_bar), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->m_console_bar), Qt::BottomDockWidgetArea);
}

TEST_F(MainFrameTest, ResetLayoutShowsAndDocksEveryBar)
{
    CMainFrame* frame = Start();
    // The bars are put out of order in different ways: hidden through the command, hidden
    // directly, floating, and docked on the wrong side. The reset has to undo each of these, so
    // showing the bars alone would not be enough.
    frame->ToggleControlBar(frame->m_property_bar);
    frame->ToggleControlBar(frame->m_main_toolbar);
    frame->statusBar()->hide();
    frame->m_console_bar->setFloating(true);
    frame->addDockWidget(Qt::LeftDockWidgetArea, frame->m_db_explorer_bar);
    frame->addToolBar(Qt::LeftToolBarArea, frame->m_db_toolbar);

    frame->OnResetLayout();
    // The element type is spelled out because dock panes, toolbars and the status bar are
    // different classes, from which the compiler could not deduce a common pointer type.
    for (QWidget* bar : std::initializer_list<QWidget*>{frame->m_property_bar, frame->m_db_explorer_bar,
                                                         frame->m_sql_explorer_bar, frame->m_console_bar,
                                                         frame->m_main_toolbar, frame->m_db_toolbar,
                                                         frame->statusBar()})
        EXPECT_FALSE(bar->isHidden()) << bar->objectName().toStdString();
    EXPECT_FALSE(frame->m_console_bar->isFloating());
    EXPECT_EQ(frame->dockWidgetArea(frame->m_db_explorer_bar), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->m_console_bar), Qt::BottomDockWidgetArea);
    EXPECT_EQ(frame->toolBarArea(frame->m_main_toolbar), Qt::TopToolBarArea);
    EXPECT_EQ(frame->toolBarArea(frame->m_db_toolbar), Qt::BottomToolBarArea);
    // The menu's tick has to follow a bar shown by the reset, not just one shown through its own
    // command.
    EXPECT_TRUE(frame->Action(IDM_VIEW_PROPERTY)->isChecked());
}

TEST_F(MainFrameTest, TitleOnTheCommandLineStaysWhateverWindowIsActive)
{
    // Calls InitInstance directly because Start() passes no arguments.
    ASSERT_TRUE(theApp.InitInstance({"-title=本番DB"}));
    CMainFrame* frame = theApp.GetMainFrame();
    EXPECT_EQ(frame->windowTitle(), Q("本番DB"));
    frame->NewSqlWindow();
    frame->ActiveSqlChild()->showNormal();
    frame->m_mdi_area->activatePreviousSubWindow();
    // Maximising is the hard case: Qt adds the title of a maximised MDI child to the main window's
    // caption by itself, and that must not show through the fixed title.
    frame->ActiveSqlChild()->showMaximized();
    EXPECT_EQ(frame->windowTitle(), Q("本番DB"));
}

TEST_F(MainFrameTest, CaptionFollowsTheActiveWindowMaximisedOrNot)
{
    CMainFrame* frame = Start();
    frame->NewSqlWindow();
    // Starts with the maximised case, where Qt would build a caption of its own from the child's
    // title. The expected text is the same in both passes, with number 2 because the start-up
    // window took number 1.
    for (bool maximised : {true, false}) {
        if (maximised)
            frame->ActiveSqlChild()->showMaximized();
        else
            frame->ActiveSqlChild()->showNormal();
        EXPECT_EQ(frame->windowTitle(), Q("qel - 新規SQLｽｸﾘﾌﾟﾄ2")) << maximised;
    }
    frame->ActiveSqlChild()->close();
    // The closed child is destroyed before the next one is asked for, so ActiveSqlChild() returns
    // the window that is left. After the second close no window is left and the caption is the
    // program's name alone.
    DeliverDeletes();
    frame->ActiveSqlChild()->close();
    DeliverDeletes();
    EXPECT_EQ(frame->windowTitle(), Q("qel"));
}

TEST_F(MainFrameTest, FileOnTheCommandLineOpensAndIsRemembered)
{
    const std::string dir = platform::CProfileStore::ConfigFolder();
    // In Shift-JIS the second byte of both 表 and ソ is 0x5C, the backslash. Code that searches a
    // path or a text byte by byte would take it for a separator or an escape, so this name and the
    // quoted text below test for that.
    const std::string path = platform::FromUtf8(dir) + "/表ソ.sql";
    ASSERT_TRUE(platform::WriteFileAtomic(path, "SELECT 'ソ表'\r\nFROM dual;\r\n"));
    ASSERT_TRUE(theApp.InitInstance({path}));
    CMainFrame* frame = theApp.GetMainFrame();
    // A single window: the named file takes the place of the untitled one that start-up opens
    // otherwise.
    ASSERT_EQ(frame->m_mdi_area->subWindowList().size(), 1);
    EXPECT_EQ(frame->ActiveSqlChild()->windowTitle(), Q("表ソ.sql"));
    auto* editor = qobject_cast<QPlainTextEdit*>(frame->ActiveSqlChild()->widget());
    ASSERT_NE(editor, nullptr);
    // The file's CRLF line ends become plain LF in the editor. The line end after the last line
    // shows up as an empty last block and must not be lost.
    EXPECT_EQ(editor->toPlainText(), Q("SELECT 'ソ表'\nFROM dual;\n"));
    Restart();

    // Eleven opened files: the newest ten are kept, newest first; reopening moves to the top.
    for (int i = 0; i < 11; ++i)
        theApp.AddToRecentFileList("/tmp/" + std::to_string(i) + ".sql");
    // After the loop the list is 10, 9, ... 1, as 0 and the script opened above have dropped out.
    // Adding 3 again takes it from its old place and puts it on top, giving 3, 10, 9, 8, 7, 6, 5,
    // 4, 2, 1. That is why indexes 8 and 9 hold 2 and 1.
    theApp.AddToRecentFileList("/tmp/3.sql");
    ASSERT_EQ(theApp.RecentFiles().size(), 10u);
    EXPECT_EQ(theApp.RecentFiles()[0], "/tmp/3.sql");
    EXPECT_EQ(theApp.RecentFiles()[1], "/tmp/10.sql");
    EXPECT_EQ(theApp.RecentFiles()[8], "/tmp/2.sql");
    EXPECT_EQ(theApp.RecentFiles()[9], "/tmp/1.sql");
    // Leaves and starts the program again, so the second look at the list sees what was stored and
    // not what was still in memory.
    theApp.ExitInstance();
    ASSERT_TRUE(theApp.InitInstance({}));
    ASSERT_EQ(theApp.RecentFiles().size(), 10u);
    EXPECT_EQ(theApp.RecentFiles()[0], "/tmp/3.sql");
}

// Opening a file that is open already (the recent list, the SQL explorer, a
// drop) brings its window forward with its edits instead of a second copy.
TEST_F(MainFrameTest, OpeningAnOpenFileBringsItsWindowForward)
{
    const std::string dir = platform::FromUtf8(platform::CProfileStore::ConfigFolder());
    const std::string path = dir + "/open.sql";
    ASSERT_TRUE(platform::WriteFileAtomic(path, "select 1"));
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    // Installed after Start(), so the start-up window stays a plain one and only the windows
    // opened below are CChildFrame objects. The factory is static and outlives the frame, so it
    // has to be taken out again before another test runs.
    CMainFrame::SetSqlChildFactory(&CChildFrame::Create);
    auto* first = qobject_cast<CChildFrame*>(frame->OpenDocumentFile(path));
    ASSERT_NE(first, nullptr);
    // The text now differs from the file's "select 1", so a reload would be noticed below.
    first->GetActiveView()->SetAllText("select 2");
    // Puts another window in front. Without it the first one would be active anyway and the check
    // below would prove nothing.
    auto* other = qobject_cast<CChildFrame*>(frame->NewSqlWindow());
    ASSERT_NE(other, nullptr);
    const auto windows = frame->m_mdi_area->subWindowList().size();
    // The same file with "/./" in its path: comparing the paths as plain text would miss it and
    // open a second copy.
    EXPECT_EQ(frame->OpenDocumentFile(dir + "/./open.sql"), first);
    CMainFrame::SetSqlChildFactory({});
    EXPECT_EQ(frame->m_mdi_area->subWindowList().size(), windows);
    EXPECT_EQ(frame->ActiveSqlChild(), first);
    std::string text;
    first->GetActiveView()->GetAllText(text);
    EXPECT_EQ(text, "select 2");
    first->GetActiveView()->SetModified(false); // no save question at the end
}

TEST_F(MainFrameTest, UnreadableFileOnTheCommandLineEndsStartUp)
{
    // Start-up gives up as a whole: it returns false, leaves no frame behind and shows one box
    // with the path and the system code, 2 for ENOENT. The path does not enter the recent list.
    EXPECT_FALSE(theApp.InitInstance({"/nonexistent/なし.sql"}));
    EXPECT_EQ(theApp.GetMainFrame(), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Error);
    EXPECT_NE(boxes[0].text.find("/nonexistent/なし.sql"), std::string::npos);
    EXPECT_NE(boxes[0].text.find("コード=2"), std::string::npos);
    EXPECT_TRUE(theApp.RecentFiles().empty());
}

TEST_F(MainFrameTest, PressInAPaneMakesItsCaptionActive)
{
    CMainFrame* frame = Start();
    // Sends the press straight to a widget at local position 5, 5, with the matching global
    // position. sendEvent returns after delivery, so the captions can be checked at once.
    auto press = [](QWidget* target) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    // The active caption is recognised by its colour in the pane's style sheet. Whoever changes
    // that colour has to change it here too.
    auto active = [](QDockWidget* pane) { return pane->styleSheet().contains(QStringLiteral("#a9c8ee")); };
    // A text edit gets its mouse events in its viewport, so the press goes there. The pane has to
    // become active although the widget pressed lies several levels inside it.
    press(frame->m_console_bar->m_log->viewport());
    EXPECT_TRUE(active(frame->m_console_bar));
    EXPECT_FALSE(active(frame->m_db_explorer_bar));
    press(frame->m_db_explorer_bar->widget());
    EXPECT_TRUE(active(frame->m_db_explorer_bar));
    EXPECT_FALSE(active(frame->m_console_bar));
    press(frame->ActiveSqlChild()->widget()); // outside every pane
    for (QDockWidget* pane : frame->findChildren<QDockWidget*>())
        EXPECT_FALSE(active(pane)) << pane->objectName().toStdString();
}

TEST_F(MainFrameTest, ClearConsoleAsksAndForgetsTheResult)
{
    CMainFrame* frame = Start();
    // Sets up what a finished query leaves behind: text in the log, a result, the grid in front
    // and the window that ran it. UpdateCommands() is called by hand because the fields were set
    // directly.
    frame->m_console_bar->m_log->AppendText("SQL> select 1");
    frame->m_has_result = 1;
    frame->ShowConsoleLog(false);
    frame->m_executing_child = frame->ActiveSqlChild();
    frame->UpdateCommands();
    // trigger() on a disabled action does nothing, so without this check the Cancel case below
    // would pass without a question ever being asked.
    ASSERT_TRUE(frame->Action(IDM_CONSOLE_CLEAR)->isEnabled());

    answers = {BoxAnswer::Cancel};
    frame->Action(IDM_CONSOLE_CLEAR)->trigger();
    EXPECT_TRUE(frame->m_console_bar->LogHasText());
    EXPECT_EQ(frame->m_has_result, 1);
    EXPECT_EQ(frame->m_grid_shown, 1);

    answers = {BoxAnswer::Ok};
    frame->Action(IDM_CONSOLE_CLEAR)->trigger();
    // boxes[0] is the question answered with Cancel, which changed nothing. After Ok the log comes
    // back in front, since with the result forgotten the grid has nothing to show.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, LoadStringId(IDS_CONFIRM_CLEAR_CONSOLE));
    EXPECT_FALSE(frame->m_console_bar->LogHasText());
    EXPECT_TRUE(frame->m_console_bar->IsLogShown());
    EXPECT_EQ(frame->m_has_result, 0);
    EXPECT_EQ(frame->m_grid_shown, 0);
    EXPECT_EQ(frame->m_executing_child, nullptr);
    EXPECT_FALSE(frame->Action(IDM_CONSOLE_CLEAR)->isEnabled());

    // While a statement runs the console cannot be cleared.
    frame->m_console_bar->m_log->AppendText("SQL> select 2");
    frame->m_executing = 1;
    frame->UpdateCommands();
    EXPECT_FALSE(frame->Action(IDM_CONSOLE_CLEAR)->isEnabled());
}

TEST_F(MainFrameTest, ShowErrorPositionWithoutExecutingWindowWarns)
{
    CMainFrame* frame = Start();
    QMdiSubWindow* first = frame->ActiveSqlChild();
    frame->m_executing_child = first;
    // The new window becomes active, so ShowErrorPosition() has to bring the executing one forward
    // to pass.
    frame->NewSqlWindow();
    frame->ShowErrorPosition();
    EXPECT_EQ(frame->ActiveSqlChild(), first);
    EXPECT_TRUE(boxes.empty());

    first->close(); // the executing window is gone
    // Destroys the window for good. The test does not reset m_executing_child, so the frame itself
    // has to notice that the window is gone, or the next call would use a dead pointer.
    DeliverDeletes();
    frame->ShowErrorPosition();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(boxes[0].text, "SQLを実行したﾄﾞｷｭﾒﾝﾄが存在しません。");
}

TEST_F(MainFrameTest, HelpFileFollowsTheLastDatabaseKind)
{
    CMainFrame* frame = Start();
    // Kinds 0 to 4 each have their own file; 9 is no known kind and falls back to the general one.
    // The choice follows the stored setting, not the driver selected at the moment.
    const std::pair<int, const char*> rows[] = {
        {0, "qel.hlp"}, {1, "psql.hlp"}, {2, "mysql.hlp"}, {3, "odbc.hlp"}, {4, "ora.hlp"}, {9, "qel.hlp"},
    };
    std::string folder;
    // The folder comes back with its separator at the end, as the file name is simply appended
    // below.
    CUtility().GetModuleDir(folder);
    for (const auto& [kind, name] : rows) {
        theApp.m_settings.m_db_dbms = kind;
        frame->SelectHelpFile();
        EXPECT_EQ(frame->HelpFile(), folder + name) << kind;
    }
}

TEST_F(MainFrameTest, TraceCommandAsksToSwitchTracingOn)
{
    CMainFrame* frame = Start();
    // Picks the pair whose trace flags are checked below: switching on has to reach the companion
    // as well as the current driver.
    theApp.SelectDriver(DBKIND_POSTGRESQL);
    answers = {BoxAnswer::Yes};
    frame->Action(IDM_VIEW_SQL_TRACE)->trigger();
    EXPECT_FALSE(frame->m_sql_trace_dlg->isHidden());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LoadStringId(IDS_ASK_TRACE_ON));
    EXPECT_EQ(theApp.m_settings.m_db_trace, 1);
    EXPECT_TRUE(theApp.m_psql_driver.IsTraceEnabled());
    EXPECT_TRUE(theApp.m_psql_companion.IsTraceEnabled());

    // Hiding through the command leaves tracing as it is and asks nothing.
    frame->Action(IDM_VIEW_SQL_TRACE)->trigger();
    EXPECT_TRUE(frame->m_sql_trace_dlg->isHidden());
    EXPECT_EQ(theApp.m_settings.m_db_trace, 1);
    EXPECT_EQ(boxes.size(), 1u);
    // The drivers belong to theApp and live on after the test. SetUp does not touch their trace
    // flags, so they are put back here.
    theApp.m_psql_driver.SetTraceEnabled(false);
    theApp.m_psql_companion.SetTraceEnabled(false);
}

TEST_F(MainFrameTest, ClosingTraceWindowOffersToSwitchTracingOff)
{
    CMainFrame* frame = Start();
    CSqlTraceDlg* trace = frame->m_sql_trace_dlg;
    theApp.SelectDriver(DBKIND_MYSQL);
    // Connects the driver, both trace flags and the setting by hand, the state that follows from
    // switching tracing on, without going through the question.
    theApp.m_current_driver->SetTraceWindow(trace);
    theApp.m_current_driver->SetTraceEnabled(true);
    theApp.m_companion_driver->SetTraceEnabled(true);
    theApp.m_settings.m_db_trace = 1;
    trace->show();

    // No: hidden, tracing stays on, and statements keep arriving while hidden.
    answers = {BoxAnswer::No};
    // reject() is what the Escape key does in a dialog. The close box takes another way, tested
    // further down, and both have to ask the same question.
    trace->reject();
    EXPECT_TRUE(trace->isHidden());
    EXPECT_EQ(theApp.m_settings.m_db_trace, 1);
    // Statements are traced from a worker thread, but widgets may be changed only on the GUI
    // thread, so the text has to be queued. The join makes sure both lines are posted, and
    // processEvents() then delivers them in order.
    std::thread worker([] {
        theApp.m_current_driver->TraceSQL("SELECT 1");
        theApp.m_current_driver->TraceSQL("SELECT 'ソ表'");
    });
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(trace->GetText(), "SELECT 1\r\nSELECT 'ソ表'\r\n");

    // Yes (close box this time): off for both drivers, the text emptied.
    trace->show();
    answers = {BoxAnswer::Yes};
    // close() returns false because the dialog refuses the close and hides itself. It has to live
    // as long as the frame, which goes on using it.
    EXPECT_FALSE(trace->close());
    EXPECT_TRUE(trace->isHidden());
    EXPECT_EQ(theApp.m_settings.m_db_trace, 0);
    EXPECT_FALSE(theApp.m_current_driver->IsTraceEnabled());
    EXPECT_FALSE(theApp.m_companion_driver->IsTraceEnabled());
    EXPECT_EQ(trace->GetText(), "");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, LoadStringId(IDS_ASK_TRACE_OFF));

    // With tracing off the close just hides.
    trace->show();
    trace->reject();
    EXPECT_TRUE(trace->isHidden());
    EXPECT_EQ(boxes.size(), 2u);
}

// The sink a driver traces to (the drivers keep it to themselves).
struct TraceSinkOf : CDbDriver {
    // Reads a protected member without a cast. Naming it through the derived class satisfies the
    // access rule, while the resulting pointer still has the type of a CDbDriver member, so it
    // works on any driver. The pointer is atomic, hence load().
    static CSqlTraceSink* Get(CDbDriver& driver) { return (driver.*(&TraceSinkOf::m_trace_wnd)).load(); }
};

TEST_F(MainFrameTest, TraceAppendAfterFrameIsGoneIsDropped)
{
    CMainFrame* frame = Start();
    // A QPointer becomes null when its object is destroyed, so the test can ask whether the dialog
    // is gone without touching freed memory.
    const QPointer<CSqlTraceDlg> trace = frame->m_sql_trace_dlg;
    theApp.m_current_driver->SetTraceWindow(trace);
    theApp.m_current_driver->SetTraceEnabled(true);
    // This append is only posted to the dialog and not yet shown. Qt discards posted events when
    // their receiver is destroyed, so the processEvents() below has nothing left to deliver.
    trace->AppendTrace("SELECT late");
    frame->close();
    DeliverDeletes();
    ASSERT_TRUE(trace.isNull()); // the append queued before the close finds no window
    QCoreApplication::processEvents();
    // The frame took its trace window back from every driver: none traces to it.
    for (CDbDriver* driver : theApp.AllDrivers())
        EXPECT_EQ(TraceSinkOf::Get(*driver), nullptr) << driver->GetDbKind();
    // Tracing is still on for this driver but it has no sink, so the call must do nothing. The
    // flag is put back afterwards because the driver outlives the test.
    theApp.m_current_driver->TraceSQL("SELECT after");
    QCoreApplication::processEvents();
    theApp.m_current_driver->SetTraceEnabled(false);
}

// Typing changes what the commands may do: their states follow without a menu
// being opened (Ctrl+U works right after typing into a new window).
TEST_F(MainFrameTest, CommandStatesFollowTyping)
{
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    CMainFrame::SetSqlChildFactory(&CChildFrame::Create);
    auto* child = qobject_cast<CChildFrame*>(frame->NewSqlWindow());
    CMainFrame::SetSqlChildFactory({});
    ASSERT_NE(child, nullptr);
    frame->activateWindow();
    QCoreApplication::processEvents();
    // The test depends on the frame really being the active window; where the platform does not
    // grant that, it stops here and not with a puzzling failure below.
    ASSERT_EQ(QApplication::activeWindow(), frame);
    frame->m_mdi_area->setActiveSubWindow(child);
    CQelView* view = child->GetActiveView();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->Action(IDM_EDIT_CLEAR_ALL)->isEnabled());
    view->SetAllText("select 1");
    // The command states are refreshed through events, not inside SetAllText(), so the queue has
    // to run before the action is read. The same holds for the later checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->Action(IDM_EDIT_CLEAR_ALL)->isEnabled());
    // While another program is active the SQL window stays the one the
    // commands serve (the frame loses its activation, then the program its own).
    QWidget other;
    other.show();
    other.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &other);
    // Both windows belong to this process, so switching between them does not deactivate the
    // program. The event is sent by hand to play the second half of leaving for another program.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    view->SetAllText("select 2");
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->Action(IDM_EDIT_CLEAR_ALL)->isEnabled());
    const QList<QAction*> menus = frame->menuBar()->actions();
    EXPECT_TRUE(std::any_of(menus.begin(), menus.end(),
                            [](QAction* m) { return m->text() == Q("編集(&E)") && m->isVisible(); }));
    frame->Action(IDM_EDIT_CLEAR_ALL)->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->Action(IDM_EDIT_CLEAR_ALL)->isEnabled());
    view->SetModified(false); // no save question at the end
}

// At first start the right row's three panes share its height once the frame
// has its size (none is left a sliver).
TEST_F(MainFrameTest, RightRowPanesShareTheHeightAtFirstStart)
{
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    frame->resize(1000, 800);
    // Two rounds, because handling the first can post further layout work, which the second picks
    // up.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int heights[] = {frame->m_property_bar->height(), frame->m_db_explorer_bar->height(),
                           frame->m_sql_explorer_bar->height()};
    const int total = heights[0] + heights[1] + heights[2];
    // Each pane must have at least a fifth of the three heights together; with 600 pixels in
    // total, that is 120. Multiplying by 5 avoids the rounding of a division.
    for (int h : heights)
        EXPECT_GE(h * 5, total) << h << " of " << total;
}

// The Window menu lists the open windows; choosing one activates it.
TEST_F(MainFrameTest, WindowMenuListsTheOpenWindows)
{
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    frame->NewSqlWindow();
    // The list is in order of creation, Qt's default: windows[0] is the start-up window and
    // windows[1] the new one. The menu is expected to number them in the same order.
    const QList<QMdiSubWindow*> windows = frame->m_mdi_area->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    // A new window is of a usable size: three quarters of the area.
    const QSize area = frame->m_mdi_area->viewport()->size();
    EXPECT_GE(windows[1]->width(), area.width() * 3 / 4);
    EXPECT_GE(windows[1]->height(), area.height() * 3 / 4);
    frame->m_mdi_area->setActiveSubWindow(windows[1]);
    QMenu* menu = nullptr;
    for (QAction* a : frame->menuBar()->actions())
        if (a->text() == Q("ｳｨﾝﾄﾞｳ(&W)"))
            menu = a->menu();
    ASSERT_NE(menu, nullptr);
    for (int pass = 0; pass < 2; ++pass) { // shown twice: the list is not doubled
        // The entries are built when the menu is about to show, so sending the signal is enough
        // and no popup appears.
        emit menu->aboutToShow();
        QStringList listed;
        for (QAction* a : menu->actions())
            if (a->text().startsWith(u'&') && a->text().at(1).isDigit())
                listed << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
        // The window entries are told from the fixed commands by "&" and a digit, and the checked
        // one is marked with " *" here. The expected list is thus "&1 title" and "&2 title *",
        // which also shows that just the active window is ticked.
        EXPECT_EQ(listed, (QStringList{QStringLiteral("&1 ") + windows[0]->windowTitle(),
                                       QStringLiteral("&2 ") + windows[1]->windowTitle() + QStringLiteral(" *")}));
    }
    // actions() returns a copy of the list, so the loop stays valid even if the trigger changes
    // the menu.
    for (QAction* a : menu->actions())
        if (a->text().startsWith(QStringLiteral("&1 ")))
            a->trigger();
    EXPECT_EQ(frame->m_mdi_area->activeSubWindow(), windows[0]);
}

// /p prints the named file without a dialog, then the program ends.
TEST_F(MainFrameTest, PrintSwitchPrintsTheFileAndEnds)
{
    QTemporaryDir dir;
    const std::string script = dir.filePath("print.sql").toStdString();
    ASSERT_TRUE(platform::WriteFileAtomic(script, "select 1;\r\n"));
    const QString pdf = dir.filePath("out.pdf");
    // Both static settings have to be in place before InitInstance, which opens and prints the
    // file while it runs. They are cleared right after, so they do not reach another test.
    CMainFrame::SetSqlChildFactory(&CChildFrame::Create);
    CMainFrame::SetCommandLinePrintFile(pdf);
    // Returns true although the program is about to end: the printing is already done, and the
    // close is left to the event loop.
    ASSERT_TRUE(theApp.InitInstance({"/p", script}));
    CMainFrame::SetCommandLinePrintFile({});
    CMainFrame::SetSqlChildFactory({});
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // A PDF file starts with these four bytes, so this tells a written document from an empty or
    // broken file.
    EXPECT_TRUE(out.read(4) == "%PDF");
    QCoreApplication::processEvents(); // the close that ends the run
    DeliverDeletes();
    EXPECT_EQ(theApp.GetMainFrame(), nullptr);
    EXPECT_TRUE(boxes.empty());
    // The frame has gone by itself, so only the end of the run is left to do; TearDown then finds
    // no frame.
    theApp.ExitInstance();
}

TEST(QelApp, SelectDriverSwitchesPairsAndIgnoresOtherKinds)
{
    // The order of the rows matters. 7 and -1 are not kinds and must leave the Oracle pair of the
    // row before, while 5 must leave the null pair. The last rows also leave theApp without a
    // driver, as other tests expect.
    const std::tuple<int, CDbDriver*, CDbDriver*> rows[] = {
        {DBKIND_POSTGRESQL, &theApp.m_psql_driver, &theApp.m_psql_companion},
        {DBKIND_MYSQL, &theApp.m_mysql_driver, &theApp.m_mysql_companion},
        {DBKIND_ODBC, &theApp.m_odbc_driver, &theApp.m_odbc_companion},
        {DBKIND_ORACLE, &theApp.m_ora_driver, &theApp.m_ora_companion},
        {7, &theApp.m_ora_driver, &theApp.m_ora_companion}, // unchanged
        {-1, &theApp.m_ora_driver, &theApp.m_ora_companion},
        {DBKIND_NONE, &theApp.m_null_driver, &theApp.m_null_companion},
        {5, &theApp.m_null_driver, &theApp.m_null_companion},
    };
    for (const auto& [kind, current, companion] : rows) {
        theApp.SelectDriver(kind);
        EXPECT_EQ(theApp.m_current_driver, current) << kind;
        EXPECT_EQ(theApp.m_companion_driver, companion) << kind;
    }
}

TEST(QelApp, BuildErrorTextTable)
{
    const std::string head = "アプリケーション実行中に以下のエラーが発生しました。\r\n\r\nエラー内容：\r\n";
    CErrorTextDriver silent("");
    CErrorTextDriver talking("ERROR:  relation \"t\" does not exist");
    // The text is built from the fixed head, the message, the driver's text if there is one, and
    // the code with the system's text if it is not 0. With both present the driver's part comes
    // first. An empty driver text gives the same result as no driver.
    struct Row {
        const char* name;
        unsigned code;
        CDbDriver* driver;
        std::string expected;
    } rows[] = {
        {"code 0, no driver", 0, nullptr, head + "接続できません"},
        {"driver with empty text", 0, &silent, head + "接続できません"},
        {"driver text", 0, &talking,
         head + "接続できません\r\n\r\nDBエラー詳細：\r\nERROR:  relation \"t\" does not exist"},
        {"system code", ENOENT, nullptr,
         head + "接続できません\r\n\r\nエラー詳細：コード=2\r\n" + platform::SystemErrorText(ENOENT)},
        {"driver and code", EACCES, &talking,
         head + "接続できません\r\n\r\nDBエラー詳細：\r\nERROR:  relation \"t\" does not exist"
                "\r\n\r\nエラー詳細：コード=13\r\n" + platform::SystemErrorText(EACCES)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Leaves a different error pending. It must not show up in the text, since the code comes
        // from the argument, yet it must be 0 afterwards. The "stale" string shows that the output
        // is replaced, not added to.
        platform::SetLastSystemError(EIO);
        std::string out = "stale";
        theApp.BuildErrorText("接続できません", row.code, row.driver, out);
        EXPECT_EQ(out, row.expected);
        EXPECT_EQ(platform::LastSystemError(), 0);
    }
    // The expected texts use the same function, so an empty system text would go unnoticed in the
    // table.
    EXPECT_FALSE(platform::SystemErrorText(ENOENT).empty());
}

TEST(QelApp, SecondErrorBoxShowsNoStaleCode)
{
    std::vector<std::string> texts;
    // The hook captures a local vector, so the earlier hook, which the call returns, has to be put
    // back before the test ends.
    auto previous = platform::SetMessageBoxHook([&texts](BoxKind kind, const std::string& text, const std::string&) {
        EXPECT_EQ(kind, BoxKind::Error);
        texts.push_back(text);
        return BoxAnswer::Ok;
    });
    platform::SetLastSystemError(ENOENT);
    // The code is read as an argument, before the box text is built. Building it resets the system
    // error, so the same expression gives ENOENT here and 0 on the next line, and the second box
    // has no code part.
    theApp.ErrorBoxID(IDS_NO_EXECUTING_DOCUMENT, platform::LastSystemError());
    theApp.ErrorBoxID(IDS_NO_EXECUTING_DOCUMENT, platform::LastSystemError());
    platform::SetMessageBoxHook(previous);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("コード=2"), std::string::npos);
    EXPECT_EQ(texts[1].find("コード="), std::string::npos);
    EXPECT_NE(texts[1].find("SQLを実行したﾄﾞｷｭﾒﾝﾄが存在しません。"), std::string::npos);
}

TEST(SplashDlg, ShorterStatusLeavesNothingOfTheLongerOne)
{
    CSplashDlg splash;
    splash.SetStatusText("設定を読み込み中です...ずっと長い状態の文字列がここに続きます");
    splash.SetStatusText("画面要素");
    EXPECT_EQ(splash.StatusText(), "画面要素");
    CSplashDlg fresh;
    fresh.SetStatusText("画面要素");
    // grab() paints the window into a picture without showing it. If the second text were drawn
    // over the first without clearing, the longer one would still be visible and the two pictures
    // would differ.
    QImage a = splash.grab().toImage();
    QImage b = fresh.grab().toImage();
    EXPECT_EQ(a, b);
    CSplashDlg empty;
    EXPECT_NE(a, empty.grab().toImage()); // the status text is really drawn
}

TEST_F(MainFrameTest, InstalledChildFactoryMakesEverySqlWindow)
{
    std::vector<std::pair<std::string, int>> calls;
    // Plays a factory: it notes its arguments, gives null for the missing file and otherwise a new
    // window that deletes itself on close. The title uses the count after the call was noted, so
    // the second window is "doc2".
    CMainFrame::SetSqlChildFactory([&calls](CMainFrame&, const std::string& path, int untitled) -> QMdiSubWindow* {
        calls.emplace_back(path, untitled);
        if (path == "/missing.sql")
            return nullptr;
        auto* child = new QMdiSubWindow;
        child->setAttribute(Qt::WA_DeleteOnClose);
        child->setWidget(new QPlainTextEdit);
        child->setWindowTitle(QStringLiteral("doc%1").arg(calls.size()));
        return child;
    });
    CMainFrame* frame = Start();
    frame->NewSqlWindow();
    EXPECT_EQ(frame->OpenDocumentFile("/missing.sql"), nullptr);
    CMainFrame::SetSqlChildFactory({});

    // The start-up window comes first because the factory was installed before Start(). Windows
    // without a file get an empty path and the next number; an opened file gets its path and 0.
    const std::vector<std::pair<std::string, int>> expected = {{"", 1}, {"", 2}, {"/missing.sql", 0}};
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(frame->m_mdi_area->subWindowList().size(), 2);
    EXPECT_EQ(frame->ActiveSqlChild()->windowTitle(), QStringLiteral("doc2")); // its own title is kept
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Error);
    // The numbering runs on from the windows the factory made. The failed open used up no number,
    // so this one is 3.
    frame->NewSqlWindow();
    EXPECT_EQ(frame->ActiveSqlChild()->windowTitle(), Q("新規SQLｽｸﾘﾌﾟﾄ3")); // the plain window again
}

TEST_F(MainFrameTest, StartUpEntersTheSqlExplorerRootWhenItExists)
{
    // The current folder belongs to the whole process, so it is put back before each row and at
    // the end.
    const QString before = QDir::currentPath();
    const std::string root = platform::FromUtf8(platform::CProfileStore::ConfigFolder()) + "/スクリプト";
    ASSERT_TRUE(platform::MakeFolders(platform::ToFsPath(root)));
    const std::pair<std::string, std::string> rows[] = {
        {root + "/なし", before.toStdString()}, // missing: the folder stays
        {root, platform::ToFsPath(root)},
    };
    for (const auto& [setting, expected] : rows) {
        QDir::setCurrent(before);
        theApp.m_settings.m_sqlexp_rootdir = setting;
        ASSERT_TRUE(theApp.m_settings.Save());
        Start();
        EXPECT_EQ(QDir::currentPath().toStdString(), expected);
        Restart();
    }
    QDir::setCurrent(before);
}

TEST_F(MainFrameTest, SqlExplorerShowsTheRootOpensScriptsAndCloseEndsItsWatches)
{
    const std::string root = platform::FromUtf8(platform::CProfileStore::ConfigFolder()) + "/sqlexp";
    // Creating "/sub" makes the root above it as well, so the file can be written there next.
    ASSERT_TRUE(platform::MakeFolders(platform::ToFsPath(root) + "/sub"));
    ASSERT_TRUE(platform::WriteFileAtomic(root + "/a.sql", "select 1;\r\n"));
    theApp.m_settings.m_sqlexp_rootdir = root;
    ASSERT_TRUE(theApp.m_settings.Save());
    CMainFrame* frame = Start();
    CSqlExplorerTree* tree = frame->m_sql_explorer_bar->Tree();
    ASSERT_NE(tree->RootItem(), nullptr);
    // The two children are the folder "sub" and the script. Expanding the folder adds a watch for
    // it to the root's, hence two watched paths.
    EXPECT_EQ(tree->RootItem()->childCount(), 2);
    tree->FindItemByPath(platform::ToFsPath(root) + "/sub")->setExpanded(true);
    EXPECT_EQ(tree->WatchedPaths().size(), 2);

    // A double click on a script opens it in an SQL window.
    const int before = int(frame->m_mdi_area->subWindowList().size());
    QTreeWidgetItem* script = tree->FindItemByPath(platform::ToFsPath(root) + "/a.sql");
    tree->setCurrentItem(script);
    tree->OnOpenItem(script);
    EXPECT_EQ(int(frame->m_mdi_area->subWindowList().size()), before + 1);

    ASSERT_TRUE(frame->close());
    // The frame's deletion is still pending here, so the tree can be read after the close. That
    // order shows that the close itself ends the watches and does not leave it to the destructor.
    EXPECT_TRUE(tree->WatchedPaths().isEmpty());
    DeliverDeletes();
}

TEST_F(MainFrameTest, ExplorerHostReachesTheFrameAndTheActiveView)
{
    CExplorerHost& host = CExplorerHost::Get();
    host.InsertTextIntoActiveView("x"); // no frame yet: nothing happens
    EXPECT_EQ(host.PropertyBar(), nullptr);

    // Installed before Start(), because the window under test is the one start-up opens and it
    // must have a real view to insert text into.
    CMainFrame::SetSqlChildFactory(&CChildFrame::Create);
    CMainFrame* frame = Start();
    CMainFrame::SetSqlChildFactory({});
    EXPECT_EQ(host.PropertyBar(), frame->m_property_bar);
    EXPECT_EQ(host.CompanionDriver(), theApp.m_companion_driver);
    // Changed in memory only and seen at once: the host reads the setting at each call and keeps
    // no copy.
    theApp.m_settings.m_db_bookmark = 1;
    EXPECT_TRUE(host.ShowsFavourites());
    theApp.m_settings.m_db_bookmark = 0;
    EXPECT_FALSE(host.ShowsFavourites());

    auto* child = qobject_cast<CChildFrame*>(frame->ActiveSqlChild());
    ASSERT_NE(child, nullptr);
    host.InsertTextIntoActiveView("emp,");
    std::string text;
    child->GetActiveView()->GetAllText(text);
    EXPECT_EQ(text, "emp,");

    child->GetActiveView()->SetModified(false);
    for (QMdiSubWindow* window : frame->m_mdi_area->subWindowList())
        window->close(); // without an active view nothing happens
    DeliverDeletes();
    ASSERT_EQ(frame->ActiveSqlChild(), nullptr);
    // There is nothing to compare; the call has to return without touching a view that is gone.
    host.InsertTextIntoActiveView("dept");
}

// The menus, toolbars and keys are the command table's: every menu item and
// button is one of its commands, in the menu its entry names, and every command
// of the table can be reached (a menu item, a button or a key of the frame's).
TEST_F(MainFrameTest, EveryCommandOfTheTableIsReachableAndEveryMenuItemComesFromIt)
{
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    std::set<int> reached;
    // A std::function, so the lambda can call itself for submenus. The path grows with each level
    // as menu texts joined by "/", the form the table's menu field uses. An ASSERT inside ends
    // just the menu being walked.
    std::function<void(QMenu*, const QString&)> walk = [&](QMenu* menu, const QString& path) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            if (a->menu()) {
                walk(a->menu(), path + u'/' + a->text());
                continue;
            }
            // The action's data holds the command id. Comparing the pointer with the frame's own
            // action shows that menu and table share one object, so a state set once shows
            // wherever the command appears.
            const CCommandTable::Entry* entry = CCommandTable::Find(a->data().toInt());
            ASSERT_NE(entry, nullptr) << a->text().toStdString() << " is not in the table";
            EXPECT_EQ(a, frame->Action(entry->id));
            EXPECT_EQ(path, Q(entry->menu)) << a->text().toStdString();
            reached.insert(entry->id);
        }
    };
    for (QAction* a : frame->menuBar()->actions())
        walk(a->menu(), a->text());
    for (QToolBar* bar : {frame->m_main_toolbar, frame->m_db_toolbar})
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            const CCommandTable::Entry* entry = CCommandTable::Find(a->data().toInt());
            ASSERT_NE(entry, nullptr) << a->text().toStdString() << " is not in the table";
            EXPECT_EQ(entry->bar == CCommandTable::Bar::Main, bar == frame->m_main_toolbar);
            reached.insert(entry->id);
        }
    // A key of the frame's own works whichever bars are shown.
    for (QAction* a : frame->actions())
        if (!a->shortcuts().isEmpty())
            reached.insert(a->data().toInt());
    for (const CCommandTable::Entry& entry : CCommandTable::Entries()) {
        if (entry.IsSeparator())
            continue;
        EXPECT_TRUE(reached.count(entry.id)) << entry.id << " cannot be reached";
        // A command without a menu has to be among the frame's own actions, so its key works even
        // while the toolbars are hidden.
        if (!entry.menu) {
            EXPECT_TRUE(frame->actions().contains(frame->Action(entry.id))) << entry.id;
        }
    }
}

// Every button shows a picture (theme or our own), greyed and faded when its
// command is off; the windows show the program's icon, not the toolkit's.
TEST_F(MainFrameTest, ToolbarPicturesLookOffWhenDisabledAndTheWindowsShowTheProgramIcon)
{
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    for (QToolBar* bar : {frame->m_main_toolbar, frame->m_db_toolbar})
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            const std::string name = a->text().toStdString();
            const QImage normal = a->icon().pixmap(16, 16, QIcon::Normal).toImage();
            const QImage disabled = a->icon().pixmap(16, 16, QIcon::Disabled).toImage();
            ASSERT_FALSE(normal.isNull()) << name;
            EXPECT_NE(normal, disabled) << name;
            int drawn = 0, opaque = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    // The off picture must be pure grey, with equal red, green and blue, and no
                    // pixel more than about half opaque. The normal one needs more than 10 visible
                    // pixels, so an empty picture does not pass.
                    const QRgb on = normal.pixel(x, y), off = disabled.pixel(x, y);
                    drawn += qAlpha(on) > 0;
                    opaque += qAlpha(off) > 128;
                    EXPECT_TRUE(qRed(off) == qGreen(off) && qGreen(off) == qBlue(off)) << name;
                }
            EXPECT_GT(drawn, 10) << name;
            EXPECT_EQ(opaque, 0) << name;
        }
    EXPECT_FALSE(QApplication::windowIcon().pixmap(32, 32).isNull());
    // Icons cannot be compared with ==. Equal cache keys mean both share the same data, so the
    // frame uses the application's icon and not one of its own.
    EXPECT_EQ(frame->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}
