// The DB explorer's export and import commands in the workspace, against the test
// server: the explorer hands the SELECT of the search-condition dialog and the
// chosen file to the active SQL window, whose worker writes only the matching rows;
// an import into a table named with a blank and holding a column "Name".
#include "pgtestserver.h"

#include "app/childframe.h"
#include "app/consolebar.h"
#include "app/consolelogedit.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "controls/filedialogex.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "explorers/dbexplorerbar.h"
#include "explorers/searchconditiondlg.h"
#include "platform/fileaccess.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"
#include "util/objkinds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTimer>

#include <unistd.h>

namespace {

// Each test gets a private table on the real server, a live SQL window in the main frame and an
// explorer tree with that table's item selected for its menu. SetUp connects two drivers and swaps
// them into theApp, because the commands under test reach the database through that global. A test
// then sets the answer for the file choice, runs a menu command on the tree, waits until the frame
// counts no run in progress and compares the file or the table. TearDown undoes this in reverse,
// dropping the table while m_current is still connected.
class ExplorerCsvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetMessageBoxHook([this](platform::BoxKind, const std::string& text, const std::string&) {
            m_boxes.push_back(text);
            return platform::BoxAnswer::Ok;
        });
        // The frame is built by the first test and reused by later ones in the same process, so
        // whatever a test changes on it must be put back in TearDown.
        if (!theApp.GetMainFrame())
            theApp.InitInstance({});
        m_frame = theApp.GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        ASSERT_TRUE(ReadServer(m_server));
        for (CPostgreSQLDriver* driver : {&m_current, &m_companion}) {
            driver->LoadClientLibrary();
            driver->SetDatabaseName(m_server["db_utf8"].c_str());
            driver->SetPort(m_server["port"].c_str());
            ASSERT_TRUE(driver->Connect(m_server["user"].c_str(), m_server["password"].c_str(),
                                        m_server["host"].c_str()));
        }
        // The previous drivers are kept because the fixture's own are members and die with it;
        // theApp must not go on pointing at them.
        m_saved_current = theApp.m_current_driver;
        m_saved_companion = theApp.m_companion_driver;
        theApp.m_current_driver = &m_current;
        theApp.m_companion_driver = &m_companion;
        // The process id keeps parallel runs from sharing a table. The blanks and capitals make
        // quotes necessary in every statement, or PostgreSQL would reject or fold the name.
        m_table = "Exp Csv " + std::to_string(::getpid());
        Run("DROP TABLE IF EXISTS \"" + m_table + "\"");
        Run("CREATE TABLE \"" + m_table + "\" (id int PRIMARY KEY, \"Name\" text)");
        Run("INSERT INTO \"" + m_table + "\" VALUES (1, 'a'), (2, 'b'), (3, 'b')");
        m_dir = ::testing::TempDir() + "explorercsv_" + std::to_string(::getpid());
        platform::MakeFolders(m_dir);

        // The factory is set only for this one window and emptied straight after, so no later code
        // in the process inherits it.
        CMainFrame::SetSqlChildFactory(&CChildFrame::Create);
        QMdiSubWindow* child = m_frame->NewSqlWindow();
        CMainFrame::SetSqlChildFactory({});
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(m_frame->ActiveSqlChild(), child);
        m_tree = m_frame->m_db_explorer_bar->Tree();
        m_tree->ClearTree();
        m_tree->BuildTree();
        Settle();
        QTreeWidgetItem* tables = m_tree->FolderOfKind(OBJKIND_TABLE);
        ASSERT_NE(tables, nullptr);
        // The tables are looked up only after the folder is expanded and Settle has waited for the
        // fetches that this may start.
        tables->setExpanded(true);
        Settle();
        for (int i = 0; i < tables->childCount(); ++i)
            if (m_tree->GetItemText(tables->child(i)) == m_table)
                m_item = tables->child(i);
        ASSERT_NE(m_item, nullptr);
        m_tree->PrepareMenu(m_item);
        Settle();
    }

    void TearDown() override
    {
        // googletest runs TearDown even when an assertion stopped SetUp, so the pointer may still
        // be null here.
        if (m_tree) {
            m_tree->SetFileChooser({});
            m_tree->ClearTree();
        }
        // Closing the active child makes another one active, so the loop runs until the frame has
        // none left.
        while (m_frame && m_frame->ActiveSqlChild())
            m_frame->ActiveSqlChild()->close();
        // The closed window goes now, joining its view's finished worker.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (m_current.IsConnected())
            Run("DROP TABLE IF EXISTS \"" + m_table + "\"");
        theApp.m_current_driver = m_saved_current;
        theApp.m_companion_driver = m_saved_companion;
        m_companion.Disconnect();
        m_current.Disconnect();
        platform::SetMessageBoxHook({});
    }

    void Run(const std::string& sql)
    {
        m_current.SetSQL(sql.c_str());
        ASSERT_EQ(m_current.Execute(), DBRES_OK) << sql;
    }
    // Waits for the tree's fetches first and then handles the events they left queued; the other
    // order could miss results that arrive during the wait.
    void Settle()
    {
        m_tree->WaitForFetches();
        QCoreApplication::processEvents();
    }
    // A command returns before its worker is done. The wait ends when m_executing is back at 0,
    // and the extra event pass handles what was still queued then.
    void WaitForRun()
    {
        platform::WaitWithEvents([this] { return m_frame->m_executing.load() == 0; });
        QCoreApplication::processEvents();
    }
    // The path is captured by value because the chooser stays installed after this call, until
    // TearDown empties it.
    void AnswerFile(const std::string& path)
    {
        m_tree->SetFileChooser([path](const CFileDialogEx&, std::string& chosen, int& filter) {
            chosen = path;
            filter = 1;
            return true;
        });
    }

    CMainFrame* m_frame = nullptr;
    CDbExplorerTree* m_tree = nullptr;
    QTreeWidgetItem* m_item = nullptr;
    PgServer m_server;
    CPostgreSQLDriver m_current, m_companion;
    CDbDriver* m_saved_current = nullptr;
    CDbDriver* m_saved_companion = nullptr;
    std::string m_table, m_dir;
    std::vector<std::string> m_boxes;
};

TEST_F(ExplorerCsvTest, ExportWithAConditionWritesOnlyTheMatchingRows)
{
    const std::string path = m_dir + "/matching.csv";
    AnswerFile(path);
    bool answered = false;
    // The timer has to be armed before RunCommand, which blocks in the modal dialog; the dialog's
    // own event loop then fires it. If another widget or none is modal, answered stays false and
    // the test fails below.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<CSearchConditionDlg*>(QApplication::activeModalWidget())) {
            answered = true;
            // Column 1 is "Name", counting from 0. The condition b matches rows 2 and 3 and leaves
            // out row 1, which holds a.
            dialog->ConditionEdit(1)->setText(QStringLiteral("b"));
            dialog->OnOK();
        }
    });
    m_tree->RunCommand(CDbExplorerMenu::ID_EXPORT_WITH_CONDITION);
    WaitForRun();
    ASSERT_TRUE(answered);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes)) << (m_boxes.empty() ? "" : m_boxes.back());
    // The exact bytes matter: no header line, quotes around the integer too, and CR LF after the
    // last row as well.
    EXPECT_EQ(bytes, "\"2\",\"b\"\r\n\"3\",\"b\"\r\n");
}

TEST_F(ExplorerCsvTest, ImportGoesIntoTheQuotedTable)
{
    const std::string path = m_dir + "/import.csv";
    // The ids 10 and 11 stay clear of the rows 1 to 3 from SetUp, which would violate the primary
    // key.
    ASSERT_TRUE(platform::WriteFileAtomic(path, "\"10\",\"x\"\r\n\"11\",\"y\"\r\n"));
    AnswerFile(path);
    m_tree->RunCommand(CDbExplorerMenu::ID_IMPORT);
    WaitForRun();
    // Counting only x and y leaves the three rows from SetUp out, so 2 means both lines of the
    // file arrived in the right column.
    m_current.SetSQL(("SELECT count(*) FROM \"" + m_table + "\" WHERE \"Name\" IN ('x','y')").c_str());
    ASSERT_EQ(m_current.Execute(), DBRES_OK);
    std::string count;
    m_current.GetValue(0, count);
    EXPECT_EQ(count, "2") << m_frame->m_console_bar->m_log->GetText();
}

} // namespace
