// The frame's GREP command: the window is there hidden from the start, the Tools
// command shows it, and closing the frame during a search cancels and joins it.
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/resource.h"
#include "explorers/grepdlg.h"
#include "platform/fileaccess.h"
#include "platform/profilestore.h"
#include "platform/uicall.h"
#include "platform/ui/messagebox.h"
#include "util/dbkinds.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>

namespace {

// A search is started in the frame's GREP window and the frame is closed while it runs, which must
// end the search before close returns. The window exists hidden from the start and is shown by the
// Tools command. A slow file opener keeps the search busy long enough to be interrupted and counts
// how far it got.
TEST(GrepFrame, ToolsCommandShowsTheWindowAndCloseEndsTheSearch)
{
    platform::SetMessageBoxHook([](platform::BoxKind, const std::string&, const std::string&) {
        return platform::BoxAnswer::Ok;
    });
    // Stored layout from earlier runs could show the window at once, so it is removed before the
    // frame is built.
    platform::CProfileStore::Instance().DeleteSection(CMainFrame::kLayoutSection);
    theApp.m_settings.SetDefaults();
    theApp.SelectDriver(DBKIND_NONE);
    ASSERT_TRUE(theApp.InitInstance({}));
    CMainFrame* frame = theApp.GetMainFrame();
    auto* dlg = frame->findChild<CGrepDlg*>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isHidden());
    QAction* command = frame->Action(IDM_TOOL_GREP);
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    EXPECT_TRUE(dlg->isVisible());

    QTemporaryDir dir;
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(platform::WriteFileAtomicUtf8Path(QFile::encodeName(dir.path()).toStdString() + "/f"
                                                          + std::to_string(i) + ".txt",
                                                      "HIT\n"));
    // The counter is atomic because the search opens files on another thread while this one reads
    // it.
    std::atomic<int> opened{0};
    dlg->SetFileOpener([&opened](const std::string& path) {
        ++opened;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    });
    dlg->FolderBox()->setCurrentText(dir.path());
    dlg->WordBox()->setCurrentText(QStringLiteral("HIT"));
    dlg->OnSearch();
    // Two opened files prove that the search is under way; the wait gives up after 5000 ms.
    platform::WaitWithEvents([&opened] { return opened.load() >= 2; }, 5000);
    ASSERT_TRUE(dlg->IsSearching());
    EXPECT_TRUE(frame->close());
    EXPECT_FALSE(dlg->IsSearching());
    // Fewer than 40 opens show that the search was cut short, not simply waited for.
    EXPECT_LT(opened.load(), 40);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete theApp.GetMainFrame();
    platform::SetMessageBoxHook({});
}

} // namespace
