// Find and replace in the SQL editor (find next, replace, replace all in the
// whole text or a selection, F3), over double-byte text, and the find window:
// its history, its refusals and its column target, the console grid.
#include "app/appsettings.h"
#include "app/childframe.h"
#include "app/consolebar.h"
#include "app/findrequest.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/resource.h"
#include "app/searchreplacedlg.h"
#include "app/syntaxcoloreditor.h"
#include "controls/gridctrl.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"
#include "qelviewedittest.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <string>
#include <vector>

namespace {

// Search requests are sent to an SQL view and checked by the text, selection and message boxes
// they leave; the find window is then driven by its widgets to show that it builds the same
// requests. The first fixture adds request and box helpers to the view fixture it derives from,
// and the second adds the main frame with its find window. Positions are byte offsets into
// Shift-JIS text, so a double-byte character counts as two. These three constants are the texts
// shown when a search finds nothing, at all, upwards or downwards.
constexpr const char* kNotFound = "検索文字列が見つかりません。";
constexpr const char* kTop = "先頭まで検索しましたが、検索項目は見つかりませんでした。";
constexpr const char* kEnd = "検索対象の最後に到達しましたが、検索項目は見つかりませんでした。";

class FindReplaceTest : public QelViewEditTest {
protected:
    // The defaults describe a downward search that ignores case, accepts parts of words and covers
    // more than the selection, so a test names only what differs.
    static CFindRequest Request(int action, const char* find, const char* replace = "",
                                int direction = CFindRequest::DIR_DOWN, bool match_case = false,
                                bool whole_word = false, bool in_selection = false)
    {
        return CFindRequest{action, find, replace, direction, match_case, whole_word, in_selection};
    }
    // Keeps the order the boxes showed in and drops all but their text, so a comparison also
    // catches a box too many.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const Box& b : m_boxes)
            texts.push_back(b.text);
        return texts;
    }
};

TEST_F(FindReplaceTest, RequestsTable)
{
    using R = CFindRequest;
    // The start and end given first are the selection before the request, the expected ones the
    // selection after it. In "a x a" with 2 to 3 selected, the selection is "x", which is no
    // match, so replace only moves to the "a" at 4 to 5. In "aa aa" with 0 to 4 selected, the
    // second match runs from 3 to 5 and crosses the end, so it stays; the selection shrinks with
    // the text to 0 to 3.
    struct Case {
        const char* name;
        const char* text;
        long start, end;
        CFindRequest request;
        const char* expected;
        long expected_start, expected_end;
        const char* box; // the one box shown, or none
    } cases[] = {
        {"replace on a selection that is no match only moves on", "a x a", 2, 3,
         Request(R::ACTION_REPLACE, "a", "b"), "a x a", 4, 5, nullptr},
        {"replace on a match replaces it, then finds the next", "a x a", 0, 1,
         Request(R::ACTION_REPLACE, "A", "bb"), "bb x a", 5, 6, nullptr},
        {"the last replace reports the end", "a x a", 4, 5, Request(R::ACTION_REPLACE, "a", "b"), "a x b", 5, 5, kEnd},
        {"replace all, replacement holding the text", "aaa", 0, 0, Request(R::ACTION_REPLACE_ALL, "a", "aa"),
         "aaaaaa", 6, 6, "検索が終了しました。3 個の項目を置換しました。"},
        {"replace all of whole words", "ID,NAME (ID) IDX MY_ID", 0, 0,
         Request(R::ACTION_REPLACE_ALL, "id", "X", R::DIR_DOWN, false, true), "X,NAME (X) IDX MY_ID", 9, 9,
         "検索が終了しました。2 個の項目を置換しました。"},
        {"replace all in a selection leaves a match across its end", "aa aa", 0, 4,
         Request(R::ACTION_REPLACE_ALL, "aa", "X", R::DIR_DOWN, false, false, true), "X aa", 0, 3,
         "検索が終了しました。1 個の項目を置換しました。"},
        // A match right after a replaced one has the working copy's character
        // before it: the replacement's last, or what stood before the match.
        {"whole word after a replacement", ",,", 0, 0,
         Request(R::ACTION_REPLACE_ALL, ",", "x", R::DIR_DOWN, false, true), "x,", 1, 1,
         "検索が終了しました。1 個の項目を置換しました。"},
        {"whole word after an empty replacement", ",,", 0, 0,
         Request(R::ACTION_REPLACE_ALL, ",", "", R::DIR_DOWN, false, true), "", 0, 0,
         "検索が終了しました。2 個の項目を置換しました。"},
        {"replace all without a match", "abc", 0, 0, Request(R::ACTION_REPLACE_ALL, "x", "y"), "abc", 0, 0, kNotFound},
        {"up finds the nearest before the caret", "ab ab ab", 5, 5, Request(R::ACTION_FIND, "ab", "", R::DIR_UP),
         "ab ab ab", 3, 5, nullptr},
        {"up at the top", "ab ab", 1, 1, Request(R::ACTION_FIND, "ab", "", R::DIR_UP), "ab ab", 1, 1, kTop},
        {"whole text wraps", "ab ab", 4, 4, Request(R::ACTION_FIND, "ab", "", R::DIR_WHOLE), "ab ab", 0, 2, nullptr},
        {"whole text without a match", "ab", 0, 0, Request(R::ACTION_FIND, "x", "", R::DIR_WHOLE), "ab", 0, 0,
         kNotFound},
        // ア is 83 41: its trail byte is no "A".
        {"A never in a trail byte", "アアA", 0, 0, Request(R::ACTION_REPLACE_ALL, "A", "b"), "アアb", 5, 5,
         "検索が終了しました。1 個の項目を置換しました。"},
        {"full-width letters fold", "ａＡa", 0, 0, Request(R::ACTION_REPLACE_ALL, "Ａ", "x"), "xxa", 2, 2,
         "検索が終了しました。2 個の項目を置換しました。"},
        {"full-width letters with match case", "ａＡ", 0, 0,
         Request(R::ACTION_REPLACE_ALL, "Ａ", "x", R::DIR_DOWN, true), "ａx", 3, 3,
         "検索が終了しました。1 個の項目を置換しました。"},
        // ソ and 表 end in 0x5C; an upward search steps over them whole.
        {"up across double-byte characters", "表Aソ表A", 7, 7, Request(R::ACTION_FIND, "A", "", R::DIR_UP),
         "表Aソ表A", 2, 3, nullptr},
        {"find across a line end", "a\r\nb", 0, 0, Request(R::ACTION_FIND, "a\r\nb"), "a\r\nb", 0, 4, nullptr},
    };
    // Upward cases count a match that ends at the caret: from 5 in "ab ab ab" the hit is 3 to 5. A
    // whole-text search from 4 in "ab ab" has passed the start of the last match, so it wraps to 0
    // to 2. After a replace all without a selection the caret stands behind the last replacement:
    // 9 in "X,NAME (X) IDX MY_ID".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.text, c.start, c.end);
        // Boxes pile up in the fixture, so they are dropped before each case to compare only its
        // own.
        m_boxes.clear();
        // The message carries the address of the request, which must stay alive until SendMessage
        // returns; 1 means the view handled it.
        EXPECT_EQ(m_view->SendMessage(UM_FIND_REPLACE, reinterpret_cast<intptr_t>(&c.request)), 1);
        EXPECT_EQ(Text(), c.expected);
        EXPECT_EQ(Sel(), std::make_pair(c.expected_start, c.expected_end));
        // A case without a box expects an empty list, so an unexpected message fails it too.
        EXPECT_EQ(BoxTexts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    }
}

TEST_F(FindReplaceTest, F3RepeatsAPlainFindOnlyAfterTheFirst)
{
    Load("select a; select b; select c", 0, 0);
    // With no earlier search there is nothing to repeat: the command is disabled, and the F3 below
    // neither moves the caret nor shows a box.
    EXPECT_FALSE(m_view->IsCommandEnabled(IDM_EDIT_REPEAT));
    Key(Qt::Key_F3, Qt::NoModifier);
    EXPECT_EQ(Sel(), std::make_pair(0L, 0L));
    EXPECT_TRUE(m_boxes.empty());

    // A replace request is kept as a find of its text: F3 never replaces.
    const CFindRequest replace = Request(CFindRequest::ACTION_REPLACE, "SELECT", "x");
    m_view->OnFindReplace(replace);
    // Nothing was selected, so the replace request had no match to replace and only found the
    // first one. SELECT matches select because case is ignored.
    EXPECT_EQ(Sel(), std::make_pair(0L, 6L));
    EXPECT_TRUE(m_view->IsCommandEnabled(IDM_EDIT_REPEAT));
    Key(Qt::Key_F3, Qt::NoModifier);
    // Each "select a; " is 10 bytes long, so the repeats land at 10 and 20; the key and the menu
    // command continue the same search.
    EXPECT_EQ(Sel(), std::make_pair(10L, 16L));
    m_view->OnCommand(IDM_EDIT_REPEAT);
    EXPECT_EQ(Sel(), std::make_pair(20L, 26L));
    EXPECT_EQ(Text(), "select a; select b; select c");
}

TEST_F(FindReplaceTest, OneUndoPutsBackAReplaceAllOfManyMatches)
{
    std::string text;
    // Every thousandth piece ends in a line break, giving 100 lines with 1000 matches each. The
    // character before each x has 5C as its trail byte, so the replacements sit right behind
    // double-byte text.
    for (int i = 0; i < 100000; ++i)
        text += i % 1000 == 999 ? "表x\r\n" : "表x;";
    Load(text, 0, 0);
    const CFindRequest all = Request(CFindRequest::ACTION_REPLACE_ALL, "x", "yy");
    m_view->OnFindReplace(all);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"検索が終了しました。100000 個の項目を置換しました。"});
    // Each x becomes yy and adds one byte, 100000 in all.
    EXPECT_EQ(Text().size(), text.size() + 100000);
    // Painting must be on again once the replacement is done, or the editor would stay frozen on
    // the screen.
    EXPECT_FALSE(m_view->Editor()->IsPaintSuspended());
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), text);
    // Nothing is left to undo after a single Ctrl+Z, so the whole replacement was one step and
    // loading the text added none.
    EXPECT_FALSE(m_view->Editor()->CanUndo());
}

// The find window in the program's frame.
class FindDialogTest : public FindReplaceTest {
protected:
    void SetUp() override
    {
        FindReplaceTest::SetUp();
        // The frame, and the find window with it, outlives a single test. Texts, check boxes and
        // history can carry over, so tests set what they rely on.
        if (!theApp.GetMainFrame()) {
            ASSERT_TRUE(theApp.InitInstance({}));
        }
        m_frame = theApp.GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_dlg = m_frame->m_find_dlg;
        ASSERT_NE(m_dlg, nullptr);
    }
    // The window is hidden, not destroyed, since it belongs to the frame.
    void TearDown() override
    {
        m_dlg->hide();
        FindReplaceTest::TearDown();
    }
    // Changes only the edit field; the history list grows when a search is executed.
    void SetFind(const char* text) { m_dlg->m_find->setEditText(platform::ToQt(text)); }

    CMainFrame* m_frame = nullptr;
    CSearchReplaceDlg* m_dlg = nullptr;
};

TEST_F(FindDialogTest, ModesButtonsAndHistory)
{
    // The first argument chooses replace over find, the second the SQL text over a grid column, as
    // the three titles checked below show.
    m_dlg->Show(false, true);
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(m_dlg->windowTitle(), u"検索");
    EXPECT_FALSE(m_dlg->m_replace->isVisible());
    // An empty search text keeps the button disabled; typing a text enables it.
    EXPECT_FALSE(m_dlg->m_find_next->isEnabled());
    SetFind("SELECT");
    EXPECT_TRUE(m_dlg->m_find_next->isEnabled());
    m_dlg->Show(true, true);
    EXPECT_EQ(m_dlg->windowTitle(), u"置換");
    EXPECT_TRUE(m_dlg->m_replace->isVisible());
    m_dlg->Show(false, false);
    EXPECT_EQ(m_dlg->windowTitle(), u"列内の検索");

    // No SQL window to search in: a warning. The text goes into the history,
    // a text that begins an earlier one does not.
    while (m_frame->ActiveSqlChild())
        m_frame->ActiveSqlChild()->close();
    m_dlg->Show(false, true);
    // Clearing the combo box empties both its list and its edit field, so the history starts from
    // nothing.
    m_dlg->m_find->clear();
    SetFind("SELECT");
    m_dlg->Execute(CFindRequest::ACTION_FIND);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"検索を行うﾄﾞｷｭﾒﾝﾄがありません。"});
    // "sel" begins the stored "SELECT" when case is ignored, so it is not added. "FROM" begins no
    // entry and goes on top, leaving two entries with the newest first.
    SetFind("sel");
    m_dlg->Execute(CFindRequest::ACTION_FIND);
    SetFind("FROM");
    m_dlg->Execute(CFindRequest::ACTION_FIND);
    ASSERT_EQ(m_dlg->m_find->count(), 2);
    EXPECT_EQ(m_dlg->m_find->itemText(0), u"FROM");
    EXPECT_EQ(m_dlg->m_find->itemText(1), u"SELECT");
}

TEST_F(FindDialogTest, RequestsReachTheActiveView)
{
    CMainFrame::SetSqlChildFactory(&CChildFrame::Create);
    QMdiSubWindow* child = m_frame->NewSqlWindow();
    CMainFrame::SetSqlChildFactory({});
    ASSERT_NE(qobject_cast<CChildFrame*>(child), nullptr);
    CQelView* view = qobject_cast<CChildFrame*>(child)->GetActiveView();
    view->SetAllText("a\tb\r\na\tb");
    view->SetSel(0, 0);
    m_dlg->Show(true, true);
    EXPECT_FALSE(m_dlg->m_in_selection->isChecked()); // nothing selected
    SetFind("a");
    // The button appends a tab to the search text, making it "a" and a tab; the line break button
    // below does the same for the replacement, making it "x" and CR LF.
    m_dlg->m_find_tab->click();
    m_dlg->m_replace->setEditText(QStringLiteral("x"));
    m_dlg->m_replace_crlf->click();
    // The caret stands at 0 with nothing selected, so a replace limited to the selection is
    // refused with a message and changes nothing.
    m_dlg->m_in_selection->setChecked(true);
    m_dlg->m_replace_all->click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                           "文字列が選択されていません。選択された範囲内に対して置換を行う場合は文字列を選択して下さい。"});
    m_boxes.clear();
    m_dlg->m_in_selection->setChecked(false);
    m_dlg->m_replace_all->click();
    std::string text;
    view->GetAllText(text);
    // Both "a" and tab pairs turn into "x" and a line break, so the two lines become four.
    EXPECT_EQ(text, "x\r\nb\r\nx\r\nb");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"検索が終了しました。2 個の項目を置換しました。"});
    EXPECT_TRUE(view->IsCommandEnabled(IDM_EDIT_REPEAT));
    // Clears the modified state so that closing the window has no changes to ask about.
    view->SetModified(false);
    child->close();
}

TEST_F(FindDialogTest, ColumnTargetReachesTheConsoleGrid)
{
    CConsoleBar* bar = m_frame->m_console_bar;
    CGridCtrl* grid = bar->m_grid;
    bar->ShowLog(false);
    // Dropping all rows first removes what an earlier test left in the shared grid. Row 0 and
    // column 0 are then fixed as headers, so the data begins at row 1, column 1.
    grid->SetRowCount(0);
    grid->SetColumnCount(2);
    grid->SetRowCount(1);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    for (const char* value : {"apple", "melon", "ソバ"})
        grid->SetCellText(grid->InsertRow(""), 1, value);
    grid->SetFocusCell(1, 1);
    // Sends the bar's own signal instead of using its controls; the frame answers it by opening
    // the find window in column mode.
    emit bar->FindDialogRequested();
    EXPECT_EQ(m_dlg->windowTitle(), u"列内の検索");
    SetFind("ソバ");
    m_dlg->m_find_next->click();
    // The values were added in rows 1 to 3, so the third one is at row 3; the focus started at row
    // 1 and stayed in its column.
    EXPECT_EQ(grid->GetFocusCell(), CGridCellPos(3, 1));
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace

TEST_F(FindReplaceTest, AReplaceAllAcrossLinesIsUndoneAndRedoneWithTheLinesAfterIt)
{
    // Matches on two lines and more lines after them: Qt reports the change as
    // reaching the end of the text, beyond the copy taken before the edit.
    const std::string text = "-- 顧客の一覧\r\nselect * from 顧客 where 名前 = '表示';\r\n/* コメント */\r\nselect 1;\r\n";
    // One replacement is shorter than the 4-byte match and one is longer at 6 bytes, so the text
    // after the matches moves in both directions.
    for (const char* replacement : {"", "得意先"}) {
        SCOPED_TRACE(replacement);
        Load(text, 0, 0);
        m_view->OnFindReplace(Request(CFindRequest::ACTION_REPLACE_ALL, "顧客", replacement));
        // The result is kept to compare the redo with. It must differ from the original, or the
        // undo check would pass without any undo.
        const std::string replaced = Text();
        ASSERT_NE(replaced, text);
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Text(), text);
        Key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(Text(), replaced);
    }
}
