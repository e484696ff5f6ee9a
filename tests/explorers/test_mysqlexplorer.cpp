// The DB explorer's administrative commands against the test MariaDB server: KILL of
// a listed process ends that connection, KILL of an id the server does not know
// reports the server's error and keeps the entry, FLUSH PRIVILEGES succeeds; and a
// table's definition document; the search-condition dialog's SELECT on MariaDB.
#include "drivers/mysql/mysqldriver.h"
#include "driverrows.h"
#include "explorers/dbexplorertree.h"
#include "explorers/definitionoutputrun.h"
#include "explorers/searchconditiondlg.h"
#include "pgtestserver.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"
#include "testexplorerhost.h"
#include "workbookreader.h"
#include "util/objkinds.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

namespace {

using M = CDbExplorerMenu;

// Connects a driver to the test server and makes it the explorer's connection. Tests that need the
// tree build it themselves; message boxes are recorded and answered with Ok.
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
        // The tree goes first, while the driver it works with is still installed.
        m_tree.reset();
        platform::SetMessageBoxHook({});
        m_host.Uninstall();
    }

    // Also used for a second, independent connection. The client library is loaded only if that
    // has not happened yet. With "localhost" the MySQL client goes through the Unix socket set
    // before.
    bool Connect(CMySQLDriver& driver)
    {
        if (!driver.IsClientLibraryLoaded() && !driver.LoadClientLibrary())
            return false;
        driver.SetDatabaseName(m_server["db_utf8"].c_str());
        driver.SetUnixSocket(m_server["socket"].c_str());
        return driver.Connect(m_server["user"].c_str(), m_server["password"].c_str(), "localhost");
    }

    // The tree fetches in the background. Waiting for the fetches and then handling the queued
    // events brings the results into the tree, so item checks belong after this call.
    void Settle()
    {
        m_tree->WaitForFetches();
        QCoreApplication::processEvents();
    }

    // Finds an entry whose text starts with the prefix; callers include " (" so that id 12 does
    // not match 123. Without a process folder the loop does not run and the result is null.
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
    // The victim asks the server for its own id, which ties the entry in the tree to this very
    // connection.
    const Rows id = QueryRows(victim, "SELECT CONNECTION_ID()");
    ASSERT_EQ(id.size(), 1u);
    const std::string victimId = id[0][0];

    m_tree = std::make_unique<CDbExplorerTree>();
    m_tree->BuildTree();
    Settle();
    ASSERT_NE(m_tree->FolderOfKind(OBJKIND_PROCESS), nullptr);
    // The entries are looked for only after the folder was opened and its contents have been
    // fetched.
    m_tree->FolderOfKind(OBJKIND_PROCESS)->setExpanded(true);
    Settle();
    QTreeWidgetItem* item = ProcessNamed(victimId + " (");
    ASSERT_NE(item, nullptr) << victimId;

    // The menu is prepared for an item first, and the command then acts on that item.
    m_tree->PrepareMenu(item);
    Settle();
    m_boxes.clear();
    m_tree->RunCommand(M::ID_KILL_PROCESS);
    Settle();
    // Two boxes per command: the first comes before the outcome and is answered with Ok, the
    // second tells the outcome.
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
    // More text than the fixed heading means that the server's own message follows the bar.
    EXPECT_GT(m_boxes[1].size(), std::string("ﾌﾟﾛｾｽのKILL処理中にｴﾗｰが発生しました。|").size());
    EXPECT_NE(ProcessNamed("99999999 ("), nullptr);

    // Flushing concerns the whole connection, so the menu is prepared on the root and not on a
    // process.
    m_tree->PrepareMenu(m_tree->Root());
    Settle();
    m_boxes.clear();
    m_tree->RunCommand(M::ID_FLUSH_PRIVILEGES);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1], "権限情報の再読み込みが完了しました。");
}

// A table's definition document on a MySQL connection: no length column, the default
// and key columns, the remarks heading in H; read back by a spreadsheet reader.
TEST_F(MySqlExplorerTest, DefinitionDocumentOfATable)
{
    // Removes a table that an interrupted earlier run may have left.
    ASSERT_EQ(RunStatement(m_driver, "DROP TABLE IF EXISTS def_mysql_emp"), DBRES_OK);
    ASSERT_EQ(RunStatement(m_driver, "CREATE TABLE def_mysql_emp (id INT PRIMARY KEY, "
                                     "name VARCHAR(20) NOT NULL DEFAULT 'x', KEY ix_name (name, id))"),
              DBRES_OK);
    QTemporaryDir dir;
    const std::string path = platform::FromFsPath(dir.filePath("my.xlsx").toStdString());
    CDefinitionOutputRun run(m_driver, OBJKIND_TABLE, path);
    run.SetSingleObject("def_mysql_emp");
    const auto result = run.Run();
    // Dropped before the result is checked, because a failed ASSERT leaves the test at once and
    // would keep the table.
    RunStatement(m_driver, "DROP TABLE IF EXISTS def_mysql_emp");
    ASSERT_EQ(result, CDefinitionOutputRun::Result::Saved) << run.Report();
    const QJsonArray sheets = ReadWorkbook(platform::ToFsPath(path))["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 1);
    const QJsonObject cells = sheets[0].toObject()["cells"].toObject();
    // Gives a cell's value as text. A cell missing from the sheet comes out as an empty string,
    // not as an error.
    auto text = [&](const char* a) { return cells[QString::fromLatin1(a)].toObject()["v"].toVariant().toString(); };
    // Row 10 holds the headings; the table's columns follow from row 11 in the order of their
    // definition.
    EXPECT_EQ(text("E10"), u"NOT NULL");
    EXPECT_EQ(text("F10"), u"ﾃﾞﾌｫﾙﾄ値");
    EXPECT_EQ(text("G10"), u"ｷｰ");
    EXPECT_TRUE(text("H10").trimmed() == u"備       考") << text("H10").toStdString();
    EXPECT_EQ(text("B11"), u"id");
    EXPECT_EQ(text("G11"), u"PRI");
    EXPECT_EQ(text("B12"), u"name");
    EXPECT_EQ(text("F12"), u"x");
    EXPECT_EQ(text("H12"), u""); // the driver gives no column comment
    // The index is looked for anywhere in column F, so the test does not depend on its row.
    // "name,id" also checks that the key's columns keep their order.
    QStringList columns;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        if (it.key().startsWith(u'F'))
            columns << it.value().toObject()["v"].toVariant().toString();
    EXPECT_TRUE(columns.contains(u"name,id")) << columns.join(u'|').toStdString();
}

TEST_F(MySqlExplorerTest, ConditionDialogSelectUsesBackticksAndTheMySqlLimit)
{
    // The process id in the name keeps test runs going on at the same time from using the same
    // table.
    const std::string table = "cond_" + std::to_string(::getpid());
    auto run = [this](const std::string& sql) {
        m_driver.SetSQL(sql.c_str());
        return m_driver.Execute();
    };
    ASSERT_EQ(run("DROP TABLE IF EXISTS " + table), DBRES_OK);
    ASSERT_EQ(run("CREATE TABLE " + table + " (id int, `order` int, `Name` varchar(10))"), DBRES_OK);
    ASSERT_EQ(run("INSERT INTO " + table + " VALUES (1, 1, 'a'), (2, 2, 'b'), (3, 3, 'c'), (4, 4, 'it''s')"), DBRES_OK);
    // A condition that is never true yields the table's columns without rows. The dialog is opened
    // on the driver in this state.
    ASSERT_EQ(run("SELECT * FROM " + table + " WHERE 1=2"), DBRES_OK);
    std::string quoted;
    m_driver.QuoteName(table.c_str(), quoted);

    CSearchConditionDlg dialog(&m_driver);
    dialog.SetTable(quoted);
    dialog.OnInitDialog();
    dialog.OnClearAll();
    // The index counts the table's columns from 0: 1 is `order`, a reserved word that works only
    // in backticks, and 0 below is id.
    dialog.ConditionEdit(1)->setText(QStringLiteral(">= 2"));
    dialog.OrderModeCheck()->setChecked(true);
    dialog.OrderCheck(0)->setChecked(true);
    dialog.LimitEdit()->setText(QStringLiteral("2"));
    dialog.OffsetEdit()->setText(QStringLiteral("1"));
    dialog.OnOK();
    std::string sql;
    dialog.GetSQL(sql);
    // The MySQL form of LIMIT puts the offset first: 1,2 skips one row and gives two.
    EXPECT_EQ(sql, "SELECT `id`,`order`,`Name` FROM " + quoted + " WHERE `order` >= 2 ORDER BY `id` LIMIT 1,2");
    // Rows 2, 3 and 4 meet the condition. Sorted by id and with the first skipped, 3 and 4 remain.
    const Rows rows = QueryRows(m_driver, sql);
    ASSERT_EQ(rows.size(), 2u) << sql;
    EXPECT_EQ(rows[0][0], "3");
    EXPECT_EQ(rows[1][0], "4");

    // A value with a quote, made a literal by the driver.
    ASSERT_EQ(run("SELECT * FROM " + table + " WHERE 1=2"), DBRES_OK);
    CSearchConditionDlg again(&m_driver);
    again.SetTable(quoted);
    again.OnInitDialog();
    again.OnClearAll();
    // Entered without an operator and without doubling the quote. Only row 4 holds this name, so
    // finding just that row shows that the literal was built correctly.
    again.ConditionEdit(2)->setText(QStringLiteral("it's"));
    again.OnOK();
    again.GetSQL(sql);
    const Rows quote = QueryRows(m_driver, sql);
    ASSERT_EQ(quote.size(), 1u) << sql;
    EXPECT_EQ(quote[0][0], "4");

    run("DROP TABLE IF EXISTS " + table);
}

} // namespace
