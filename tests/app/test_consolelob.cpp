// The console grid's large-object items against the test server: the focus cell
// names the object; save, open and delete go through the companion driver.
#include "fakedriver.h"

#include "app/consolebar.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "controls/gridctrl.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "explorers/lobcommands.h"
#include "explorers/lobprogressdlg.h"
#include "platform/fileaccess.h"
#include "platform/ui/desktopopen.h"
#include "platform/ui/messagebox.h"
#include "platform/workfolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driverrows.h"
#include "pgtestserver.h"

// The test runs on the process-wide `theApp`: it swaps in drivers of its own, calls the console
// bar's commands directly and judges them by the saved file, the recorded hook calls and the
// server's catalogue.
TEST(ConsoleLargeObjects, OfferedOnPostgreSQLOnlyAndRunOnTheFocusCell)
{
    if (!theApp.GetMainFrame())
        theApp.InitInstance({});
    CConsoleBar* bar = theApp.GetMainFrame()->m_console_bar;
    CDbDriver* current = theApp.m_current_driver;
    CDbDriver* companion = theApp.m_companion_driver;

    // A change of `m_kind` is enough to ask the question again, since the bar looks at the driver
    // that `theApp` points to; no connection is made for these four kinds.
    CFakeDriver other;
    theApp.m_current_driver = &other;
    for (int kind : {DBKIND_NONE, DBKIND_MYSQL, DBKIND_ODBC, DBKIND_ORACLE}) {
        other.m_kind = kind;
        EXPECT_FALSE(bar->HasLargeObjects()) << kind;
    }

    PgServer server;
    ASSERT_TRUE(ReadServer(server));
    CPostgreSQLDriver pg, pgCompanion;
    ASSERT_TRUE(ConnectToPgServer(pg, server));
    ASSERT_TRUE(ConnectToPgServer(pgCompanion, server));
    // A session-level advisory lock stays with this connection until it ends, so another session
    // that asks for the same key waits here until then.
    QueryRows(pgCompanion, "select pg_advisory_lock(724101)");
    theApp.m_current_driver = &pg;
    theApp.m_companion_driver = &pgCompanion;
    EXPECT_TRUE(bar->HasLargeObjects());

    // With 0 as the first argument the server picks a free oid, so the test has to take the number
    // from the result row.
    const Rows made = QueryRows(pg, "select lo_from_bytea(0, convert_to('console text', 'UTF8'))");
    ASSERT_EQ(made.size(), 1u);
    const std::string oid = made[0][0];
    CGridCtrl* grid = bar->m_grid;
    grid->SetRowCount(0);
    grid->SetColumnCount(2);
    grid->SetRowCount(2);
    // Row 0 and column 0 are fixed in this 2 by 2 grid, which leaves (1, 1) as the one ordinary
    // cell. It holds the oid and the focus.
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    grid->SetCellText(1, 1, oid);
    grid->SetFocusCell(1, 1);

    std::vector<std::string> boxes;
    // The answer Ok also confirms the delete question. The hook holds a reference to the local
    // `boxes`, so it must be cleared before the test returns; the same goes for `opened` and
    // `saved` below.
    platform::SetMessageBoxHook([&boxes](platform::BoxKind, const std::string& text, const std::string&) {
        boxes.push_back(text);
        return platform::BoxAnswer::Ok;
    });
    std::vector<std::string> opened;
    platform::SetDesktopOpenHook([&opened](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    const std::string saved = platform::PrivateWorkFolder() + "console-saved.txt";
    CLobCommands::SetFileChooser([&saved](bool, const std::string&, std::string& path) {
        path = saved;
        return true;
    });

    // Saving and opening must come before the delete, which removes the object they read.
    bar->SaveLargeObject();
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(saved, bytes));
    EXPECT_EQ(bytes, "console text");
    bar->OpenLargeObject();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], platform::ToFsPath(CLobProgressDlg::WorkFileBase() + ".txt"));
    bar->DeleteLargeObject();
    // The count is asked over `pg`, so a delete made in the `pgCompanion` session shows as 0 only
    // once it is committed.
    EXPECT_EQ(QueryRows(pg, "select count(*) from pg_largeobject_metadata where oid = " + oid)[0][0], "0");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1], oid + "を削除します。よろしいですか？");
    EXPECT_EQ(boxes[2], "「" + oid + "」 は削除されました。");

    platform::RemoveFile(saved);
    CLobProgressDlg::DeleteWorkFiles();
    CLobCommands::SetFileChooser({});
    platform::SetDesktopOpenHook({});
    platform::SetMessageBoxHook({});
    // The earlier pointers go back before `pg` and `pgCompanion` are destroyed at the end of the
    // scope.
    theApp.m_current_driver = current;
    theApp.m_companion_driver = companion;
}
