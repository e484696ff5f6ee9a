// The DB explorer's administrative commands against the test MariaDB server: KILL of
// a listed process ends that connection, KILL of an id the server does not know
// reports the server's error and keeps the entry, FLUSH PRIVILEGES succeeds.
#include "drivers/mysql/mysqldriver.h"
#include "driverrows.h"
#include "explorers/dbexplorertree.h"
#include "pgtestserver.h"
#include "platform/ui/messagebox.h"
#include "testexplorerhost.h"
#include "util/objkinds.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

using M = CDbExplorerMenu;

class MySqlExplorerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ReadMariaDbServer(m_server));
        ASSERT_TRUE(Connect(m_driver));
        m_host.Install(&m_driver);
        platform::SetMessageBoxHook([this](platform::BoxKind, const std::string& text, const std::string&) {
            m_boxes.push_back(text);
            return platform::BoxAnswer::Ok;
        });
    }

    void TearDown() override
    {
        m_tree.reset();
        platform::SetMessageBoxHook({});
        m_host.Uninstall();
    }

    bool Connect(CMySQLDriver& driver)
    {
        if (!driver.IsClientLibraryLoaded() && !driver.LoadClientLibrary())
            return false;
        driver.SetDatabaseName(m_server["db_utf8"].c_str());
        driver.SetUnixSocket(m_server["socket"].c_str());
        return driver.Connect(m_server["user"].c_str(), m_server["password"].c_str(), "localhost");
    }

    void Settle()
    {
        m_tree->WaitForFetches();
        QCoreApplication::processEvents();
    }

    QTreeWidgetItem* ProcessNamed(const std::string& prefix)
    {
        QTreeWidgetItem* folder = m_tree->FolderOfKind(OBJKIND_PROCESS);
        for (int i = 0; folder && i < folder->childCount(); ++i)
            if (m_tree->GetItemText(folder->child(i)).rfind(prefix, 0) == 0)
                return folder->child(i);
        return nullptr;
    }

    PgServer m_server;
    CMySQLDriver m_driver;
    CTestExplorerHost m_host;
    std::unique_ptr<CDbExplorerTree> m_tree;
    std::vector<std::string> m_boxes;
};

TEST_F(MySqlExplorerTest, KillEndsTheListedProcessAndFlushReloadsPrivileges)
{
    CMySQLDriver victim;
    ASSERT_TRUE(Connect(victim));
    const Rows id = QueryRows(victim, "SELECT CONNECTION_ID()");
    ASSERT_EQ(id.size(), 1u);
    const std::string victimId = id[0][0];

    m_tree = std::make_unique<CDbExplorerTree>();
    m_tree->BuildTree();
    Settle();
    ASSERT_NE(m_tree->FolderOfKind(OBJKIND_PROCESS), nullptr);
    m_tree->FolderOfKind(OBJKIND_PROCESS)->setExpanded(true);
    Settle();
    QTreeWidgetItem* item = ProcessNamed(victimId + " (");
    ASSERT_NE(item, nullptr) << victimId;

    m_tree->PrepareMenu(item);
    Settle();
    m_boxes.clear();
    m_tree->RunCommand(M::ID_KILL_PROCESS);
    Settle();
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_NE(m_boxes[1].find("のKILL処理が完了しました。"), std::string::npos) << m_boxes[1];
    EXPECT_EQ(ProcessNamed(victimId + " ("), nullptr);
    victim.SetSQL("SELECT 1");
    EXPECT_EQ(victim.Execute(), DBRES_ERROR); // its connection is gone

    // An id the server does not know: its error, and the entry stays.
    QTreeWidgetItem* ghost = m_tree->NewItem(m_tree->FolderOfKind(OBJKIND_PROCESS), nullptr,
                                             "99999999 (ghost@nowhere)", OBJKIND_PROCESS, 0);
    m_tree->PrepareMenu(ghost);
    Settle();
    m_boxes.clear();
    m_tree->RunCommand(M::ID_KILL_PROCESS);
    Settle();
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1].rfind("ﾌﾟﾛｾｽのKILL処理中にｴﾗｰが発生しました。|", 0), 0u) << m_boxes[1];
    EXPECT_GT(m_boxes[1].size(), std::string("ﾌﾟﾛｾｽのKILL処理中にｴﾗｰが発生しました。|").size());
    EXPECT_NE(ProcessNamed("99999999 ("), nullptr);

    m_tree->PrepareMenu(m_tree->Root());
    Settle();
    m_boxes.clear();
    m_tree->RunCommand(M::ID_FLUSH_PRIVILEGES);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1], "権限情報の再読み込みが完了しました。");
}

} // namespace
