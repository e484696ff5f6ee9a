// Definition documents from the test PostgreSQL server: a table with three
// columns, two indexes and comments, written through the real catalogue and read
// back by a spreadsheet reader.
#include "drivers/postgresql/postgresqldriver.h"
#include "explorers/definitionoutputrun.h"
#include "pgtestserver.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "testexplorerhost.h"
#include "util/objkinds.h"
#include "workbookreader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// The fixture works in a schema of a fixed name on the test server. The search path belongs to the
// session, so the tables a test creates without a schema name land there only when they are
// created through m_driver.
class PgDefinitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ReadServer(m_server));
        ASSERT_TRUE(m_driver.LoadClientLibrary());
        m_driver.SetDatabaseName(m_server["db_utf8"].c_str());
        m_driver.SetPort(m_server["port"].c_str());
        ASSERT_TRUE(m_driver.Connect(m_server["user"].c_str(), m_server["password"].c_str(),
                                     m_server["host"].c_str()));
        // A run that was cut short may have left the schema behind; CREATE SCHEMA would then fail.
        Run("DROP SCHEMA IF EXISTS definition_smoke CASCADE");
        Run("CREATE SCHEMA definition_smoke");
        Run("SET search_path TO definition_smoke");
        m_host.Install(&m_driver);
    }

    void TearDown() override
    {
        m_host.Uninstall();
        // TearDown also runs after a SetUp that failed, possibly before the connection was made.
        if (m_driver.IsConnected()) {
            Run("DROP SCHEMA IF EXISTS definition_smoke CASCADE");
            m_driver.Disconnect();
        }
    }

    void Run(const std::string& sql)
    {
        m_driver.SetSQL(sql.c_str());
        // A fatal failure leaves this helper only; the calling function goes on with its next
        // line.
        ASSERT_EQ(m_driver.Execute(), DBRES_OK) << sql;
    }

    PgServer m_server;
    CPostgreSQLDriver m_driver;
    CTestExplorerHost m_host;
};

TEST_F(PgDefinitionTest, ATableWithColumnsIndexesAndComments)
{
    // The default starts with an equals sign, so that a cell written carelessly would become a
    // formula. PRIMARY KEY brings the first of the two indexes, on id.
    Run("CREATE TABLE def_emp (id integer PRIMARY KEY, name varchar(20) NOT NULL DEFAULT '=SUM(1)', "
        "dept integer)");
    Run("CREATE INDEX def_emp_name_dept ON def_emp (name, dept)");
    Run("COMMENT ON TABLE def_emp IS '社員表'");
    Run("COMMENT ON COLUMN def_emp.name IS '氏名'");
    QTemporaryDir dir;
    const std::string path = platform::FromFsPath(dir.filePath("pg.xlsx").toStdString());
    CDefinitionOutputRun run(m_driver, OBJKIND_TABLE, path);
    // With selected names the workbook starts with a list sheet, which has the table in B9, and
    // the table's own sheet follows: two sheets for one name.
    run.SetSelectedNames({"def_emp"});
    ASSERT_EQ(run.Run(), CDefinitionOutputRun::Result::Saved) << run.Report();

    const QJsonObject book = ReadWorkbook(platform::ToFsPath(path));
    const QJsonArray sheets = book["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].toObject()["cells"].toObject()["B9"].toObject()["v"].toString(), u"def_emp");
    const QJsonObject sheet = sheets[1].toObject();
    EXPECT_EQ(sheet["name"].toString(), u"def_emp");
    const QJsonObject cells = sheet["cells"].toObject();
    // An address without a cell gives an empty text, so a comparison with "" holds for a missing
    // cell as well as for an empty one.
    auto text = [&](const QString& a) { return cells[a].toObject()["v"].toVariant().toString(); };
    EXPECT_EQ(text("C1"), u"def_emp");
    EXPECT_EQ(text("B11"), u"id");
    EXPECT_EQ(text("B12"), u"name");
    EXPECT_EQ(text("B13"), u"dept");
    EXPECT_TRUE(text("D12").startsWith(u"varchar")) << text("D12").toStdString();
    // The three columns fill rows 11 to 13; row 14 separates them from the index title in A15.
    EXPECT_EQ(text("A14"), u"");
    // The indexes, their columns joined with commas; and both comments somewhere.
    QStringList indexes, all;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        all << it.value().toObject()["v"].toVariant().toString();
        // Index columns are gathered from the whole of column F, so the order of the two indexes
        // does not matter.
        if (it.key().startsWith(u'F'))
            indexes << it.value().toObject()["v"].toString();
    }
    // contains() on the list compares whole entries: "name,dept" has to be one cell, and "id" a
    // cell with nothing else in it.
    EXPECT_TRUE(indexes.contains(u"name,dept")) << indexes.join(u'|').toStdString();
    EXPECT_TRUE(indexes.contains(u"id")) << indexes.join(u'|').toStdString();
    EXPECT_TRUE(all.contains(u"氏名")) << all.join(u'|').toStdString();
    // Here a part of a cell is enough, since the table's comment may stand inside a longer text.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const QString& v) { return v.contains(u"社員表"); }))
        << all.join(u'|').toStdString();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const QString& v) { return v.contains(u"=SUM(1)"); }));
    // The default was found as text just above; a count of zero shows that no cell holds it as a
    // formula.
    EXPECT_EQ(book["formulas"].toInt(), 0);
    EXPECT_EQ(text("A15"), u"インデックス定義");
}

} // namespace
