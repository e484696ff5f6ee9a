// The connect flow: the order in which both sessions get their parameters and
// connect, the four failure rows, disconnect; and the same against the real server.
#include "app/consolebar.h"
#include "app/consolelogedit.h"
#include "app/connectparams.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "platform/ui/messagebox.h"
#include "platform/sjistext.h"
#include "pgtestserver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>

#include <fstream>
#include <map>

namespace {

// Records every call of interest, tagged with which session made it.
class CRecordingDriver : public CDbDriver {
public:
    // Both sessions of a test write to one shared log, which is what makes the order between them
    // visible. The log is held by reference and must outlive the driver.
    CRecordingDriver(std::string tag, std::vector<std::string>& log) : m_tag(std::move(tag)), m_log(log) {}
    bool IsClientLibraryLoaded() override { return m_loaded; }
    // The assignment is also the return value: a refused load leaves the library unloaded, and
    // IsClientLibraryLoaded() then says so.
    bool LoadClientLibrary() override { Log("Load"); return m_loaded = m_load_ok; }
    // Name and port are logged with their values, the setters from SetOptions() to SetAutoCommit()
    // by name alone.
    void SetDatabaseName(const char* v) override { Log(std::string("SetDatabaseName ") + v); }
    void SetPort(const char* v) override { Log(std::string("SetPort ") + v); }
    void SetOptions(const char*) override { Log("SetOptions"); }
    void SetTty(const char*) override { Log("SetTty"); }
    void SetUnixSocket(const char*) override { Log("SetUnixSocket"); }
    void SetCompress(bool) override { Log("SetCompress"); }
    void SetDbmsOutput(bool) override { Log("SetDbmsOutput"); }
    void SetAutoCommit(bool) override { Log("SetAutoCommit"); }
    void SetUserSession(bool on) override { Log(on ? "SetUserSession 1" : "SetUserSession 0"); }
    void SetShowSystemObjects(bool) override { Log("SetShowSystemObjects"); }
    // Only attaching a console is logged; a null sink leaves no entry.
    void SetConsoleWindow(CConsoleSink* c) override { if (c) Log("SetConsoleWindow"); }
    void SetEucConversion(bool) override { Log("SetEucConversion"); }
    // Logs the user but not the other two arguments. The outcome comes from m_connect_ok and is
    // kept for IsConnected().
    bool Connect(const char* user, const char*, const char*) override
    {
        Log(std::string("Connect ") + user);
        return m_connected = m_connect_ok;
    }
    bool Disconnect() override { Log("Disconnect"); m_connected = false; return true; }
    bool IsConnected() override { return m_connected; }
    void GetServerVersion(std::string& out) override { out = "FakeSQL 9.9"; }
    void GetConnectionCaption(std::string& out) override { out = "fake@host"; }
    // The tag in the text lets a test read from the message box which session was refused.
    void GetErrorMessage(std::string& out) override { out = m_tag + " refused"; }

    // The first two are switches a test sets to make a step fail; the last two are the state the
    // calls leave behind.
    bool m_load_ok = true, m_connect_ok = true, m_loaded = false, m_connected = false;

private:
    void Log(const std::string& s) { m_log.push_back(m_tag + ":" + s); }
    std::string m_tag;
    std::vector<std::string>& m_log;
};

// Starts the application with its main frame for each test and takes it down again. The recording
// drivers are handed to ConnectPair() directly or, through WithConnectedPair(), put in place of
// the application's own.
class ConnectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetMessageBoxHook([this](platform::BoxKind k, const std::string& text, const std::string&) {
            boxes.push_back(text);
            // Yes/no questions are answered No, other boxes Ok, so no test waits for a user.
            return k == platform::BoxKind::QuestionYesNo ? platform::BoxAnswer::No : platform::BoxAnswer::Ok;
        });
        ASSERT_TRUE(theApp.InitInstance({}));
    }
    void TearDown() override
    {
        if (CMainFrame* frame = theApp.GetMainFrame()) {
            frame->close();
            // Runs the deletions that closing has posted, because no event loop is running here to
            // do it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The frame is asked for again, as the deferred deletion may have removed it; deleting
        // null does nothing.
        delete theApp.GetMainFrame();
        theApp.ExitInstance();
        // Last, so that a box raised while the frame closes still meets the hook, and before the
        // fixture it captures is gone.
        platform::SetMessageBoxHook({});
    }
    std::string Log() const { return theApp.GetMainFrame()->m_console_bar->m_log->GetText(); }
    // Connects the recording pair and runs `step` with it as the session's drivers.
    template <typename Step>
    void WithConnectedPair(Step step)
    {
        CConnectParams p;
        p.m_dbms = DBKIND_POSTGRESQL;
        p.m_user = "me";
        // Connecting is done before the swap, so the two assertions below can leave early with
        // nothing to restore.
        theApp.GetMainFrame()->ConnectPair(p, current, companion);
        ASSERT_TRUE(current.IsConnected());
        ASSERT_TRUE(companion.IsConnected());
        CDbDriver* savedCurrent = theApp.m_current_driver;
        CDbDriver* savedCompanion = theApp.m_companion_driver;
        // The frame's disconnect handlers take their drivers from the application object, so the
        // recording pair has to stand there while step runs.
        theApp.m_current_driver = &current;
        theApp.m_companion_driver = &companion;
        // Drops what connecting produced; the tests then count only the boxes raised by step.
        boxes.clear();
        step();
        // Restored before the recording drivers die with the fixture. A fatal assertion inside
        // step leaves only step, so this still runs.
        theApp.m_current_driver = savedCurrent;
        theApp.m_companion_driver = savedCompanion;
    }

    std::vector<std::string> log;
    std::vector<std::string> boxes;
    // Declared after log, which they refer to: members are built in this order and destroyed in
    // reverse.
    CRecordingDriver current{"cur", log}, companion{"comp", log};
};

} // namespace

TEST_F(ConnectTest, ParametersGoToCurrentThenCompanionAndBothConnect)
{
    CConnectParams p;
    p.m_dbms = DBKIND_POSTGRESQL;
    p.m_user = "me";
    p.m_dbname = "sales";
    p.m_portno = "5433";
    theApp.GetMainFrame()->ConnectPair(p, current, companion);
    // Both libraries load before any parameter is set, and both sessions have their parameters
    // before either connects. Each shared setter goes to the current session and then the
    // companion. The companion alone gets SetUserSession and SetShowSystemObjects, the current one
    // alone the console. Console, EUC conversion and system objects follow the two connects.
    const std::vector<std::string> expected = {
        "cur:Load", "comp:Load",
        "cur:SetDatabaseName sales", "comp:SetDatabaseName sales", "cur:SetPort 5433", "comp:SetPort 5433",
        "cur:SetOptions", "comp:SetOptions", "cur:SetTty", "comp:SetTty", "cur:SetUnixSocket", "comp:SetUnixSocket",
        "cur:SetCompress", "comp:SetCompress", "cur:SetDbmsOutput", "comp:SetDbmsOutput",
        "cur:SetAutoCommit", "comp:SetAutoCommit", "comp:SetUserSession 0",
        "cur:Connect me", "comp:Connect me", "cur:SetConsoleWindow",
        "cur:SetEucConversion", "comp:SetEucConversion", "comp:SetShowSystemObjects",
    };
    // Comparing the whole log also catches an added, missing or repeated call.
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(theApp.GetMainFrame()->m_console_bar->m_log->GetText().find("FakeSQL 9.9\nに接続されました。"),
              std::string::npos);
    EXPECT_EQ(theApp.GetMainFrame()->GetStatusPaneText(CMainFrame::SBPANE_CONNECTION), "fake@host");
}

TEST_F(ConnectTest, FailureRows)
{
    // The four flags let one step fail per row. In each row the user sees one box and no session
    // stays open; companion_tried tells whether the companion's Connect() was reached, which needs
    // both libraries and the current session.
    struct Row {
        const char* name;
        bool cur_load, comp_load, cur_connect, comp_connect;
        const char* box_part;
        bool cur_connected_after;
        bool companion_tried;
    } rows[] = {
        {"current library", false, true, true, true, "ﾃﾞｰﾀﾍﾞｰｽ処理用ﾀﾞｲﾅﾐｯｸﾘﾝｸﾗｲﾌﾞﾗﾘをﾛｰﾄﾞ時にｴﾗｰが発生しました。", false, false},
        {"companion library", true, false, true, true, "ﾃﾞｰﾀﾍﾞｰｽ処理用ﾀﾞｲﾅﾐｯｸﾘﾝｸﾗｲﾌﾞﾗﾘをﾛｰﾄﾞ時にｴﾗｰが発生しました。", false, false},
        {"current connect", true, true, false, true, "cur refused", false, false},
        {"companion connect", true, true, true, false, "comp refused", false, true},
    };
    for (const Row& r : rows) {
        log.clear();
        boxes.clear();
        // Reset for each row, since a library that still counts as loaded would not go through the
        // load step whose failure is tested. The connected flags need no reset, as each row ends
        // disconnected.
        current.m_loaded = companion.m_loaded = false;
        current.m_load_ok = r.cur_load;
        companion.m_load_ok = r.comp_load;
        current.m_connect_ok = r.cur_connect;
        companion.m_connect_ok = r.comp_connect;
        CConnectParams p;
        p.m_dbms = DBKIND_POSTGRESQL;
        p.m_user = "me";
        theApp.GetMainFrame()->ConnectPair(p, current, companion);
        // Fatal, because the next line reads the first box.
        ASSERT_EQ(boxes.size(), 1u) << r.name;
        EXPECT_NE(boxes[0].find(r.box_part), std::string::npos) << r.name << ": " << boxes[0];
        // In the last row the current session did connect, so false here means that it was closed
        // again after the companion's refusal.
        EXPECT_EQ(current.IsConnected(), r.cur_connected_after) << r.name;
        EXPECT_EQ(std::count(log.begin(), log.end(), "comp:Connect me"), r.companion_tried ? 1 : 0) << r.name;
        // The console text is not cleared between rows, so this covers the earlier rows as well.
        EXPECT_EQ(theApp.GetMainFrame()->m_console_bar->m_log->GetText().find("に接続されました"),
                  std::string::npos) << r.name;
        EXPECT_EQ(theApp.GetMainFrame()->GetStatusPaneText(CMainFrame::SBPANE_CONNECTION), "") << r.name;
    }
}

TEST_F(ConnectTest, DisconnectAsksThenClosesBothAndSaysSo)
{
    // The answer comes from the hook, so OnDisconnect() runs to its end without a user.
    WithConnectedPair([] { theApp.GetMainFrame()->OnDisconnect(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "ﾃﾞｰﾀﾍﾞｰｽとの接続を切断します。よろしいですか？");
    EXPECT_FALSE(current.IsConnected());
    EXPECT_FALSE(companion.IsConnected());
    // The line still names the server version although the sessions are closed by then.
    EXPECT_NE(theApp.GetMainFrame()->m_console_bar->m_log->GetText().find("FakeSQL 9.9\nへの接続を切断しました。"),
              std::string::npos);
    EXPECT_EQ(theApp.GetMainFrame()->GetStatusPaneText(CMainFrame::SBPANE_CONNECTION), "");
}

// A session that died under a call: no question, the companion closed, the
// console and the status bar say the connection is gone.
TEST_F(ConnectTest, ALostConnectionIsShownAsDisconnectedWithoutAQuestion)
{
    WithConnectedPair([this] {
        // A report about a driver other than the current one must change nothing, so the companion
        // is still connected on the next line.
        theApp.GetMainFrame()->OnConnectionLost(&companion); // not the session's driver
        EXPECT_TRUE(companion.IsConnected());
        current.m_connected = false; // what the driver does when it finds the connection dead
        theApp.GetMainFrame()->OnConnectionLost(&current);
    });
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(companion.IsConnected());
    EXPECT_NE(theApp.GetMainFrame()->m_console_bar->m_log->GetText().find("FakeSQL 9.9\nへの接続を切断しました。"),
              std::string::npos);
    EXPECT_EQ(theApp.GetMainFrame()->GetStatusPaneText(CMainFrame::SBPANE_CONNECTION), "");
}

namespace {

// Builds the parameters from the test server's description; user and password are separate because
// the tests vary them.
CConnectParams RealParams(const PgServer& server, const std::string& user, const std::string& password)
{
    CConnectParams p;
    p.m_dbms = DBKIND_POSTGRESQL;
    p.m_server = server["host"];
    p.m_portno = server["port"];
    p.m_dbname = server["db_utf8"];
    p.m_user = user;
    p.m_passwd = password;
    return p;
}

} // namespace

TEST_F(ConnectTest, RealServerWrongPasswordAndSingleSessionRole)
{
    PgServer server;
    // Fills server; without a description of the server the test stops here.
    ASSERT_TRUE(ReadServer(server));
    CMainFrame* frame = theApp.GetMainFrame();

    // The current session is refused first, so there is one box and not one per session.
    frame->Connect(RealParams(server, server["user"], "wrong"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("ﾃﾞｰﾀﾍﾞｰｽ接続時にｴﾗｰが発生しました。"), std::string::npos);
    EXPECT_FALSE(theApp.m_current_driver->IsConnected());

    // A role that may hold one session: the companion is refused, the current
    // session is closed again and the console gets no connect line.
    boxes.clear();
    frame->Connect(RealParams(server, server["single_user"], server["password"]));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("DBエラー詳細"), std::string::npos) << boxes[0];
    EXPECT_FALSE(theApp.m_current_driver->IsConnected());
    EXPECT_FALSE(theApp.m_companion_driver->IsConnected());
    // Checked before the third attempt, which writes this very line to the same console.
    EXPECT_EQ(frame->m_console_bar->m_log->GetText().find("に接続されました"), std::string::npos);

    boxes.clear();
    // The same two drivers connect after two failures, so a failed attempt must leave them
    // reusable.
    frame->Connect(RealParams(server, server["user"], server["password"]));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(theApp.m_current_driver->IsConnected());
    EXPECT_TRUE(theApp.m_companion_driver->IsConnected());
    EXPECT_NE(frame->m_console_bar->m_log->GetText().find("に接続されました"), std::string::npos);
    EXPECT_FALSE(frame->GetStatusPaneText(CMainFrame::SBPANE_CONNECTION).empty());
    // This test opened real sessions and the fixture's TearDown() does not disconnect them, so
    // both are closed before the driver is deselected.
    theApp.m_current_driver->Disconnect();
    theApp.m_companion_driver->Disconnect();
    theApp.SelectDriver(DBKIND_NONE);
}
