// Export to CSV and INSERT scripts, import of CSV files and the grid saved to a
// file: over the fake driver (formats, progress, errors, the old file kept) and
// against the test server (a round trip, and an INSERT script replayed).
#include "fakedriver.h"
#include "pgtestserver.h"

#include "app/consolebar.h"
#include "app/consolelogedit.h"
#include "app/csvtransfer.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/resource.h"
#include "controls/gridctrl.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "platform/fileaccess.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// A view whose save dialogs answer with a prepared path.
class CAnsweringView : public CQelView {
public:
    // Answers at once with the path the test has put into `m_path`, so a command that asks for a
    // file runs on without a dialog.
    bool ChooseOutputFile(std::string& path, int& filter) override
    {
        path = m_path;
        filter = m_filter;
        return true;
    }
    bool ChooseResultFile(std::string& path) override
    {
        path = m_path;
        return true;
    }
    std::string m_path;
    int m_filter = 1;
};

// Runs the real main frame and console bar over a scripted driver. A test sends the view a message
// or command, the view starts a worker, `WaitForRun` waits for its end, and the outcome is read
// from the console log, the files in `m_dir` and the recorded message boxes. Frame and bar outlive
// a single test, whereas view, driver and folder belong to one.
class CsvTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook goes in before `InitInstance`, so that a box shown during start-up is answered
        // too.
        platform::SetMessageBoxHook([this](platform::BoxKind, const std::string& text, const std::string&) {
            m_boxes.push_back(text);
            return platform::BoxAnswer::Ok;
        });
        if (!theApp.GetMainFrame())
            theApp.InitInstance({});
        m_frame = theApp.GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_bar = m_frame->m_console_bar;
        // Kept for `TearDown`: `m_driver` is a member of the fixture and ends with it, so `theApp`
        // must not go on pointing to it.
        m_saved_driver = theApp.m_current_driver;
        theApp.m_current_driver = &m_driver;
        // The log and the cancel flag belong to the shared frame and bar, and would otherwise
        // carry over from the test before.
        m_bar->ClearLog();
        m_frame->m_cancel_requested = 0;
        m_view = new CAnsweringView();
        // Process id and test name together keep the folders of tests that run side by side apart,
        // which matters to the listing in `Files`.
        m_dir = ::testing::TempDir() + "csv_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        platform::MakeFolders(m_dir);
    }
    void TearDown() override
    {
        // The view goes first, while the driver it worked with still exists and is still the
        // current one.
        delete m_view;
        theApp.m_current_driver = m_saved_driver;
        platform::SetMessageBoxHook({});
    }

    // Waits for the worker the view started, as the UI thread waits.
    void WaitForRun()
    {
        // Both conditions are needed: the frame's counter must be back at 0 and the view must have
        // finished its run. Events are handled during the wait, and once more afterwards for what
        // was posted at the very end.
        platform::WaitWithEvents([this] { return m_frame->m_executing.load() == 0 && !m_view->IsRunning(); });
        QCoreApplication::processEvents();
    }
    void Export(const std::string& table, const std::string& path, int mode, int format)
    {
        // Mode and format travel in messages of their own and must arrive before the export
        // message, which carries just the table and the path. The statement is not passed either:
        // a test sets it on the driver beforehand.
        m_view->SendMessage(UM_SET_EXPORT_MODE, mode);
        m_view->SendMessage(UM_SET_EXPORT_FORMAT, format);
        // The message carries bare pointers into the caller's strings; these stay alive because
        // the wait for the worker ends before this method returns.
        ASSERT_EQ(m_view->SendMessage(UM_EXPORT_CSV, intptr_t(table.c_str()), intptr_t(path.c_str())), 1);
        WaitForRun();
    }
    void Import(const std::string& table, const std::string& path)
    {
        ASSERT_EQ(m_view->SendMessage(UM_IMPORT_CSV, intptr_t(table.c_str()), intptr_t(path.c_str())), 1);
        WaitForRun();
    }
    std::string Log() const { return m_bar->m_log->GetText(); }
    static std::string Read(const std::string& path)
    {
        std::string bytes;
        platform::ReadFileBytes(path, bytes);
        return bytes;
    }
    // Files in the test's folder (a temporary left behind would show here).
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(m_dir.c_str())) {
            // `readdir` gives names in no fixed order, so a comparison with a list of more than
            // one name would need sorting first. A folder that cannot be opened gives an empty
            // list.
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        return names;
    }

    CMainFrame* m_frame = nullptr;
    CConsoleBar* m_bar = nullptr;
    CAnsweringView* m_view = nullptr;
    CFakeDriver m_driver;
    CDbDriver* m_saved_driver = nullptr;
    std::string m_dir;
    std::vector<std::string> m_boxes;
};

const auto kNull = std::nullopt;

TEST_F(CsvTransferTest, ExportFormatsTable)
{
    // The three rows cover both kinds of quote, NULL and empty text, the values that the formats
    // have to write differently.
    m_driver.Script("select", CFakeResult::Rows({"id", "Name"}, {{"1", "O'Brien \"Ob\""}, {"2", kNull}, {"3", ""}}));
    struct Case {
        int format;
        std::string file;
    };
    // Format 1 is CSV without a heading, 2 adds the heading and 3 writes INSERT statements. In
    // CSV, NULL is nothing after the comma and empty text is a pair of quotes; in a statement they
    // are NULL and ''. Double quotes are doubled in CSV, single ones in SQL, and "my.My Table" is
    // split at the dot with each part quoted by itself.
    const Case cases[] = {
        {1, "\"1\",\"O'Brien \"\"Ob\"\"\"\r\n\"2\",\r\n\"3\",\"\"\r\n"},
        {2, "\"id\",\"Name\"\r\n\"1\",\"O'Brien \"\"Ob\"\"\"\r\n\"2\",\r\n\"3\",\"\"\r\n"},
        {3, "INSERT INTO \"my\".\"My Table\"(\"id\",\"Name\") VALUES('1','O''Brien \"Ob\"');\r\n"
            "INSERT INTO \"my\".\"My Table\"(\"id\",\"Name\") VALUES('2',NULL);\r\n"
            "INSERT INTO \"my\".\"My Table\"(\"id\",\"Name\") VALUES('3','');\r\n"},
    };
    for (const Case& c : cases) {
        m_bar->ClearLog();
        const std::string path = m_dir + "/out" + std::to_string(c.format) + ".csv";
        m_driver.SetSQL("select * from t");
        Export("my.My Table", path, 0, c.format);
        EXPECT_EQ(Read(path), c.file) << c.format;
        EXPECT_EQ(Log(), "エクスポート処理を開始しました。\nテーブル名> my.My Table\n出力先>\t" + path +
                             "\n\nデータベースに問合わせ中です...\nデータベースへの問合わせが完了しました。\n\n"
                             "取得したレコードをローカルファイルに書込み中です...\n"
                             "取得したレコードのローカルファイルへの書込みが完了しました。\n総件数は3件です。\n\n"
                             "エクスポート処理は正常に完了しました。\n\n");
    }
}

TEST_F(CsvTransferTest, ExactlyAHundredRecordsShowTheProgressOnce)
{
    // One hundred rows land exactly on the progress step, so the step line and the end of the data
    // coincide; the line must come neither twice nor not at all.
    std::vector<CFakeResult::Row> rows(100, CFakeResult::Row{"x"});
    m_driver.Script("select", CFakeResult::Rows({"a"}, rows));
    m_driver.SetSQL("select a from t");
    // Mode 1 logs the statement as the output condition, where mode 0 in the table above logs the
    // table name.
    Export("t", m_dir + "/100.csv", 1, 1);
    const std::string log = Log();
    EXPECT_NE(log.find("出力条件>\tselect a from t\n"), std::string::npos) << log;
    EXPECT_NE(log.find("書込み中です...\n100件の処理が完了...\n\n取得したレコードのローカルファイルへの書込みが完了しました。\n"
                       "総件数は100件です。"),
              std::string::npos)
        << log;
    // The first and the last find agree only if the text occurs once; that it occurs at all was
    // checked just before.
    EXPECT_EQ(log.find("件の処理が完了"), log.rfind("件の処理が完了"));
}

TEST_F(CsvTransferTest, FailuresLeaveTheOldFileAndNoTemporary)
{
    const std::string path = m_dir + "/keep.csv";
    // The three failing runs below aim at this same file, whose content and lack of neighbours are
    // checked once at the end.
    ASSERT_TRUE(platform::WriteFileAtomic(path, "old\r\n"));

    // The file-output run of a statement that gives no rows.
    m_driver.Script("update", CFakeResult::Dml(3));
    // The file-output command takes its statement from the view's text, unlike `Export`, which
    // relies on the driver's SQL, and its path from the overridden chooser.
    m_view->SetAllText("update t set a = 1");
    m_view->m_path = path;
    m_view->OnCommand(IDM_SQL_FILE_OUTPUT);
    WaitForRun();
    EXPECT_EQ(Log(), "SQL> \nupdate t set a = 1\n出力先>\n" + path +
                         "\n\nデータベースに問合わせ中です...\nSELECT文以外のSQL文が実行されました。\n"
                         "ファイル出力実行処理はSELECT文を実行する場合にのみ有効です。\n\n");

    // A fetch that fails at the third row.
    CFakeResult failing = CFakeResult::Rows({"a"}, {{"1"}, {"2"}, {"3"}});
    // Two rows are delivered before the error, so the run fails in the middle of the data rather
    // than at the query.
    failing.fail_fetch_at = 3;
    failing.error = "connection lost";
    m_driver.Script("select", failing);
    m_bar->ClearLog();
    m_view->SetAllText("select a from t");
    m_view->OnCommand(IDM_SQL_FILE_OUTPUT);
    WaitForRun();
    EXPECT_NE(Log().find("ファイル出力実行処理中に以下のエラーが発生しました。\nconnection lost\n\n"), std::string::npos)
        << Log();

    // A size limit hit while writing.
    std::vector<CFakeResult::Row> rows(2000, CFakeResult::Row{std::string(100, 'z')});
    // In format 1 a row takes 104 bytes: 100 z, two quotes, CR and LF. The 2000 rows make 208,000
    // bytes, well over the limit of 65,536 set below.
    m_driver.Script("with big", CFakeResult::Rows({"a"}, rows));
    m_bar->ClearLog();
    m_driver.SetSQL("with big as (select 1) select * from big");
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write past the
    // limit fails with an error that the export can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Just the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    Export("t", path, 0, 1);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The handler returns after the limit is lifted; the other way round, a write in between could
    // still end the process.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(Log().find("ファイルへ出力中にエラーが発生しました。\n\n"), std::string::npos) << Log();

    EXPECT_EQ(Read(path), "old\r\n");
    // A temporary file left by one of the three runs would appear as a second name.
    EXPECT_EQ(Files(), std::vector<std::string>{"keep.csv"});
    EXPECT_EQ(m_frame->m_executing.load(), 0);
}

TEST_F(CsvTransferTest, ImportGivesEveryColumnAndGoesOnAfterAFailedRecord)
{
    m_driver.Script("SELECT", CFakeResult::Rows({"a", "b", "c"}, {}));
    // The error is given for one INSERT: record 1 fails, and `expected` therefore starts at record
    // 2.
    m_driver.Script("INSERT ROW", CFakeResult::Error("duplicate key"), 1);
    std::vector<CFakeResult::Row> expected;
    std::string csv;
    for (int i = 1; i <= 150; ++i) {
        // The fields show what must survive the import: "" arrives as empty text, not NULL, and
        // the blank inside the quotes of " x" is kept.
        csv += std::to_string(i) + ",\"\",\" x\"\n";  // LF only
        if (i > 1)
            expected.push_back({std::to_string(i), "", " x"});
    }
    csv += "\"last\r\n\"\r\n";  // fewer fields, a line break inside quotes
    // This record has one field for three columns, so the other two are inserted as NULL; the line
    // break inside the quotes does not cut it in two.
    expected.push_back({"last\r\n", kNull, kNull});
    const std::string path = m_dir + "/in.csv";
    ASSERT_TRUE(platform::WriteFileAtomic(path, csv));

    Import("my.My Table", path);
    // The condition 1=2 is never true, so the query gives the column names without fetching a row.
    EXPECT_EQ(m_driver.Statements().front(), "SELECT * FROM \"my\".\"My Table\" WHERE 1=2");
    EXPECT_EQ(m_driver.m_inserted, expected);
    const std::string log = Log();
    // `rfind` with position 0 can match only at the start, so the result 0 means that the log
    // begins with this text. The total of 151 is 150 numbered records and the last one: the failed
    // record counts too, and the 100 mark is reached once.
    EXPECT_EQ(log.rfind("インポート処理を開始しました。\nテーブル名>\t\tmy.My Table\nインポート元>\t" + path +
                            "\n\n表情報を取得中です...\n表情報の取得が完了しました。\n\nレコードをINSERT中です...\n"
                            "1件目を処理中に以下のエラーが発生しました。\nduplicate key\n100件の処理が完了...\n\n"
                            "レコードのINSERT処理が完了しました。\n総件数は151件です\n\n"
                            "インポート処理が完了しましたがエラーが発生しています。\n\n",
                        0),
              0u)
        << log;

    m_bar->ClearLog();
    // The log shows the order of the steps: the table's columns are fetched first, and a missing
    // file is noticed after that.
    Import("t", m_dir + "/missing.csv");
    EXPECT_NE(Log().find("表情報の取得が完了しました。\n\nファイルをOPEN中にエラーが発生しました。\n\n"), std::string::npos)
        << Log();
}

TEST_F(CsvTransferTest, TheGridIsSavedWithoutHeadingAndNewRecordRow)
{
    CGridCtrl* grid = m_bar->m_grid;
    grid->SetRowCount(0);
    grid->SetColumnCount(3);
    grid->SetRowCount(1);
    // Row 0 holds the headings and column 0 the row marks; neither may appear in the saved file.
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    grid->SetCellText(0, 1, "a");
    for (const char* v : {"1", "say \"x\""}) {
        const int r = grid->InsertRow("");
        grid->SetCellText(r, 1, v);
        grid->SetCellText(r, 2, "表");
    }
    const int r = grid->InsertRow(">");
    // The new-record row carries its mark as cell data in column 0. It is the grid's last row, and
    // the expected file ends with the row before it.
    grid->SetCellData(r, 0, CConsoleBar::kNewRecordRowData);
    m_view->m_path = m_dir + "/grid.csv";
    EXPECT_TRUE(m_view->SaveResultToFile());
    EXPECT_EQ(Read(m_view->m_path), "\"1\",\"表\"\r\n\"say \"\"x\"\"\",\"表\"\r\n");
    EXPECT_EQ(m_boxes, std::vector<std::string>{"結果セットは「" + m_view->m_path + "」に出力されました"});

    m_boxes.clear();
    // The folder does not exist, so the file cannot be opened; the method returns false and shows
    // a single box.
    m_view->m_path = m_dir + "/no such folder/grid.csv";
    EXPECT_FALSE(m_view->SaveResultToFile());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("ﾌｧｲﾙをOPEN中にエラーが発生しました。"), std::string::npos);
}

// ---- against the test server ----

class CsvTransferOnServerTest : public CsvTransferTest {
protected:
    // The base set-up runs first and makes the fake driver current; once connected, the real
    // driver takes its place, so the export and import helpers work unchanged.
    void SetUp() override
    {
        CsvTransferTest::SetUp();
        ASSERT_TRUE(ReadServer(m_server));
        m_pg.LoadClientLibrary();
        m_pg.SetDatabaseName(m_server["db_utf8"].c_str());
        m_pg.SetPort(m_server["port"].c_str());
        ASSERT_TRUE(m_pg.Connect(m_server["user"].c_str(), m_server["password"].c_str(), m_server["host"].c_str()));
        theApp.m_current_driver = &m_pg;
        // The tests of this fixture share their tables and may run side by side: the
        // session's advisory lock (gone with the session) lets one at a time use them.
        Run("SELECT pg_advisory_lock(7140)");
        // `TearDown` leaves the tables in the database, so those of an earlier run are dropped
        // before they are made anew.
        for (const char* t : {"\"My Table\"", "\"My Copy\"", "\"My Replay\""})
            Run(std::string("DROP TABLE IF EXISTS ") + t);
        for (const char* t : {"\"My Table\"", "\"My Copy\"", "\"My Replay\""})
            Run(std::string("CREATE TABLE ") + t + " (id int PRIMARY KEY, \"Name\" text, note text, n numeric)");
        // The rows gather what a transfer could damage: quotes of both kinds, a leading blank, a
        // comma, characters with a 0x5C trail byte, NULL beside empty text, CR LF, a backslash and
        // NaN.
        Run("INSERT INTO \"My Table\" VALUES (1, 'O''Brien \"Ob\"', ' lead, 表ソ', 1.5), (2, NULL, '', NULL), "
            "(3, E'line\\r\\nbreak', E'back\\\\slash', 'NaN')");
    }
    void TearDown() override
    {
        // `theApp` is turned away from `m_pg` before the disconnect; the base then deletes the
        // view and puts the original driver back.
        theApp.m_current_driver = &m_driver;
        m_pg.Disconnect();
        CsvTransferTest::TearDown();
    }
    void Run(const std::string& sql)
    {
        m_pg.SetSQL(sql.c_str());
        ASSERT_EQ(m_pg.Execute(), DBRES_OK) << sql;
    }
    // The rows that `a` and `b` do not share, counted.
    std::string Differences(const char* a, const char* b)
    {
        // EXCEPT is taken both ways, so a row that differs in one column counts twice, once from
        // each table. It treats two NULLs as equal, as the NULL columns here need. It also drops
        // duplicates, which the primary key rules out. If the statement fails, the empty string
        // returned does not equal "0".
        m_pg.SetSQL((std::string("SELECT count(*) FROM ((TABLE ") + a + " EXCEPT TABLE " + b + ") UNION ALL (TABLE " + b +
                     " EXCEPT TABLE " + a + ")) d")
                        .c_str());
        std::string count;
        if (m_pg.Execute() == DBRES_OK)
            m_pg.GetValue(0, count);
        return count;
    }

    PgServer m_server;
    CPostgreSQLDriver m_pg;
};

TEST_F(CsvTransferOnServerTest, CsvRoundTripKeepsNullsEmptyTextsAndLineBreaks)
{
    const std::string path = m_dir + "/table.csv";
    m_pg.SetSQL("SELECT * FROM \"My Table\"");
    Export("My Table", path, 0, 2);
    ASSERT_NE(Log().find("エクスポート処理は正常に完了しました。"), std::string::npos) << Log();

    // The heading line goes in as a record that fails (id is a number); the rest as it was.
    m_bar->ClearLog();
    Import("My Copy", path);
    EXPECT_NE(Log().find("1件目を処理中に以下のエラーが発生しました。"), std::string::npos) << Log();
    // Four records are the heading and the three rows; the failed heading is counted, yet leaves
    // nothing in the copy.
    EXPECT_NE(Log().find("総件数は4件です"), std::string::npos) << Log();
    EXPECT_EQ(Differences("\"My Table\"", "\"My Copy\""), "0");
}

TEST_F(CsvTransferOnServerTest, AnInsertScriptReplaysIntoAnIdenticalCopy)
{
    const std::string path = m_dir + "/table.sql";
    m_pg.SetSQL("SELECT * FROM \"My Table\"");
    Export("My Table", path, 0, 3);
    ASSERT_NE(Log().find("エクスポート処理は正常に完了しました。"), std::string::npos) << Log();
    std::string script = Read(path);
    EXPECT_NE(script.find("INSERT INTO \"My Table\"(\"id\",\"Name\",\"note\",\"n\") VALUES(2,NULL,'',NULL);\r\n"), std::string::npos)
        << script;
    // 22 is the length of the search text: INSERT, INTO and two blanks make 12, the quoted name
    // 10. The search goes on from the same place, which ends because the new text does not contain
    // the old one.
    for (size_t at = 0; (at = script.find("INSERT INTO \"My Table\"", at)) != std::string::npos;)
        script.replace(at, 22, "INSERT INTO \"My Replay\"");
    const std::string replay = m_dir + "/replay.sql";
    ASSERT_TRUE(platform::WriteFileAtomic(replay, script));
    // psql reads the script as it stands (this program's own statements turn CR LF into LF).
    const char* bin = std::getenv("VARNOLT_PG_BIN");
    // ON_ERROR_STOP makes psql give up with a non-zero exit code at the first failing statement,
    // which the assertion relies on; -X keeps a user's start-up file out. The client encoding must
    // be that of the script, or the server would misread its Japanese text. An unset or empty
    // variable falls back to the fixed folder.
    const std::string command = "PGPASSWORD='" + m_server["password"] + "' PGCLIENTENCODING=SJIS " +
                                (bin && *bin ? std::string(bin) : std::string("/usr/lib/postgresql/15/bin")) +
                                "/psql -X -q -v ON_ERROR_STOP=1 -h '" + m_server["host"] + "' -p " + m_server["port"] +
                                " -U '" + m_server["user"] + "' -d '" + m_server["db_utf8"] + "' -f '" + replay + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(Differences("\"My Table\"", "\"My Replay\""), "0") << Read(path);
}

} // namespace
