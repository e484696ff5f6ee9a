// The DB explorer's session command against the Oracle call-library stand-in: the
// session list comes from the stand-in's V$SESSION, and KILL SESSION sends the
// statement with the listed SID and serial number. The stand-in knows no ALTER
// SYSTEM, so its refusal stands for a server's: the error box, and the entry stays.
#include "drivers/oracle/oracledriver.h"
#include "explorers/dbexplorertree.h"
#include "platform/ui/messagebox.h"
#include "standins/ora7/ora7control.h"
#include "testexplorerhost.h"
#include "util/objkinds.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {

using M = CDbExplorerMenu;

class OraExplorerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ora7ctl_reset();
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/varnolt-oraexp-XXXXXX";
        const char* dir = ::mkdtemp(tmpl);
        ASSERT_NE(dir, nullptr);
        m_dir = dir;
        m_path = m_dir + "/db.ora7";
        ASSERT_EQ(ora7ctl_create_database(m_path.c_str(), "8.1", "ADMIN", "secret"), 0);
        for (COracleDriver* driver : {&m_driver, &m_other}) {
            ASSERT_TRUE(driver->LoadClientLibrary());
            ASSERT_TRUE(driver->Connect("admin", "secret", m_path.c_str()));
        }
        m_host.Install(&m_driver);
        // The hook keeps each text and answers Ok, so the question before the kill goes through
        // without a user. It captures this and so has to be removed before the fixture ends.
        platform::SetMessageBoxHook([this](platform::BoxKind, const std::string& text, const std::string&) {
            m_boxes.push_back(text);
            return platform::BoxAnswer::Ok;
        });
    }

    void TearDown() override
    {
        // The tree goes first, while the host and the connection it works with are still there.
        m_tree.reset();
        platform::SetMessageBoxHook({});
        m_host.Uninstall();
        m_other.Disconnect();
        m_driver.Disconnect();
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    void Settle()
    {
        // Needs a tree: wait for the fetches, then let the event loop handle what they posted.
        m_tree->WaitForFetches();
        QCoreApplication::processEvents();
    }

    static std::string CallLog()
    {
        // The first call has no buffer and only asks for the length. One byte more holds the
        // terminator, which the resize cuts off again: a log of 40 characters is read into 41
        // bytes and returned as 40.
        std::string log(static_cast<size_t>(ora7ctl_call_log(nullptr, 0)) + 1, '\0');
        ora7ctl_call_log(log.data(), static_cast<int>(log.size()));
        log.resize(log.size() - 1);
        return log;
    }

    std::string m_dir, m_path;
    COracleDriver m_driver, m_other;
    CTestExplorerHost m_host;
    std::unique_ptr<CDbExplorerTree> m_tree;
    std::vector<std::string> m_boxes;
};

TEST_F(OraExplorerTest, KillSessionSendsTheListedSidAndSerial)
{
    m_tree = std::make_unique<CDbExplorerTree>();
    m_tree->BuildTree();
    Settle();
    QTreeWidgetItem* folder = m_tree->FolderOfKind(OBJKIND_SESSION);
    ASSERT_NE(folder, nullptr);
    folder->setExpanded(true);
    Settle();
    ASSERT_GE(folder->childCount(), 2) << (m_boxes.empty() ? "" : m_boxes[0]);
    QTreeWidgetItem* session = folder->child(1);
    const std::string name = m_tree->GetItemText(session);
    const size_t dash = name.find('-');
    ASSERT_NE(dash, std::string::npos) << name;

    m_tree->PrepareMenu(session);
    Settle();
    // Boxes and log are emptied after the menu is prepared, so what is checked below comes from
    // the command alone.
    m_boxes.clear();
    ora7ctl_clear_log();
    m_tree->RunCommand(M::ID_KILL_SESSION);
    Settle();
    // The entry reads SID, dash, serial number, while the statement wants a comma: "12-345" must
    // be sent as '12,345'.
    const std::string sent = "ALTER SYSTEM KILL SESSION '" + name.substr(0, dash) + "," + name.substr(dash + 1) + "'";
    EXPECT_NE(CallLog().find(sent), std::string::npos) << CallLog();
    // First the question, then the error box.
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0], name + "を強制切断します。よろしいですか？");
    // rfind with position 0 tests for a prefix; the message after the bar is left open.
    EXPECT_EQ(m_boxes[1].rfind("ｾｯｼｮﾝの強制切断中にｴﾗｰが発生しました。|", 0), 0u) << m_boxes[1];
    EXPECT_EQ(m_tree->GetItemText(folder->child(1)), name); // the entry stays
}

} // namespace
