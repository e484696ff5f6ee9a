// The DB explorer's large-object commands against the test server: upload into the
// large-object folder, save, open and delete, through the transfer dialog and the
// real driver. The objects are counted by the driver tests too: both take the same
// advisory lock.
#include "drivers/postgresql/postgresqldriver.h"
#include "explorers/dbexplorertree.h"
#include "explorers/lobcommands.h"
#include "explorers/lobprogressdlg.h"
#include "platform/fileaccess.h"
#include "platform/ui/desktopopen.h"
#include "platform/ui/messagebox.h"
#include "platform/workfolder.h"
#include "testexplorerhost.h"
#include "util/objkinds.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>

#include "driverrows.h"
#include "pgtestserver.h"

namespace {

// The fixture sends the commands' contacts with the desktop to hooks: boxes are answered Ok,
// opened paths are noted, and the file chooser returns m_chosen. The tree is built last, when the
// connection, the lock and the hooks are in place.
class PgLobCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ReadServer(m_server));
        ASSERT_TRUE(ConnectToPgServer(m_driver, m_server));
        // Waits until no other session holds the lock. It belongs to the session, so it covers
        // everything the test does on this connection.
        QueryRows(m_driver, "select pg_advisory_lock(724101)");
        m_host.Install(&m_driver);
        platform::SetMessageBoxHook([this](platform::BoxKind, const std::string& text, const std::string&) {
            m_boxes.push_back(text);
            return platform::BoxAnswer::Ok;
        });
        platform::SetDesktopOpenHook([this](const std::string& path) {
            m_opened.push_back(path);
            return true;
        });
        // One chooser serves uploads and saves alike. It reads m_chosen when it is called, so a
        // test sets the path just before the command.
        CLobCommands::SetFileChooser([this](bool, const std::string&, std::string& path) {
            path = m_chosen;
            return true;
        });
        // The name ends in a slash, so file names are simply appended; it is converted with
        // ToFsPath where the file system is used.
        m_folder = platform::PrivateWorkFolder() + "commands/";
        std::filesystem::create_directory(platform::ToFsPath(m_folder));
        m_tree = std::make_unique<CDbExplorerTree>();
        m_tree->BuildTree();
        Settle();
    }
    void TearDown() override
    {
        // The tree is released while the host is still installed, and the files and hooks follow.
        m_tree.reset();
        std::filesystem::remove_all(platform::ToFsPath(m_folder));
        CDbExplorerTree::DeleteLobWorkFiles();
        CLobCommands::SetFileChooser({});
        platform::SetDesktopOpenHook({});
        platform::SetMessageBoxHook({});
        m_host.Uninstall();
    }
    void Settle()
    {
        m_tree->WaitForFetches();
        QCoreApplication::processEvents();
    }
    std::string Count(const std::string& name)
    {
        // The name goes into the statement as a number, so it must be the object's oid. A query
        // without rows gives an empty text, which is neither "0" nor "1".
        const Rows rows = QueryRows(m_driver, "select count(*) from pg_largeobject_metadata where oid = " + name);
        return rows.empty() ? std::string() : rows[0][0];
    }
    QTreeWidgetItem* Child(QTreeWidgetItem* folder, const std::string& name)
    {
        for (int i = 0; i < folder->childCount(); ++i)
            if (m_tree->GetItemText(folder->child(i)) == name)
                return folder->child(i);
        return nullptr;
    }

    PgServer m_server;
    CPostgreSQLDriver m_driver;
    CTestExplorerHost m_host;
    std::unique_ptr<CDbExplorerTree> m_tree;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_opened;
    std::string m_chosen;
    std::string m_folder;
};

} // namespace

// The steps build on each other: two uploads of one file, then the second object is saved, opened
// and deleted, and the first is deleted last.
TEST_F(PgLobCommandsTest, UploadSaveOpenAndDeleteFromTheLargeObjectFolder)
{
    QTreeWidgetItem* folder = m_tree->FolderOfKind(OBJKIND_LARGE_OBJECT);
    ASSERT_NE(folder, nullptr);
    const std::string source = m_folder + "notes.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // upload reads it.
    std::ofstream(platform::ToFsPath(source)) << "large object text\n";

    // Into a folder that was never expanded: a fresh fetch selects the new object.
    m_chosen = source;
    CLobCommands::OnNewLargeObject(*m_tree, folder);
    Settle();
    ASSERT_TRUE(m_boxes.empty()) << m_boxes[0];
    // Looked up again, because the fetch may have replaced the folder's item.
    folder = m_tree->FolderOfKind(OBJKIND_LARGE_OBJECT);
    ASSERT_NE(m_tree->currentItem(), nullptr);
    ASSERT_EQ(m_tree->currentItem()->parent(), folder);
    const std::string first = m_tree->GetItemText(m_tree->currentItem());
    EXPECT_EQ(Count(first), "1");

    // Into the expanded folder: added as its last child and selected.
    CLobCommands::OnNewLargeObject(*m_tree, folder);
    Settle();
    QTreeWidgetItem* item = m_tree->currentItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(folder->indexOfChild(item), folder->childCount() - 1);
    const std::string second = m_tree->GetItemText(item);
    EXPECT_NE(second, first);
    EXPECT_EQ(Count(second), "1");

    m_chosen = m_folder + "saved.txt";
    CLobCommands::OnSaveLargeObject(*m_tree, item);
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(m_chosen, bytes));
    EXPECT_EQ(bytes, "large object text\n");
    // The message about the saved file is the first box of the test; both uploads ran without one.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "「" + second + "」 は 「" + m_chosen + "」 に保存されました。");

    CLobCommands::OnOpenLargeObject(*m_tree, item);
    ASSERT_EQ(m_opened.size(), 1u);
    // The hook gets the path in the file system's form, so the expected one is converted too.
    EXPECT_EQ(m_opened[0], platform::ToFsPath(CLobProgressDlg::WorkFileBase() + ".txt"));

    CLobCommands::OnDeleteLargeObject(*m_tree, item);
    EXPECT_EQ(Count(second), "0");
    // The entry has left the folder, so item must not be used from here on; the first object is
    // found by its name instead.
    EXPECT_EQ(Child(folder, second), nullptr);
    CLobCommands::OnDeleteLargeObject(*m_tree, Child(folder, first));
    EXPECT_EQ(Count(first), "0");
    EXPECT_EQ(m_boxes.size(), 3u); // the two questions, no error
}
