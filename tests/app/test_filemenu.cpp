// The File menu's ends: quitting with modified SQL windows (every window is
// asked before any closes, so a cancel at a later question keeps the earlier
// ones too) and the recent-file list.
#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qeldoc.h"
#include "app/qelview.h"
#include "app/resource.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::BoxAnswer;
using platform::BoxKind;

// Closing the main frame and opening a recent file are driven here without a user: a message box
// hook stands in for the person answering. Questions with Yes, No and Cancel are recorded and
// passed to the replaceable answer function, while other boxes get Ok. Every test builds its own
// main frame in SetUp, and TearDown closes and deletes it, so a test may end with the frame open
// or already closed. Window makes the modified SQL windows that the closing frame has to ask
// about.
class FileMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetMessageBoxHook([this](BoxKind kind, const std::string& text, const std::string&) {
            if (kind != BoxKind::QuestionYesNoCancel)
                return BoxAnswer::Ok;
            // The question is stored before answer runs, so answer sees questions.size() as 1
            // during the first question and 2 during the second.
            questions.push_back(text);
            return answer(text);
        });
        CMainFrame::SetSqlChildFactory(&CChildFrame::Create);
        ASSERT_TRUE(theApp.InitInstance({}));
        m_frame = theApp.GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
    }
    void TearDown() override
    {
        // The frame is gone already when the test closed it successfully. Otherwise every question
        // is answered No, since a Cancel left over from the test would keep the frame open.
        if (CMainFrame* frame = theApp.GetMainFrame()) {
            answer = [](const std::string&) { return BoxAnswer::No; };
            frame->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Deletes a frame that the close did not remove; with none left this deletes a null
        // pointer, which does nothing.
        delete theApp.GetMainFrame();
        CMainFrame::SetSqlChildFactory({});
        platform::SetMessageBoxHook({});
    }
    // An empty path gives an untitled window, any other path opens that file. The text is set
    // after opening, so it differs from what was loaded and counts as a change.
    CChildFrame* Window(const std::string& path, const char* text)
    {
        auto* child = qobject_cast<CChildFrame*>(path.empty() ? m_frame->NewSqlWindow()
                                                              : m_frame->OpenDocumentFile(path));
        if (child)
            child->GetActiveView()->SetAllText(text); // a modified window
        return child;
    }
    static std::string Text(CChildFrame* child)
    {
        std::string text;
        child->GetActiveView()->GetAllText(text);
        return text;
    }

    CMainFrame* m_frame = nullptr;
    std::function<BoxAnswer(const std::string&)> answer = [](const std::string&) { return BoxAnswer::No; };
    std::vector<std::string> questions;
};

TEST_F(FileMenuTest, ACancelAtALaterQuestionKeepsTheWindowsAnsweredBefore)
{
    const std::string path = platform::FromFsPath(std::getenv("XDG_CONFIG_HOME")) + "/quit.sql";
    ASSERT_TRUE(platform::WriteFileAtomic(path, "select 0"));
    // A QPointer turns null when its window is deleted, which lets the test notice a window that
    // closed without touching freed memory.
    QPointer<CChildFrame> script = Window(path, "select 1");
    QPointer<CChildFrame> untitled = Window("", "select 2");
    ASSERT_TRUE(script && untitled);

    // "No" to the first question, cancel at the second: nothing closes,
    // whichever window is asked first.
    answer = [this](const std::string&) { return questions.size() == 2 ? BoxAnswer::Cancel : BoxAnswer::No; };
    // Question one gets No and question two gets Cancel, so close must return false after exactly
    // two questions.
    EXPECT_FALSE(m_frame->close());
    EXPECT_EQ(questions.size(), 2u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // what closed is gone
    ASSERT_TRUE(script && untitled);
    // Being alive is not enough: a closed window could still exist, so each must also be listed in
    // the MDI area.
    EXPECT_TRUE(m_frame->m_mdi_area->subWindowList().contains(script.data()));
    EXPECT_TRUE(m_frame->m_mdi_area->subWindowList().contains(untitled.data()));
    EXPECT_EQ(Text(script), "select 1");
    EXPECT_EQ(Text(untitled), "select 2");
    EXPECT_TRUE(script->GetDocument()->IsModified());
    EXPECT_TRUE(untitled->GetDocument()->IsModified());

    // "Yes" saves the script, "no" lets the other go: each asked once, and the
    // program ends.
    questions.clear();
    // Only the script's question holds its file name, so the answers do not depend on which window
    // is asked first.
    answer = [](const std::string& text) {
        return text.find("quit.sql") != std::string::npos ? BoxAnswer::Yes : BoxAnswer::No;
    };
    EXPECT_TRUE(m_frame->close());
    EXPECT_EQ(questions.size(), 2u);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    // The file held "select 0" before, so this shows that Yes wrote the window's text and not just
    // closed it.
    EXPECT_EQ(bytes, "select 1");
}

// A recent file that cannot be opened any more is reported and leaves the list.
TEST_F(FileMenuTest, ARecentFileThatIsGoneLeavesTheList)
{
    const std::string dir = platform::FromFsPath(std::getenv("XDG_CONFIG_HOME"));
    const std::string kept = dir + "/kept.sql";
    ASSERT_TRUE(platform::WriteFileAtomic(kept, "select 1"));
    // This file is never created, so opening it has to fail.
    const std::string gone = dir + "/gone.sql";
    // The newest entry goes to the front: gone is added last and takes the first menu slot, with
    // kept behind it.
    theApp.AddToRecentFileList(kept);
    theApp.AddToRecentFileList(gone);
    QMenu* file = m_frame->menuBar()->actions().front()->menu();
    ASSERT_NE(file, nullptr);
    // The menu is never popped up, so the signal is sent by hand and the entries are looked up
    // only afterwards.
    emit file->aboutToShow();
    QAction* first = nullptr;
    for (QAction* a : file->actions())
        if (a->data().toInt() == IDM_FILE_MRU_FIRST)
            first = a;
    ASSERT_NE(first, nullptr);
    int errors = 0;
    platform::SetMessageBoxHook([&](BoxKind kind, const std::string&, const std::string&) {
        // The comparison adds 1 for an error box and 0 for any other, so a second report would
        // show as 2.
        errors += kind == BoxKind::Error;
        return BoxAnswer::Ok;
    });
    first->trigger();
    EXPECT_EQ(errors, 1);
    const std::vector<std::string>& recent = theApp.RecentFiles();
    EXPECT_EQ(std::count(recent.begin(), recent.end(), gone), 0);
    ASSERT_FALSE(recent.empty());
    // With gone removed, kept moves up from second place to the front.
    EXPECT_EQ(recent.front(), kept);
}

} // namespace
