// A table's definition document on an ODBC connection (SQLite ODBC on a file of the
// test's own): the length column, no default or key column, the remarks heading with
// 34 blanks in G and no line right of G; read back by a spreadsheet reader.
#include "../odbc/odbctestsources.h"
#include "drivers/odbc/odbcdriver.h"
#include "explorers/definitionoutputrun.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "testexplorerhost.h"
#include "util/objkinds.h"
#include "workbookreader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

TEST(OdbcDefinitionTest, TableOnSQLiteOdbc)
{
    PgServer pg, maria;
    ASSERT_TRUE(WriteOdbcSources(pg, maria));
    CODBCDriver driver;
    ASSERT_TRUE(driver.LoadClientLibrary());
    ASSERT_TRUE(driver.Connect("", "", "varnolt_sqlite"));
    auto exec = [&](const char* sql) {
        driver.SetSQL(sql);
        return driver.Execute();
    };
    exec("DROP TABLE IF EXISTS odbc_def_emp");
    ASSERT_EQ(exec("CREATE TABLE odbc_def_emp (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))"), DBRES_OK);
    CTestExplorerHost host;
    host.Install(&driver);
    QTemporaryDir dir;
    const std::string path = platform::FromFsPath(dir.filePath("odbc.xlsx").toStdString());
    CDefinitionOutputRun run(driver, OBJKIND_TABLE, path);
    run.SetSingleObject("odbc_def_emp");
    const auto result = run.Run();
    host.Uninstall();
    exec("DROP TABLE IF EXISTS odbc_def_emp");
    driver.Disconnect();
    ASSERT_EQ(result, CDefinitionOutputRun::Result::Saved) << run.Report();

    const QJsonArray sheets = ReadWorkbook(platform::ToFsPath(path))["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 1);
    const QJsonObject cells = sheets[0].toObject()["cells"].toObject();
    auto cell = [&](const char* a) { return cells[QString::fromLatin1(a)].toObject(); };
    EXPECT_EQ(cell("E10")["v"].toString(), u"長さ");
    EXPECT_EQ(cell("F10")["v"].toString(), u"NOT NULL");
    EXPECT_EQ(cell("G10")["v"].toString(), QString(34, u' ') + QString::fromUtf16(u"備       考"));
    EXPECT_EQ(cell("B11")["v"].toString(), u"id");
    EXPECT_EQ(cell("B12")["v"].toString(), u"name");
    EXPECT_EQ(cell("G12")["right"].toString(), u""); // the remarks span G to I
    EXPECT_EQ(cell("F12")["right"].toString(), u"thin");
}

} // namespace
