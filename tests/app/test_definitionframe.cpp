// Definition documents from the DB explorer of the workspace's own window, connected
// to the test PostgreSQL server: one table's sheet and the whole table folder, with the
// header texts from the "ExcelPrint" settings.
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "drivers/dbdriver.h"
#include "explorers/dbexplorerbar.h"
#include "explorers/dbexplorermenu.h"
#include "explorers/dbexplorertree.h"
#include "explorers/definitioncommands.h"
#include "pgconnectparams.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"
#include "util/objkinds.h"

#include "../explorers/workbookreader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// Builds the whole application for a test and takes it down again. `InitInstance` makes the main
// window, the test connects it and runs commands on its explorer tree, and the hooks stand in for
// the message boxes and the save prompt. The result is read back from the workbook at `m_path` and
// from `boxes`.
class DefinitionFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetMessageBoxHook([this](platform::BoxKind, const std::string& text, const std::string&) {
            boxes.push_back(text);
            return platform::BoxAnswer::Ok;
        });
        CDefinitionCommands::SetSavePrompt([this](const std::string&, std::string& path) {
            path = m_path;
            return true;
        });
        ASSERT_TRUE(theApp.InitInstance({}));
    }

    void TearDown() override
    {
        // The table has to go while the window and its connection still exist. If the connection
        // failed, there is nothing to drop.
        if (theApp.m_current_driver && theApp.m_current_driver->IsConnected())
            Run("DROP TABLE IF EXISTS frame_def_emp");
        if (CMainFrame* frame = theApp.GetMainFrame()) {
            frame->close();
            // `sendPostedEvents` carries out deletions queued by `deleteLater`, which would
            // otherwise wait for an event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The frame is asked for again instead of reusing `frame`, which the events just delivered
        // may have deleted; `delete` does nothing on a null pointer.
        delete theApp.GetMainFrame();
        theApp.ExitInstance();
        CDefinitionCommands::SetSavePrompt({});
        platform::SetMessageBoxHook({});
    }

    void Run(const char* sql)
    {
        theApp.m_current_driver->SetSQL(sql);
        ASSERT_EQ(theApp.m_current_driver->Execute(), DBRES_OK) << sql;
    }

    QTemporaryDir m_dir;
    // The initializer uses `m_dir`, so that member must stay declared above this one. The path is
    // kept in the program's own form and turned back with `ToFsPath` for reading.
    std::string m_path = platform::FromFsPath(m_dir.filePath("frame.xlsx").toStdString());
    std::vector<std::string> boxes;
};

TEST_F(DefinitionFrameTest, TableAndFolderFromTheExplorerOfTheWindow)
{
    PgServer server;
    ASSERT_TRUE(ReadServer(server));
    // The two settings are filled in before the sheet is written; they are expected in cells C3
    // and G2.
    theApp.m_settings.m_xls_system = "販売管理";
    theApp.m_settings.m_xls_mk_man = "山田";
    CMainFrame* frame = theApp.GetMainFrame();
    frame->Connect(PgConnectParams(server));
    ASSERT_TRUE(theApp.m_companion_driver->IsConnected()) << (boxes.empty() ? "" : boxes[0]);
    Run("DROP TABLE IF EXISTS frame_def_emp");
    Run("CREATE TABLE frame_def_emp (id integer PRIMARY KEY, name text)");

    CDbExplorerTree* tree = frame->m_db_explorer_bar->Tree();
    // Fetches run in the background; those already under way must end before the folder is looked
    // up.
    tree->WaitForFetches();
    QTreeWidgetItem* tables = tree->FolderOfKind(OBJKIND_TABLE);
    ASSERT_NE(tables, nullptr);
    // Expanding the folder starts the loading of its tables. The wait below ends when the kind is
    // loaded and no fetch is running, or fails after 10 seconds.
    tables->setExpanded(true);
    ASSERT_TRUE(platform::WaitWithEvents([&] { return tree->IsKindLoaded(OBJKIND_TABLE) && !tree->IsFetching(); }, 10000));
    QTreeWidgetItem* emp = nullptr;
    for (int i = 0; i < tables->childCount(); ++i)
        if (tree->GetItemText(tables->child(i)) == "frame_def_emp")
            emp = tables->child(i);
    ASSERT_NE(emp, nullptr);

    boxes.clear();
    // `PrepareMenu` must come first: it tells the tree which item is meant, since `RunCommand`
    // takes just the command.
    tree->PrepareMenu(emp);
    tree->RunCommand(CDbExplorerMenu::ID_OUTPUT_DEFINITION);
    ASSERT_EQ(boxes, std::vector<std::string>{"「frame_def_emp」の定義書が「" + m_path + "」に出力されました。"});
    QJsonObject book = ReadWorkbook(platform::ToFsPath(m_path));
    QJsonObject cells = book["sheets"].toArray()[0].toObject()["cells"].toObject();
    EXPECT_EQ(cells["C1"].toObject()["v"].toString(), u"frame_def_emp");
    EXPECT_EQ(cells["C3"].toObject()["v"].toString(), u"販売管理");
    EXPECT_EQ(cells["G2"].toObject()["v"].toString(), u"山田");
    EXPECT_EQ(cells["B11"].toObject()["v"].toString(), u"id");

    boxes.clear();
    // With the folder as the item, the command writes one book for its tables to the same path, so
    // the file has to be read again.
    tree->PrepareMenu(tables);
    tree->RunCommand(CDbExplorerMenu::ID_OUTPUT_DEFINITIONS);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("定義書が「" + m_path + "」に出力されました。"), std::string::npos) << boxes[0];
    book = ReadWorkbook(platform::ToFsPath(m_path));
    const QJsonArray sheets = book["sheets"].toArray();
    ASSERT_GE(sheets.size(), 2);
    // The database may hold other tables, so the sheet is looked for by name and not by position.
    bool found = false;
    for (const auto& sheet : sheets)
        found = found || sheet.toObject()["name"].toString() == u"frame_def_emp";
    EXPECT_TRUE(found);
}

} // namespace
