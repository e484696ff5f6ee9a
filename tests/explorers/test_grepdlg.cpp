// The GREP window: a search from the dialog fills the list, a hit opens its file
// at its line (whatever the path holds), Cancel stops the walk and restores the
// window, and the window can go while a search runs.
#include "explorers/grepcontentsedit.h"
#include "explorers/grepdlg.h"
#include "explorers/greplistedit.h"
#include "grepfixture.h"
#include "platform/sjistext.h"
#include "platform/uicall.h"
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTextBlock>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <thread>

namespace {

QString Q(const char* sjis) { return platform::ToQt(sjis); }

class GrepDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetMessageBoxHook([this](platform::BoxKind, const std::string& text, const std::string&) {
            boxes.push_back(text);
            return platform::BoxAnswer::Ok;
        });
        dlg = std::make_unique<CGrepDlg>();
        dlg->show();
    }
    void TearDown() override
    {
        dlg.reset();
        platform::SetMessageBoxHook({});
    }

    void Start(const TempTree& tree, const char* word)
    {
        dlg->FolderBox()->setCurrentText(QFile::decodeName(QByteArray::fromStdString(tree.Fs())));
        dlg->WordBox()->setCurrentText(Q(word));
        ASSERT_TRUE(dlg->SearchButton()->isEnabled());
        dlg->OnSearch();
    }
    void WaitForEnd()
    {
        ASSERT_TRUE(platform::WaitWithEvents([this] { return !dlg->IsSearching(); }, 10000));
        QCoreApplication::processEvents();
    }
    QString ListText() const { return dlg->List()->toPlainText(); }

    std::unique_ptr<CGrepDlg> dlg;
    std::vector<std::string> boxes;
};

TEST_F(GrepDlgTest, SearchListsHitsAndOpensThePathItStandsFor)
{
    TempTree tree;
    // Paths that hold "(" and "):" must not be parsed back out of the list text.
    tree.Write("a(1): b/x(2).sql", "one\r\n\r\nselect 1\r\nSELECT 2\r\n");
    tree.Write("z.txt", "nothing\r\n");
    Start(tree, "select");
    EXPECT_EQ(dlg->windowTitle(), Q("簡易 GREP 検索中..."));
    EXPECT_EQ(dlg->SearchButton()->text(), Q("中止(&C)"));
    EXPECT_FALSE(dlg->FolderBox()->isEnabled());
    WaitForEnd();
    EXPECT_EQ(dlg->windowTitle(), Q("簡易 GREP"));
    EXPECT_EQ(dlg->SearchButton()->text(), Q("検索(&F)"));
    EXPECT_TRUE(dlg->FolderBox()->isEnabled());
    EXPECT_EQ(ListText(), QStringLiteral("a(1): b/x(2).sql(3): select 1\na(1): b/x(2).sql(4): SELECT 2\n"));
    EXPECT_EQ(dlg->FolderBox()->count(), 1); // remembered in the drop-down list

    QTextCursor caret(dlg->List()->document()->findBlockByNumber(1));
    dlg->List()->setTextCursor(caret);
    dlg->List()->OpenHitAtCaret();
    EXPECT_TRUE(dlg->List()->isHidden());
    EXPECT_FALSE(dlg->Contents()->isHidden());
    EXPECT_EQ(dlg->Tabs()->currentIndex(), 1);
    EXPECT_EQ(dlg->Hint()->text(), Q("※F[10]で検索結果一覧に戻ります。"));
    EXPECT_TRUE(dlg->windowTitle().endsWith(QStringLiteral("a(1): b/x(2).sql")));
    EXPECT_EQ(dlg->Contents()->textCursor().blockNumber(), 3);
    EXPECT_EQ(dlg->Contents()->textCursor().block().text(), QStringLiteral("SELECT 2"));
    // The marks: the hit line and the occurrence in blue.
    const auto marks = dlg->Contents()->extraSelections();
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[1].cursor.selectedText(), QStringLiteral("SELECT"));

    // F10 goes back to the list.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F10, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg->Contents(), &release);
    EXPECT_FALSE(dlg->List()->isHidden());
    EXPECT_EQ(dlg->Hint()->text(), Q("※F[10]またはﾀﾞﾌﾞﾙｸﾘｯｸで内容を表示します。"));
}

TEST_F(GrepDlgTest, MissingFolderWarnsAndStartsNothing)
{
    dlg->FolderBox()->setCurrentText(QStringLiteral("/nonexistent-varnolt"));
    dlg->WordBox()->setCurrentText(QStringLiteral("x"));
    dlg->OnSearch();
    EXPECT_FALSE(dlg->IsSearching());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "指定されたフォルダは存在しません。");
}

TEST_F(GrepDlgTest, CancelStopsBeforeTheNextFileAndRestoresTheWindow)
{
    TempTree tree;
    for (int i = 0; i < 60; ++i)
        tree.Write("f" + std::to_string(1000 + i) + ".txt", "HIT\n");
    std::atomic<int> opened{0};
    dlg->SetFileOpener([&opened](const std::string& path) {
        ++opened;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    });
    Start(tree, "HIT");
    platform::WaitWithEvents([&opened] { return opened.load() >= 5; }, 5000);
    dlg->CancelSearch(); // returns once the worker has ended
    EXPECT_FALSE(dlg->IsSearching());
    const int at_cancel = opened.load();
    EXPECT_LT(at_cancel, 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg->windowTitle(), Q("簡易 GREP"));
    EXPECT_EQ(dlg->SearchButton()->text(), Q("検索(&F)"));
    EXPECT_TRUE(dlg->WordBox()->isEnabled());
    EXPECT_EQ(opened.load(), at_cancel);
    // A new search runs in full: the cancel flag did not stay set.
    dlg->SetFileOpener({});
    dlg->OnSearch();
    WaitForEnd();
    EXPECT_EQ(dlg->List()->LineCount(), 60);
}

TEST_F(GrepDlgTest, WindowCanGoWhileASearchRuns)
{
    TempTree tree;
    for (int i = 0; i < 50; ++i)
        tree.Write("f" + std::to_string(i) + ".txt", "HIT\n");
    dlg->SetFileOpener([](const std::string& path) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    });
    Start(tree, "HIT");
    EXPECT_TRUE(dlg->IsSearching());
    dlg.reset(); // cancels and joins: nothing touches the window afterwards
    QCoreApplication::processEvents();
}

} // namespace
