// The large-object transfer dialog and commands over a driver that keeps its
// objects in memory; the end-to-end run against the test server is in
// test_pglobcommands.cpp.
#include "drivers/dbdriver.h"
#include "drivers/progresssink.h"
#include "explorers/dbexplorertree.h"
#include "explorers/lobcommands.h"
#include "explorers/lobprogressdlg.h"
#include "explorers/lobprogresssink.h"
#include "platform/fileaccess.h"
#include "platform/ui/desktopopen.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"
#include "platform/workfolder.h"
#include "testexplorerhost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

// Objects by name in memory. An export of the name "slow" runs until it is
// cancelled, "late" too but it takes the connection only after 200 ms; "broken"
// fails with a driver error.
class CMemoryLobDriver : public CDbDriver {
public:
    // The object's name selects the behaviour. Every path ends in one of the three results the
    // dialog has to tell apart: done, error or cancelled.
    int ExportLargeObject(const char* name, const char* path, CProgressSink* progress, bool& isText) override
    {
        const std::string key = name;
        // The wait comes before the hold below, so a cancel in these 200 ms meets a driver that is
        // not busy yet.
        if (key == "late") // the connection is taken a while after the transfer started
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Held until the function returns. WaitWhileBusy() in CancelQuery() relies on it to know
        // when the export has ended.
        CBusyHold hold(*this);
        if (key == "broken") {
            m_error = "no such object";
            return DBRES_ERROR;
        }
        if (key == "slow" || key == "late") {
            progress->SetRange(0, 100);
            // Only a cancel ends this loop, so it has to come from another thread while the
            // transfer runs. The flag is looked at about every 5 ms.
            while (!m_cancel.load()) {
                progress->StepIt();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return DBRES_CANCELLED;
        }
        // An unknown name creates an empty object here and is exported as such; the error path is
        // reached only through "broken".
        const std::string& bytes = objects[key];
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the result is returned.
        std::ofstream(platform::ToFsPath(path), std::ios::binary) << bytes;
        progress->SetRange(0, 4);
        progress->SetPosition(4);
        // Bytes without a zero byte count as text. An empty object is text as well.
        isText = bytes.find('\0') == std::string::npos;
        return DBRES_OK;
    }
    int ImportLargeObject(const char* path, std::string& name, CProgressSink*) override
    {
        CBusyHold hold(*this);
        std::string bytes;
        if (!platform::ReadFileBytes(path, bytes)) {
            m_error = "cannot read";
            return DBRES_ERROR;
        }
        // The counter is raised first, so the first object of a test is named "101".
        name = std::to_string(++m_next);
        objects[name] = bytes;
        return DBRES_OK;
    }
    int DeleteLargeObject(const char* name) override
    {
        // erase() gives the number of objects removed; 0 means the name was unknown, which is
        // reported as a driver error.
        if (!objects.erase(name)) {
            m_error = "no such object";
            return DBRES_ERROR;
        }
        return DBRES_OK;
    }
    // The order matters: raise the flag, wait until the running export has left, then lower it for
    // the next transfer. Lowering it earlier could let an export that is just sleeping miss the
    // cancel. If no export is busy yet, the flag is lowered before one sees it, and the caller has
    // to cancel again.
    bool CancelQuery() override
    {
        ++cancels;
        m_cancel = true;
        WaitWhileBusy();
        m_cancel = false;
        return true;
    }
    void GetErrorMessage(std::string& out) override { out = m_error; }

    // Public, so that tests can put objects in and look at what a command stored or removed.
    std::map<std::string, std::string> objects;
    std::atomic<int> cancels{0};

private:
    // Raised in CancelQuery() and polled by the export on another thread, hence atomic.
    std::atomic<bool> m_cancel{false};
    // Text of the last failure. Success does not reset it, so it means something only after
    // DBRES_ERROR.
    std::string m_error;
    int m_next = 100;
};

// Installs the in-memory driver as the explorer's connection and records message boxes and files
// handed to the desktop, so commands and dialogs run without a server or a user.
class LobTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host.Install(&m_driver);
        // The answer is read when the box comes up, so a test can change m_answer between two
        // commands.
        platform::SetMessageBoxHook([this](platform::BoxKind kind, const std::string& text, const std::string&) {
            m_boxes.push_back({kind, text});
            return m_answer;
        });
        platform::SetDesktopOpenHook([this](const std::string& path) {
            m_opened.push_back(path);
            return true;
        });
    }
    // The hooks refer to this fixture, and a file chooser may refer to local variables of the
    // test, so all of them are cleared before the next test runs.
    void TearDown() override
    {
        CDbExplorerTree::DeleteLobWorkFiles();
        platform::SetDesktopOpenHook({});
        platform::SetMessageBoxHook({});
        CLobCommands::SetFileChooser({});
        m_host.Uninstall();
    }
    static std::string Read(const std::string& path)
    {
        std::string bytes;
        platform::ReadFileBytes(path, bytes);
        return bytes;
    }

    CMemoryLobDriver m_driver;
    CTestExplorerHost m_host;
    std::vector<std::pair<platform::BoxKind, std::string>> m_boxes;
    std::vector<std::string> m_opened;
    platform::BoxAnswer m_answer = platform::BoxAnswer::Ok;
};

} // namespace

TEST_F(LobTransferTest, OpenGivesTheWorkFileTheExtensionOfItsType)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* suffix;
    };
    // The binary samples contain zero bytes, so their lengths are given explicitly; a plain
    // literal would end at the first one. 16 covers the PNG signature and the start of its first
    // chunk, 12 the start of a GIF.
    const Case cases[] = {
        {"text", "select 1;\n", ".txt"},
        {"png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), ".png"},
        {"gif87a", std::string("GIF87a\x01\0\x01\0\0\0", 12), ".gif"},
        {"gif89a", std::string("GIF89a\x01\0\x01\0\0\0", 12), ".gif"},
    };
    // The work file's path without an extension. Each case adds its own suffix to it.
    const std::string base = CLobProgressDlg::WorkFileBase();
    ASSERT_FALSE(base.empty());
    for (const Case& c : cases) {
        m_driver.objects["7"] = c.bytes;
        m_opened.clear();
        EXPECT_TRUE(CLobCommands::Open(nullptr, nullptr, "7")) << c.what;
        ASSERT_EQ(m_opened.size(), 1u) << c.what;
        // The desktop receives the path in file-system form, whereas the base is kept in the
        // program's own encoding.
        EXPECT_EQ(m_opened[0], platform::ToFsPath(base + c.suffix)) << c.what;
        EXPECT_EQ(Read(base + c.suffix), c.bytes) << c.what;
        // The object must not remain under the name without extension as well.
        EXPECT_FALSE(platform::FileExists(base)) << c.what;
    }
    EXPECT_TRUE(m_boxes.empty());

    // A second object of the same type replaces the first work file.
    m_driver.objects["8"] = "another text";
    EXPECT_TRUE(CLobCommands::Open(nullptr, nullptr, "8"));
    EXPECT_EQ(Read(base + ".txt"), "another text");
}

// Where the desktop has no application for the file, the user hears of it, with
// the saved file's path, and the object stays saved there.
TEST_F(LobTransferTest, ADesktopThatCannotOpenTheFileIsReportedWithItsPath)
{
    // Takes the place of the fixture's hook and plays a desktop that refuses the file. TearDown()
    // clears it like the other one.
    platform::SetDesktopOpenHook([](const std::string&) { return false; });
    m_driver.objects["7"] = "select 1;\n";
    EXPECT_FALSE(CLobCommands::Open(nullptr, nullptr, "7"));
    const std::string saved = CLobProgressDlg::WorkFileBase() + ".txt";
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].first, platform::BoxKind::Error);
    EXPECT_NE(m_boxes[0].second.find(saved), std::string::npos) << m_boxes[0].second;
    EXPECT_EQ(Read(saved), "select 1;\n");
}

TEST_F(LobTransferTest, AnUnknownBinaryAsksAndOpensWithoutExtensionOnOk)
{
    const std::string base = CLobProgressDlg::WorkFileBase();
    // Starts with a zero byte, so the driver does not call it text, and it has no PNG or GIF
    // signature either.
    m_driver.objects["9"] = std::string("\0\x01\x02garbage", 10);
    m_answer = platform::BoxAnswer::Cancel;
    EXPECT_FALSE(CLobCommands::Open(nullptr, nullptr, "9"));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].first, platform::BoxKind::QuestionOkCancel);
    EXPECT_TRUE(m_opened.empty());

    m_answer = platform::BoxAnswer::Ok;
    EXPECT_TRUE(CLobCommands::Open(nullptr, nullptr, "9"));
    // One file in total: the cancelled attempt above opened nothing.
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], platform::ToFsPath(base));
}

TEST_F(LobTransferTest, ClosingDeletesEveryWorkFileAndLeavesFolders)
{
    const std::string base = CLobProgressDlg::WorkFileBase();
    const std::string folder = platform::PrivateWorkFolder();
    // A folder whose name begins like a work file. Deleting by name alone would hit it, so it must
    // be passed over.
    std::filesystem::create_directory(platform::ToFsPath(base + ".d"));
    // "other" lies in the same folder without the work file's name and must survive.
    for (const char* name : {"lobworkfile", "lobworkfile.txt", "lobworkfile.png", "other"})
        std::ofstream(platform::ToFsPath(folder + name)) << "x";
    CDbExplorerTree::DeleteLobWorkFiles();
    EXPECT_FALSE(platform::FileExists(base));
    EXPECT_FALSE(platform::FileExists(base + ".txt"));
    EXPECT_FALSE(platform::FileExists(base + ".png"));
    EXPECT_TRUE(platform::FileExists(folder + "other"));
    EXPECT_TRUE(platform::IsFolder(base + ".d"));
    // The folder and "other" are still there by design of this test, so it clears them itself.
    std::filesystem::remove_all(platform::ToFsPath(folder));
    platform::RemovePrivateWorkFolder();
}

TEST_F(LobTransferTest, CancelEndsTheDialogOnceTheDriverReturnsWithoutABox)
{
    int clicks = 0;
    // DoModal() blocks, so the click has to come from its event loop. The timer is started
    // beforehand and finds the open dialog as the active modal widget.
    QTimer::singleShot(100, [&] {
        auto* dialog = qobject_cast<CLobProgressDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("2"));
        ASSERT_NE(cancel, nullptr);
        EXPECT_TRUE(cancel->isEnabled());
        cancel->click();
        // A failed ASSERT leaves only this lambda. The counter, checked after DoModal(), proves
        // that the button was really found and pressed.
        ++clicks;
        cancel->click(); // disabled after the first press
    });
    CLobProgressDlg dialog;
    dialog.m_mode = LOBMODE_SAVE;
    dialog.m_object_name = "slow";
    dialog.m_file = "/tmp/varnolt-never-written";
    EXPECT_EQ(dialog.DoModal(), CLobProgressDlg::IDCANCEL);
    EXPECT_EQ(clicks, 1);
    // The second click on the disabled button must not reach the driver.
    EXPECT_EQ(m_driver.cancels.load(), 1);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(LobTransferTest, CancelPressedBeforeTheTransferHoldsTheConnectionStillStopsIt)
{
    // 30 ms falls into the 200 ms during which "late" does not hold the connection yet.
    QTimer::singleShot(30, [] {
        auto* dialog = qobject_cast<CLobProgressDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton*>(QStringLiteral("2"))->click();
    });
    CLobProgressDlg dialog;
    dialog.m_mode = LOBMODE_SAVE;
    dialog.m_object_name = "late";
    dialog.m_file = "/tmp/varnolt-never-written";
    EXPECT_EQ(dialog.DoModal(), CLobProgressDlg::IDCANCEL);
    // The first cancel finds no busy driver and is lost, as CancelQuery() lowers its flag again.
    // The transfer ends only if the dialog repeats the cancel, so at least two calls are needed.
    EXPECT_GE(m_driver.cancels.load(), 2);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(LobTransferTest, DriverFailureShowsTheReportWithTheDriversText)
{
    CLobProgressDlg dialog;
    dialog.m_mode = LOBMODE_SAVE;
    dialog.m_object_name = "broken";
    dialog.m_file = "/tmp/varnolt-never-written";
    EXPECT_EQ(dialog.DoModal(), CLobProgressDlg::IDCANCEL);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].first, platform::BoxKind::Error);
    // The report puts its own sentence first and the driver's text after the bar.
    EXPECT_EQ(m_boxes[0].second, "ﾗｰｼﾞｵﾌﾞｼﾞｪｸﾄをﾛｰｶﾙに保存中にｴﾗｰが発生しました。|no such object");
}

TEST_F(LobTransferTest, UploadSaveAndDeleteAskAndTell)
{
    const std::string folder = platform::PrivateWorkFolder();
    const std::string source = folder + "source.bin";
    std::ofstream(platform::ToFsPath(source), std::ios::binary) << "payload";
    std::vector<std::string> titles;
    std::string answer = source;
    // The chooser reads answer by reference at each call, so the test steers it by changing the
    // variable. An empty answer plays a dialog that was cancelled.
    CLobCommands::SetFileChooser([&](bool, const std::string& title, std::string& path) {
        titles.push_back(title);
        path = answer;
        return !answer.empty();
    });
    std::string name;
    ASSERT_TRUE(CLobCommands::Upload(nullptr, nullptr, name));
    EXPECT_EQ(name, "101");
    EXPECT_EQ(m_driver.objects["101"], "payload");

    answer = folder + "saved.bin";
    EXPECT_TRUE(CLobCommands::Save(nullptr, nullptr, "101"));
    EXPECT_EQ(Read(answer), "payload");
    // The single box is the one of the save; the upload finished without any.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].second, "「101」 は 「" + answer + "」 に保存されました。");
    EXPECT_EQ(titles, (std::vector<std::string>{"登録するファイルを選択して下さい", "ファイルの保存先を指定して下さい"}));

    answer.clear(); // Cancel in the file dialog: nothing runs
    EXPECT_FALSE(CLobCommands::Save(nullptr, nullptr, "101"));
    EXPECT_EQ(m_boxes.size(), 1u);

    m_boxes.clear();
    m_answer = platform::BoxAnswer::Cancel;
    EXPECT_FALSE(CLobCommands::Delete(nullptr, nullptr, "101"));
    EXPECT_EQ(m_driver.objects.count("101"), 1u);
    m_answer = platform::BoxAnswer::Ok;
    EXPECT_TRUE(CLobCommands::Delete(nullptr, nullptr, "101"));
    EXPECT_EQ(m_driver.objects.count("101"), 0u);
    EXPECT_FALSE(CLobCommands::Delete(nullptr, nullptr, "101"));
    // The boxes are the question that was cancelled, the question answered with Ok, the question
    // for the object already gone, and the error. A successful delete adds none.
    ASSERT_EQ(m_boxes.size(), 4u);
    EXPECT_EQ(m_boxes[1].second, "101を削除します。よろしいですか？");
    EXPECT_EQ(m_boxes[3].second, "ﾗｰｼﾞｵﾌﾞｼﾞｪｸﾄを削除中にｴﾗｰが発生しました。|no such object");
    std::filesystem::remove_all(platform::ToFsPath(folder));
    platform::RemovePrivateWorkFolder();
}

TEST(LobProgressSink, CallsFromAWorkerReachTheBarOnTheUiThread)
{
    QProgressBar bar;
    CLobProgressSink sink(&bar);
    // Plays the transfer thread: the sink is called from here while the bar belongs to the thread
    // running the test.
    std::thread worker([&sink] {
        sink.SetRange(0, 300);
        sink.SetPosition(0);
        sink.SetStep(1);
        for (int i = 0; i < 250; ++i)
            sink.StepIt();
    });
    // The UI thread handles no events while it waits here, so the sink's calls must be queued. A
    // call that waited for the UI thread would hang.
    worker.join();
    // 250 steps of 1 from 0 end at 250. This stays below the maximum of 300, so a lost or doubled
    // step shows in the value.
    EXPECT_TRUE(platform::WaitWithEvents([&bar] { return bar.value() == 250; }, 5000));
    EXPECT_EQ(bar.maximum(), 300);
    // An update queued after the bar is gone is dropped.
    auto gone = std::make_unique<QProgressBar>();
    CLobProgressSink late(gone.get());
    late.SetPosition(5);
    gone.reset();
    // The condition is never met, so events are handled for the full 50 ms and the queued update
    // has its chance to arrive.
    platform::WaitWithEvents([] { return false; }, 50);
}
