// The DB explorer and the property pane against the test PostgreSQL server: a
// table's folder, its columns, indexes and statistics, through the real catalogue; and
// a table's definition document.
#include "controls/gridctrl.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "controls/copytextcombobox.h"
#include "explorers/dbexplorertree.h"
#include "explorers/definitionoutputrun.h"
#include "explorers/propertybar.h"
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

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

// The fixture connects to the test server, works in a schema named after the running test and
// collects message texts in m_boxes. Tests create their tables with Run, build the tree or a
// dialog on the same connection, and call Settle after each step that starts a fetch.
class PgExplorerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ReadServer(m_server));
        ASSERT_TRUE(m_driver.LoadClientLibrary());
        m_driver.SetDatabaseName(m_server["db_utf8"].c_str());
        m_driver.SetPort(m_server["port"].c_str());
        ASSERT_TRUE(m_driver.Connect(m_server["user"].c_str(), m_server["password"].c_str(),
                                     m_server["host"].c_str()));
        // A schema of the test's own: ctest runs the tests in parallel processes.
        m_schema = std::string("explorer_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // PostgreSQL folds unquoted names to lower case, so the name kept here equals the one in
        // the catalogue. The cast to unsigned char is needed because tolower is undefined for
        // negative values.
        for (char& c : m_schema)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // PostgreSQL cuts names at 63 bytes; 60 stays below that. The prefix takes 9, so test
        // names have to differ within their first 51 characters to get schemas of their own. The
        // longest names here come to 52 with the prefix and are not cut.
        m_schema.resize(std::min<size_t>(m_schema.size(), 60));
        Run("DROP SCHEMA IF EXISTS " + m_schema + " CASCADE");
        Run("CREATE SCHEMA " + m_schema);
        Run("SET search_path TO " + m_schema);
        m_host.Install(&m_driver);
        // Answers Ok to everything; an unexpected error box therefore does not block a test but
        // shows up as an entry in m_boxes.
        platform::SetMessageBoxHook([this](platform::BoxKind, const std::string& text, const std::string&) {
            m_boxes.push_back(text);
            return platform::BoxAnswer::Ok;
        });
    }

    void TearDown() override
    {
        // The tree holds a plain pointer to the bar, so it must be gone before the bar is.
        m_tree.reset();
        m_bar.reset();
        platform::SetMessageBoxHook({});
        m_host.Uninstall();
        // Without a connection, as after a failed SetUp, there is no schema to drop.
        if (m_driver.IsConnected()) {
            Run("DROP SCHEMA IF EXISTS " + m_schema + " CASCADE");
            m_driver.Disconnect();
        }
    }

    void Run(const std::string& sql)
    {
        m_driver.SetSQL(sql.c_str());
        // Ends this helper only, not the test that called it.
        ASSERT_EQ(m_driver.Execute(), DBRES_OK) << sql;
    }

    void Settle()
    {
        // Dereferences m_tree, so a test has to create the tree before it calls this.
        m_tree->WaitForFetches();
        QCoreApplication::processEvents();
    }

    PgServer m_server;
    std::string m_schema;
    CPostgreSQLDriver m_driver;
    CTestExplorerHost m_host;
    // Declared before the tree: members are destroyed in reverse order, so the bar outlives the
    // tree's pointer to it here too.
    std::unique_ptr<CPropertyBar> m_bar;
    std::unique_ptr<CDbExplorerTree> m_tree;
    std::vector<std::string> m_boxes;
};

TEST_F(PgExplorerTest, TableFolderColumnsIndexesAndStatistics)
{
    Run("CREATE TABLE smoke_emp (id integer PRIMARY KEY, name varchar(20) NOT NULL, born date)");
    Run("CREATE TABLE smoke_dept (id integer)");
    m_bar = std::make_unique<CPropertyBar>();
    m_bar->resize(320, 480);
    m_bar->show();
    m_tree = std::make_unique<CDbExplorerTree>();
    // The bar is attached before the tree is built, so it is in place when the table is selected.
    m_tree->SetPropertyBar(m_bar.get());
    m_tree->BuildTree();
    Settle();

    QTreeWidgetItem* tables = m_tree->FolderOfKind(OBJKIND_TABLE);
    ASSERT_NE(tables, nullptr);
    tables->setExpanded(true);
    Settle();
    // On failure the first box text, usually the server's error, goes into the test's output.
    ASSERT_TRUE(m_tree->IsKindLoaded(OBJKIND_TABLE)) << (m_boxes.empty() ? "" : m_boxes[0]);
    QTreeWidgetItem* emp = nullptr;
    // The entry is looked up by its text, so its place among the tables does not matter.
    for (int i = 0; i < tables->childCount(); ++i)
        if (m_tree->GetItemText(tables->child(i)) == "smoke_emp")
            emp = tables->child(i);
    ASSERT_NE(emp, nullptr);

    // Selecting the table is what fills the pane; the details are fetched, hence the Settle before
    // the checks.
    m_tree->setCurrentItem(emp);
    Settle();
    EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
    EXPECT_EQ(m_bar->CaptionText().rfind("smoke_emp [", 0), 0u);
    CGridCtrl* fields = m_bar->FieldGrid();
    // Row 0 is the heading, so three columns make four rows and "id" is in row 1.
    ASSERT_EQ(fields->GetRowCount(), 4);
    EXPECT_EQ(fields->GetCellText(1, 0), "id");
    EXPECT_EQ(fields->GetCellText(2, 0), "name");
    EXPECT_EQ(fields->GetCellText(3, 0), "born");
    // The one index is that of the primary key; the test creates no other.
    EXPECT_EQ(m_bar->IndexCombo()->count(), 1);
    EXPECT_GT(m_bar->PropertyGrid()->GetRowCount(), 0);
    const std::vector<std::string> tabs = m_bar->TabTexts();
    ASSERT_GE(tabs.size(), 3u);
    EXPECT_EQ(tabs[1], "ﾌｨｰﾙﾄﾞ");
    // The statistics tab is expected, as the last one, only where the driver reports that the
    // server has statistics.
    if (m_driver.HasStatistics()) {
        EXPECT_EQ(tabs.back(), "統計情報");
    }
}

TEST_F(PgExplorerTest, RefreshOfAFolderShowsATableCreatedMeanwhile)
{
    Run("CREATE TABLE smoke_old (id integer)");
    m_tree = std::make_unique<CDbExplorerTree>();
    m_tree->BuildTree();
    Settle();
    QTreeWidgetItem* tables = m_tree->FolderOfKind(OBJKIND_TABLE);
    ASSERT_NE(tables, nullptr);
    tables->setExpanded(true);
    Settle();
    auto names = [this] {
        std::vector<std::string> out;
        // The folder is looked up on every call, because a refresh may replace the item; if there
        // is none the list is empty.
        QTreeWidgetItem* folder = m_tree->FolderOfKind(OBJKIND_TABLE);
        for (int i = 0; folder && i < folder->childCount(); ++i)
            out.push_back(m_tree->GetItemText(folder->child(i)));
        return out;
    };
    auto has = [&](const char* name) {
        const std::vector<std::string> all = names();
        return std::find(all.begin(), all.end(), name) != all.end();
    };
    ASSERT_TRUE(has("smoke_old"));
    // Makes sure the later check cannot pass on a table that was there from the start.
    ASSERT_FALSE(has("smoke_new"));

    Run("CREATE TABLE smoke_new (id integer)"); // as an SQL window would
    // The menu is prepared for the folder before the command runs, in the order a right click and
    // a choice would have.
    m_tree->PrepareMenu(m_tree->FolderOfKind(OBJKIND_TABLE));
    m_tree->RunCommand(CDbExplorerMenu::ID_REFRESH);
    Settle();
    EXPECT_TRUE(has("smoke_new"));
    EXPECT_TRUE(has("smoke_old"));
    EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
}

TEST_F(PgExplorerTest, ConditionDialogSelectReturnsTheMatchingRows)
{
    // The mixed-case name and the reserved word both have to be quoted in the generated statement,
    // or the server refuses it.
    Run("CREATE TABLE cond_t (id integer, \"Name\" text, \"order\" integer)");
    // The order values fall as the ids rise, so a result sorted by "order" cannot be mistaken for
    // the order of insertion.
    Run("INSERT INTO cond_t VALUES (1, 'a', 3), (2, 'b', 2), (3, 'b', 1), (4, 'it''s', 0)");
    Run("SELECT * FROM cond_t WHERE 1=2"); // the view's table-definition fetch
    std::string table;
    m_driver.QuoteName("cond_t", table);
    // Returns the first column, the id, of each row. A statement that fails gives an empty list,
    // which matches none of the expected results.
    auto rows = [this](const std::string& sql) {
        m_driver.SetSQL(sql.c_str());
        std::vector<std::string> ids;
        if (m_driver.Execute() != DBRES_OK)
            return ids;
        std::string value;
        for (; !m_driver.IsEOF(); m_driver.FetchNext()) {
            m_driver.GetValue(0, value);
            ids.push_back(value);
        }
        return ids;
    };
    struct Case {
        const char* name_condition;
        const char* order_condition;
        std::vector<std::string> ids;
    };
    // In the first case 'b' matches ids 2 and 3, whose order values are 2 and 1, so 3 comes first.
    // In the second, the pattern finds the same two and ">= 2" leaves id 2. The last finds ids 1,
    // 2 and 3 with order values 3, 2 and 1, and so returns them backwards.
    const Case cases[] = {
        {"b", "", {"3", "2"}},            // a value; ORDER BY "order" puts 3 first
        {"%b%", ">= 2", {"2"}},          // a pattern and an operator text
        {"it's", "", {"4"}},             // the driver's literal escapes the quote
        {"in ('a','b')", "", {"3", "2", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name_condition);
        CSearchConditionDlg dialog(&m_driver);
        dialog.SetTable(table);
        dialog.OnInitDialog();
        // Emptied before the case's own texts go in, so they are the only conditions in the
        // statement.
        dialog.OnClearAll();
        // Columns count from 0: id is 0, "Name" is 1 and "order" is 2.
        dialog.ConditionEdit(1)->setText(QString::fromUtf8(c.name_condition));
        dialog.ConditionEdit(2)->setText(QString::fromUtf8(c.order_condition));
        dialog.OrderModeCheck()->setChecked(true);
        dialog.OrderCheck(2)->setChecked(true);
        dialog.OnOK();
        // The statement is read after OnOK, which takes over what was entered.
        std::string sql;
        dialog.GetSQL(sql);
        EXPECT_EQ(rows(sql), c.ids) << sql;
        // rows() has put another result into the driver; the next dialog again needs the table's
        // columns as the current one.
        Run("SELECT * FROM cond_t WHERE 1=2");
    }

    // Neither condition nor order this time: the statement must have no WHERE and no ORDER BY,
    // only the limit and the offset.
    CSearchConditionDlg dialog(&m_driver);
    dialog.SetTable(table);
    dialog.OnInitDialog();
    dialog.OnClearAll();
    dialog.LimitEdit()->setText(QStringLiteral("2"));
    dialog.OffsetEdit()->setText(QStringLiteral("1"));
    dialog.OnOK();
    std::string sql;
    dialog.GetSQL(sql);
    EXPECT_EQ(sql, "SELECT \"id\",\"Name\",\"order\" FROM " + table + " LIMIT 2 OFFSET 1");
    // Of four rows one is skipped and two are taken. Without an ORDER BY the server may choose
    // which, so only the number is checked.
    EXPECT_EQ(rows(sql).size(), 2u);
}

// The definition document of a table with three columns, two indexes and comments,
// read back by a spreadsheet reader.
TEST_F(PgExplorerTest, DefinitionDocumentOfATable)
{
    // PRIMARY KEY creates the index on id; the default looks like a formula and must come out as
    // text.
    Run("CREATE TABLE def_emp (id integer PRIMARY KEY, name varchar(20) NOT NULL DEFAULT '=SUM(1)', "
        "dept integer)");
    Run("CREATE INDEX def_emp_name_dept ON def_emp (name, dept)");
    Run("COMMENT ON TABLE def_emp IS '社員表'");
    Run("COMMENT ON COLUMN def_emp.name IS '氏名'");
    QTemporaryDir dir;
    const std::string path = platform::FromFsPath(dir.filePath("pg.xlsx").toStdString());
    CDefinitionOutputRun run(m_driver, OBJKIND_TABLE, path);
    // One selected name gives two sheets, the list first and the table's own second.
    run.SetSelectedNames({"def_emp"});
    ASSERT_EQ(run.Run(), CDefinitionOutputRun::Result::Saved) << run.Report();

    const QJsonObject book = ReadWorkbook(platform::ToFsPath(path));
    const QJsonArray sheets = book["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].toObject()["cells"].toObject()["B9"].toObject()["v"].toString(), u"def_emp");
    const QJsonObject sheet = sheets[1].toObject();
    EXPECT_EQ(sheet["name"].toString(), u"def_emp");
    const QJsonObject cells = sheet["cells"].toObject();
    // Numbers become text as well, and a missing cell reads as empty.
    auto text = [&](const QString& a) { return cells[a].toObject()["v"].toVariant().toString(); };
    EXPECT_EQ(text("C1"), u"def_emp");
    EXPECT_EQ(text("B11"), u"id");
    EXPECT_EQ(text("B12"), u"name");
    EXPECT_EQ(text("B13"), u"dept");
    EXPECT_TRUE(text("D12").startsWith(u"varchar")) << text("D12").toStdString();
    EXPECT_EQ(text("A14"), u"");
    // The indexes, their columns joined with commas; and both comments somewhere.
    QStringList indexes, all;
    // One pass collects every cell text, for the comments and the default, and column F
    // separately, for the index columns.
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        all << it.value().toObject()["v"].toVariant().toString();
        if (it.key().startsWith(u'F'))
            indexes << it.value().toObject()["v"].toString();
    }
    EXPECT_TRUE(indexes.contains(u"name,dept")) << indexes.join(u'|').toStdString();
    EXPECT_TRUE(indexes.contains(u"id")) << indexes.join(u'|').toStdString();
    EXPECT_TRUE(all.contains(u"氏名")) << all.join(u'|').toStdString();
    // Searches within the cells, so the table's comment may be part of a longer text.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const QString& v) { return v.contains(u"社員表"); }))
        << all.join(u'|').toStdString();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const QString& v) { return v.contains(u"=SUM(1)"); }));
    EXPECT_EQ(book["formulas"].toInt(), 0);
    EXPECT_EQ(text("A15"), u"インデックス定義");
}

} // namespace
