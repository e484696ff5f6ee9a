// The connect dialog, the saved-connection list and the ODBC data-source list:
// what the dialog fills and keeps, the connection list's order and passwords,
// and one connect from the dialog to the real server.
#include "app/appsettings.h"
#include "app/connectdlg.h"
#include "app/connectlistdlg.h"
#include "app/mainframe.h"
#include "app/odbcdatasourcelist.h"
#include "app/qelapp.h"
#include "app/resource.h"
#include "controls/fixedcolumnlistctrl.h"
#include "drivers/dbdriver.h"
#include "pgtestserver.h"
#include "platform/profilestore.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"
#include "util/dbkinds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The form in which settings and list rows keep a password. Tests compare stored values with it,
// which works because the same text scrambles to the same result.
std::string Scrambled(const std::string& text)
{
    std::string out;
    CUtility().ScrambleString(text, out);
    return out;
}

std::string Typed(QLineEdit* edit) { return platform::FromQt(edit->text()); }

// Sets the text directly, so it also reaches a disabled field that a user could not type into.
void Type(QLineEdit* edit, const std::string& text) { edit->setText(platform::ToQt(text)); }

// The unixODBC files of the test program (their folder is set in its main).
void WriteOdbcFiles(const std::vector<std::string>& names)
{
    // Both environment variables must be set, as a std::string cannot be built from null.
    const std::string folder = std::getenv("ODBCSYSINI");
    // A temporary stream, so the driver file is written and closed by the end of this statement.
    std::ofstream(folder + "/odbcinst.ini") << "[SQLite3]\nDriver=libsqlite3odbc.so\n";
    // Opening truncates, so each call replaces the earlier sources. The stream closes on return,
    // before a test reads the list.
    std::ofstream ini(std::getenv("ODBCINI"));
    for (const std::string& name : names)
        ini << "[" << name << "]\nDriver=SQLite3\nDatabase=" << folder << "/x.db\n";
}

// Runs the dialog without its modal loop: Open() fills it, Ok() types and confirms, and the tests
// look at the settings and at the boxes caught by the hook.
class ConnectDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetMessageBoxHook([this](platform::BoxKind, const std::string& text, const std::string&) {
            boxes.push_back(text);
            return platform::BoxAnswer::Ok;
        });
        // The settings are global, so they are put back to defaults both before and after each
        // test.
        theApp.m_settings.SetDefaults();
    }
    void TearDown() override
    {
        platform::SetMessageBoxHook({});
        theApp.m_settings.SetDefaults();
    }
    // A dialog as the connect command opens it, with `sources` in its ODBC list.
    std::unique_ptr<CConnectDlg> Open(std::vector<std::string> sources = {})
    {
        // Kept in the fixture because the dialog only gets a pointer to the list, which must
        // outlive it. Another Open() replaces the contents for a dialog that is still around too.
        m_sources = std::move(sources);
        auto dlg = std::make_unique<CConnectDlg>();
        dlg->m_dsn_list = &m_sources;
        dlg->InitDialog();
        return dlg;
    }
    // OK with the given kind, fields and password; whether the dialog closed.
    bool Ok(CConnectDlg& dlg, int kind, const std::string& server, const std::string& user,
            const std::string& password, const std::string& port = "")
    {
        // Comes first: with saved values in use, choosing a kind refills the fields and would
        // overwrite text typed earlier.
        dlg.SelectKind(kind);
        Type(dlg.Field(CConnectDlg::IDC_SERVER), server);
        Type(dlg.Field(CConnectDlg::IDC_USER), user);
        Type(dlg.Field(CConnectDlg::IDC_PASSWD), password);
        Type(dlg.Field(CConnectDlg::IDC_PORT), port);
        dlg.OnOK();
        // A check that fails shows a box and leaves the result unaccepted, so false means that the
        // dialog stayed open.
        return dlg.result() == QDialog::Accepted;
    }
    // A short name for the application's own settings, not a copy; what the dialog stores shows up
    // here.
    CAppSettings& s = theApp.m_settings;
    std::vector<std::string> boxes;
    std::vector<std::string> m_sources;
};

} // namespace

TEST_F(ConnectDlgTest, WithoutSaveInfoNothingIsFilledOrKept)
{
    // Saving is off, yet a kind and a user are stored, so the test can tell that the dialog
    // neither shows nor replaces them.
    s.m_db_save_info = 0;
    s.m_db_dbms = DBKIND_POSTGRESQL;
    s.m_psql_user = "last";
    auto dlg = Open();
    EXPECT_EQ(dlg->SelectedKind(), DBKIND_NONE);
    EXPECT_FALSE(dlg->ConnectListButton()->isEnabled());
    // With no kind chosen nothing is disabled yet; fields are switched off only once a kind that
    // does not use them is selected.
    for (int id : {CConnectDlg::IDC_USER, CConnectDlg::IDC_SERVER, CConnectDlg::IDC_DBNAME, CConnectDlg::IDC_PORT,
                   CConnectDlg::IDC_OPTION, CConnectDlg::IDC_TTY, CConnectDlg::IDC_UNIX_SOCK}) {
        EXPECT_TRUE(dlg->Field(id)->isEnabled()) << id;
        EXPECT_TRUE(dlg->Field(id)->text().isEmpty()) << id;
    }
    EXPECT_TRUE(dlg->DataSourceList()->isEnabled());
    EXPECT_TRUE(dlg->CompressBox()->isEnabled());

    // No kind is selected, so OK stops with a message. The same dialog is then filled in and
    // accepted below.
    dlg->OnOK();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "接続するDBMSを選択して下さい。");

    ASSERT_TRUE(Ok(*dlg, DBKIND_POSTGRESQL, "db.example", "alice", "secret", "5432"));
    EXPECT_EQ(dlg->m_params.m_dbms, DBKIND_POSTGRESQL);
    EXPECT_EQ(dlg->m_params.m_server, "db.example");
    EXPECT_EQ(dlg->m_params.m_passwd, "secret");
    EXPECT_EQ(dlg->m_params.m_portno, "5432");
    EXPECT_EQ(s.m_psql_user, "last");
    EXPECT_EQ(s.m_psql_passwd, "");
    // An empty first column marks a free row, so nothing was added to the connection list.
    EXPECT_EQ(s.m_dbset[0][0], "");
    EXPECT_EQ(s.m_db_dbms, DBKIND_POSTGRESQL);
}

TEST_F(ConnectDlgTest, SaveInfoFillsFromTheLastValuesAndKeepsEachOk)
{
    s.m_db_save_info = 1;
    // Saving is on but no kind is stored: the list button waits until one is chosen, since the
    // list shows one kind at a time.
    s.m_db_dbms = 0;
    auto fresh = Open();
    EXPECT_EQ(fresh->SelectedKind(), DBKIND_NONE);
    EXPECT_FALSE(fresh->ConnectListButton()->isEnabled());
    fresh->SelectKind(DBKIND_MYSQL);
    EXPECT_TRUE(fresh->ConnectListButton()->isEnabled());

    s.m_db_dbms = DBKIND_ORACLE;
    s.m_ora_user = "scott";
    s.m_ora_server = "orcl";
    // Stored scrambled, while the dialog shows the plain text below.
    s.m_ora_passwd = Scrambled("tiger");
    s.m_psql_user = "pguser";
    s.m_psql_dbname = "pgdb";
    auto dlg = Open();
    EXPECT_EQ(dlg->SelectedKind(), DBKIND_ORACLE);
    EXPECT_EQ(Typed(dlg->Field(CConnectDlg::IDC_USER)), "scott");
    EXPECT_EQ(Typed(dlg->Field(CConnectDlg::IDC_PASSWD)), "tiger");
    EXPECT_EQ(platform::FromQt(dlg->ServerLabel()->text()), "接続文字列:");
    // The fields follow the kind: Oracle has no use for the database name, and its server field is
    // labelled as a connect string.
    EXPECT_FALSE(dlg->Field(CConnectDlg::IDC_DBNAME)->isEnabled());
    EXPECT_TRUE(dlg->Field(CConnectDlg::IDC_SERVER)->isEnabled());

    // Another kind brings its own values, the empty ones included.
    dlg->SelectKind(DBKIND_POSTGRESQL);
    EXPECT_EQ(Typed(dlg->Field(CConnectDlg::IDC_USER)), "pguser");
    // Empty and not "tiger": the password of the kind selected before must not carry over.
    EXPECT_EQ(Typed(dlg->Field(CConnectDlg::IDC_PASSWD)), "");
    EXPECT_EQ(Typed(dlg->Field(CConnectDlg::IDC_DBNAME)), "pgdb");
    EXPECT_EQ(platform::FromQt(dlg->ServerLabel()->text()), "ｻｰﾊﾞｰ名:");
    EXPECT_FALSE(dlg->Field(CConnectDlg::IDC_UNIX_SOCK)->isEnabled());

    ASSERT_TRUE(Ok(*dlg, DBKIND_POSTGRESQL, "pghost", "pguser", "pgpass", "5433"));
    EXPECT_EQ(s.m_psql_server, "pghost");
    EXPECT_EQ(s.m_psql_portno, "5433");
    EXPECT_EQ(s.m_psql_passwd, Scrambled("pgpass"));
    EXPECT_EQ(s.m_db_dbms, DBKIND_POSTGRESQL);
    // Column 0 is the kind as text, followed by server, user, database and port; column 8 is
    // compression and column 9 the scrambled password. "pgdb" was not typed by Ok() but came from
    // the stored last values when the kind was selected.
    const std::array<std::string, 10> expected = {"1",  "pghost", "pguser", "pgdb", "5433",
                                                  "",   "",       "",       "OFF",  Scrambled("pgpass")};
    EXPECT_EQ(s.m_dbset[0], expected);
    EXPECT_EQ(s.m_dbset[1][0], "");
}

TEST_F(ConnectDlgTest, ConnectionListKeepsOneEntryPerConnectionAndThirtyAtMost)
{
    s.m_db_save_info = 1;
    // Each new connection goes to the front, so after this loop the order is host2, host1, host0.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Ok(*Open(), DBKIND_POSTGRESQL, "host" + std::to_string(i), "u", "p" + std::to_string(i)));
    // host1 again with a new password: renewed where it stands.
    ASSERT_TRUE(Ok(*Open(), DBKIND_POSTGRESQL, "host1", "u", "newer"));
    EXPECT_EQ(s.m_dbset[0][1], "host2");
    EXPECT_EQ(s.m_dbset[1][1], "host1");
    // Only the password differs, and it does not count towards what makes a connection the same,
    // so the row is renewed and not added.
    EXPECT_EQ(s.m_dbset[1][9], Scrambled("newer"));
    EXPECT_EQ(s.m_dbset[2][1], "host0");
    EXPECT_EQ(s.m_dbset[3][0], "");

    // Adds 28 connections to the 3 present, one more than the 30 rows. With the newest in front,
    // host n stands at row 30 - n, so host1 ends at row 29 and host0 drops out.
    for (int i = 3; i < 31; ++i)
        ASSERT_TRUE(Ok(*Open(), DBKIND_POSTGRESQL, "host" + std::to_string(i), "u", "p"));
    EXPECT_EQ(s.m_dbset[0][1], "host30");
    EXPECT_EQ(s.m_dbset[29][1], "host1"); // host0, the oldest, is gone
}

TEST_F(ConnectDlgTest, PortAndDataSourceChecks)
{
    // closes tells whether OK is expected to accept the port for that kind. An empty port is
    // allowed; one with a letter is refused where the field is in use.
    struct {
        int kind;
        const char* port;
        bool closes;
    } cases[] = {
        {DBKIND_POSTGRESQL, "5432", true},
        {DBKIND_POSTGRESQL, "54a2", false},
        {DBKIND_POSTGRESQL, "", true},
        {DBKIND_MYSQL, "x", false},
        {DBKIND_ORACLE, "54a2", true}, // the field is disabled and not checked
    };
    for (const auto& c : cases) {
        boxes.clear();
        auto dlg = Open();
        EXPECT_EQ(Ok(*dlg, c.kind, "h", "u", "p", c.port), c.closes) << c.kind << " " << c.port;
        EXPECT_EQ(boxes.empty(), c.closes);
        // The box is read only where one is expected, as the vector is empty when the dialog
        // closed.
        if (!c.closes) {
            EXPECT_EQ(boxes[0], "ポート番号には数値を入力して下さい。");
        }
    }

    // Without libodbc the list is empty, and ODBC stops at the data-source message.
    EXPECT_TRUE(COdbcDataSourceList::ReadAll("libodbc-not-here.so.2").empty());
    // A library that cannot be loaded is an ordinary result: Open() and Next() return false, and
    // ReadAll() gives an empty list.
    COdbcDataSourceList missing("libodbc-not-here.so.2");
    EXPECT_FALSE(missing.Open());
    std::string name;
    EXPECT_FALSE(missing.Next(name));
    boxes.clear();
    auto dlg = Open(COdbcDataSourceList::ReadAll("libodbc-not-here.so.2"));
    EXPECT_FALSE(Ok(*dlg, DBKIND_ODBC, "", "u", "p"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "使用するﾃﾞｰﾀｿｰｽを選択して下さい。");
}

TEST_F(ConnectDlgTest, OdbcSourcesAreListedWholeAndChosenByPrefix)
{
    // Names longer than the 32 characters of ODBC's SQL_MAX_DSN_LENGTH, to show that they are
    // neither cut nor dropped.
    const std::string forty(40, 'D');
    const std::string long300(300, 'E');
    WriteOdbcFiles({"alpha", forty, long300});
    std::vector<std::string> names = COdbcDataSourceList::ReadAll();
    // Sorted because the order of the driver manager is not what is tested. Upper case sorts
    // before lower case by byte value, so "alpha" comes last.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{forty, long300, "alpha"}));

    s.m_db_save_info = 1;
    s.m_db_dbms = DBKIND_ODBC;
    // The stored name selects the source that begins with it, ignoring case: "ALP" finds "alpha".
    s.m_odbc_dsn = "ALP";
    auto dlg = Open(names);
    EXPECT_FALSE(dlg->Field(CConnectDlg::IDC_SERVER)->isEnabled());
    EXPECT_EQ(platform::FromQt(dlg->DataSourceList()->currentText()), "alpha");
    dlg->DataSourceList()->setCurrentIndex(dlg->DataSourceList()->findText(platform::ToQt(forty)));
    // Ok() selects the ODBC kind once more, and the source picked above must survive that.
    // "ignored" goes into the disabled server field, and the parameters take the data source
    // instead.
    ASSERT_TRUE(Ok(*dlg, DBKIND_ODBC, "ignored", "u", "p"));
    EXPECT_EQ(dlg->m_params.m_server, forty);
    EXPECT_EQ(s.m_odbc_dsn, forty);
}

TEST_F(ConnectDlgTest, ListLoadsDeletesAndEachRowKeepsItsPassword)
{
    s.m_db_save_info = 1;
    // The PostgreSQL row between the MySQL ones makes list rows and stored rows differ: list row 1
    // is stored row 2. Code that mixed up the two indexes would fail below.
    s.m_dbset[0] = {"2", "my0", "u0", "d0", "3306", "", "", "/s0", "OFF", Scrambled("pw0")};
    s.m_dbset[1] = {"1", "pg", "u", "", "", "", "", "", "OFF", Scrambled("pg")};
    s.m_dbset[2] = {"2", "my1", "u1", "d1", "", "", "", "", "ON", Scrambled("pw1")};
    s.m_dbset[3] = {"2", "my2", "u2", "d2", "", "", "", "", "OFF", Scrambled("pw2")};

    CConnectListDlg list;
    // Set before InitDialog(), which uses it to pick the rows and the columns to show.
    list.m_kind = DBKIND_MYSQL;
    list.InitDialog();
    CFixedColumnListCtrl* rows = list.List();
    ASSERT_EQ(rows->topLevelItemCount(), 3);
    EXPECT_TRUE(rows->isColumnHidden(9));
    EXPECT_TRUE(rows->isColumnHidden(5));
    EXPECT_FALSE(rows->isColumnHidden(7));
    // The password column is not just hidden but empty, so the password cannot be read from the
    // list control.
    EXPECT_TRUE(rows->topLevelItem(0)->text(9).isEmpty());

    // No row is current yet, so this only asks for a selection and deletes nothing.
    list.OnDelete();
    EXPECT_EQ(boxes, std::vector<std::string>{"削除する設定を選択して下さい。"});
    rows->setCurrentItem(rows->topLevelItem(0));
    list.OnDelete();
    // Deleting closes the gap: the rows behind move up by one, the other kind's row included, and
    // the last slot becomes free.
    EXPECT_EQ(s.m_dbset[0][1], "pg");
    EXPECT_EQ(s.m_dbset[1][1], "my1");
    EXPECT_EQ(s.m_dbset[2][1], "my2");
    EXPECT_EQ(s.m_dbset[3][0], "");
    ASSERT_EQ(rows->topLevelItemCount(), 2);

    // Each remaining row loads its own password.
    const char* passwords[] = {"pw1", "pw2"};
    for (int r = 0; r < 2; ++r) {
        rows->setCurrentItem(rows->topLevelItem(r));
        // Clears the Accepted of the previous pass, which would otherwise hide an OnOK() that did
        // nothing.
        list.setResult(0);
        list.OnOK();
        EXPECT_EQ(list.result(), QDialog::Accepted);
        // Handed over still scrambled; the connect dialog turns it into plain text for its field.
        EXPECT_EQ(list.m_passwd, Scrambled(passwords[r]));
        EXPECT_EQ(list.m_compress, r == 0 ? 1 : 0);
    }
}

TEST_F(ConnectDlgTest, LoadedOffEntryClearsCompressionButLastValuesNeverDo)
{
    s.m_db_save_info = 1;
    s.m_db_dbms = DBKIND_MYSQL;
    s.m_mysql_compress = 0;
    s.m_dbset[0] = {"2", "my", "u", "d", "", "", "", "", "OFF", Scrambled("pw")};
    auto dlg = Open();
    // Ticked by hand while the last values say no compression. Reloading them through
    // OnDbmsChange() must leave the tick alone, but loading a list row with "OFF" must remove it.
    dlg->CompressBox()->setChecked(true);
    dlg->OnDbmsChange();
    EXPECT_TRUE(dlg->CompressBox()->isChecked());

    // The list dialog runs modally; load its only row from a timer.
    QTimer::singleShot(0, [] {
        // The connect dialog was not opened modally here, so the active modal window is the list.
        auto* list = qobject_cast<CConnectListDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(list, nullptr);
        list->List()->setCurrentItem(list->List()->topLevelItem(0));
        list->OnOK();
    });
    // Blocks until the timer's action has confirmed the list, so the timer has to be set before.
    dlg->OnConnectList();
    EXPECT_FALSE(dlg->CompressBox()->isChecked());
    EXPECT_EQ(Typed(dlg->Field(CConnectDlg::IDC_SERVER)), "my");
    EXPECT_EQ(Typed(dlg->Field(CConnectDlg::IDC_PASSWD)), "pw");
}

TEST_F(ConnectDlgTest, OkWritesNothingAndTheSavedProfileHoldsNoReadablePassword)
{
    auto& store = platform::CProfileStore::Instance();
    // Starts without a profile file, so its presence later can only come from Save().
    std::remove(store.Path().c_str());
    s.m_db_save_info = 1;
    const std::string typed = "Pa55-word-for-the-list";
    ASSERT_TRUE(Ok(*Open(), DBKIND_POSTGRESQL, "h", "u", typed));
    // OK changed the settings in memory alone; the file does not exist yet.
    EXPECT_FALSE(std::ifstream(store.Path()).good());

    ASSERT_TRUE(s.Save());
    std::ifstream in(store.Path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Without content the two searches below would succeed without proving anything.
    ASSERT_FALSE(text.str().empty());
    EXPECT_EQ(text.str().find(typed), std::string::npos);
    // The in-memory scrambled form is absent as well, so the file holds the password in yet
    // another form.
    EXPECT_EQ(text.str().find(Scrambled(typed)), std::string::npos);
    std::remove(store.Path().c_str());
    // The file is removed first, so loading also drops this test's values from the store's memory.
    store.Load();
}

namespace {

// Adds the running application to the dialog fixture, so the command can be tried through the main
// frame.
class ConnectCommandTest : public ConnectDlgTest {
protected:
    void SetUp() override
    {
        // The base goes first, so that the message-box hook is in place when the application
        // starts.
        ConnectDlgTest::SetUp();
        ASSERT_TRUE(theApp.InitInstance({}));
    }
    void TearDown() override
    {
        // Live sessions are ended before the drivers are deselected; this also covers a test that
        // stopped at a fatal assertion.
        for (CDbDriver* d : {theApp.m_current_driver, theApp.m_companion_driver})
            if (d->IsConnected())
                d->Disconnect();
        theApp.SelectDriver(DBKIND_NONE);
        if (CMainFrame* frame = theApp.GetMainFrame()) {
            frame->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        delete theApp.GetMainFrame();
        theApp.ExitInstance();
        // The base goes last, because it removes the hook that answers boxes raised while the
        // frame closes.
        ConnectDlgTest::TearDown();
    }
};

} // namespace

TEST_F(ConnectCommandTest, CtrlDConnectsToTheServerFromTheDialog)
{
    PgServer server;
    ASSERT_TRUE(ReadServer(server));
    CMainFrame* frame = theApp.GetMainFrame();
    // Brings the enabled state of the actions up to date before it is checked.
    frame->UpdateCommands();
    QAction* command = frame->Action(IDM_DB_CONNECT);
    ASSERT_TRUE(command->isEnabled());
    EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));

    // Queued before the command is triggered, since trigger() does not return until the dialog is
    // closed. The local variables captured by reference are therefore still alive when this runs.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CConnectDlg*>(QApplication::activeModalWidget());
        // Leaves only this lambda when it fails, not the test.
        ASSERT_NE(dlg, nullptr);
        dlg->SelectKind(DBKIND_POSTGRESQL);
        Type(dlg->Field(CConnectDlg::IDC_SERVER), server["host"]);
        Type(dlg->Field(CConnectDlg::IDC_PORT), server["port"]);
        Type(dlg->Field(CConnectDlg::IDC_DBNAME), server["db_utf8"]);
        Type(dlg->Field(CConnectDlg::IDC_USER), server["user"]);
        Type(dlg->Field(CConnectDlg::IDC_PASSWD), server["password"]);
        // Object name 1 is the OK button, so the click takes the same path as a user's.
        dlg->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    command->trigger();
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_TRUE(theApp.m_current_driver->IsConnected());
    EXPECT_TRUE(theApp.m_companion_driver->IsConnected());
    // The connect command turns itself off once connected, without another UpdateCommands() from
    // the test.
    EXPECT_FALSE(command->isEnabled());
}
