// Definition documents of an Oracle user and a resource plan, whose sheets are the
// sub-lists, through the Oracle driver on the call-library stand-in, read back by a
// spreadsheet reader.
#include "drivers/oracle/oracledriver.h"
#include "explorers/definitionoutputrun.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "standins/ora7/ora7control.h"
#include "testexplorerhost.h"
#include "util/objkinds.h"
#include "workbookreader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

TEST(OracleDefinitionTest, SubListsOfAUserAndAResourcePlan)
{
    // Declared before the driver and the host, so it is destroyed after them: the database file
    // lives in this directory.
    QTemporaryDir dir;
    const std::string db = dir.filePath("db.ora7").toStdString();
    ora7ctl_reset();
    ora7ctl_create_database(db.c_str(), "8.1", "ADMIN", "secret");
    COracleDriver driver;
    ASSERT_TRUE(driver.LoadClientLibrary());
    // The database was created for ADMIN and the login is in lower case; the user's sheet must
    // still show ADMIN in C1.
    ASSERT_TRUE(driver.Connect("admin", "secret", db.c_str()));
    CTestExplorerHost host;
    host.Install(&driver);

    struct Case {
        int kind;
        const char* name;
        // address -> text the sheet must hold there
        std::vector<std::pair<QString, QString>> cells;
    };
    const Case cases[] = {
        {OBJKIND_ORACLE_USER, "ADMIN", {{u"A1"_qs, u"  ｵﾌﾞｼﾞｪｸﾄ名"_qs}, {u"C1"_qs, u"ADMIN"_qs}}},
        {OBJKIND_RESOURCE_PLAN, "SYSTEM_PLAN", {{u"C1"_qs, u"SYSTEM_PLAN"_qs}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same file name, so a workbook has to be read before the next run
        // writes to that path.
        const std::string path = platform::FromFsPath(dir.filePath("ora.xlsx").toStdString());
        CDefinitionOutputRun run(driver, c.kind, path);
        run.SetSingleObject(c.name);
        ASSERT_EQ(run.Run(), CDefinitionOutputRun::Result::Saved) << run.Report();
        const QJsonArray sheets = ReadWorkbook(platform::ToFsPath(path))["sheets"].toArray();
        ASSERT_EQ(sheets.size(), 1);
        const QJsonObject cells = sheets[0].toObject()["cells"].toObject();
        for (const auto& [address, text] : c.cells)
            EXPECT_EQ(cells[address].toObject()["v"].toString(), text) << address.toStdString();
        // Every sub-list title stands in column A, its rows below it.
        QStringList columnA;
        std::map<QString, QString> at;
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            // Going through QVariant turns number cells into text too; a plain toString() on a
            // JSON number would give an empty string.
            const QString v = it.value().toObject()["v"].toVariant().toString();
            at[it.key()] = v;
            if (it.key().startsWith(u'A'))
                columnA << v;
        }
        if (c.kind == OBJKIND_ORACLE_USER) {
            for (const char16_t* title : {u"ロール情報", u"システム権限情報", u"オブジェクト権限情報",
                                          u"リソース消費グループ情報", u"割当権限情報"})
                EXPECT_TRUE(columnA.contains(QString::fromUtf16(title))) << QString::fromUtf16(title).toStdString();
            // The role rows have three cells: A, D and G.
            QString row;
            // The list's row is found, not assumed: mid(1) drops the column letter, so a CONNECT
            // in A7 gives "7" and the checks below read D7 and G7.
            for (const auto& [address, v] : at)
                if (v == u"CONNECT" && address.startsWith(u'A'))
                    row = address.mid(1);
            // Stops here if no role row was found. A lookup in the map with an unknown address
            // gives an empty text, which would only hide the cause.
            ASSERT_FALSE(row.isEmpty());
            EXPECT_EQ(at[QStringLiteral("D") + row], u"NO");
            EXPECT_EQ(at[QStringLiteral("G") + row], u"YES");
        } else {
            EXPECT_TRUE(columnA.contains(u"配分情報"_qs));
            EXPECT_TRUE(columnA.contains(u"並列処理情報"_qs));
            EXPECT_TRUE(columnA.contains(u"OTHER_GROUPS"_qs));
            // The tolerance accepts widths from 13.1 to 13.3.
            EXPECT_NEAR(sheets[0].toObject()["widths"].toObject()["A"].toDouble(), 13.2, 0.1); // 12.5 + padding
        }
    }
    host.Uninstall();
    driver.Disconnect();
}

} // namespace
