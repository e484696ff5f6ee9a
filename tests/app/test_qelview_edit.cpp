// The SQL window's editing commands: indentation and comment blocks over
// selections, CRLF and double-byte text, counting, line breaks at commas,
// conversions, the keys the view takes before the editor, the context menu,
// the caret line, help at the word and the re-application of the editor settings.
#include "app/appsettings.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/resource.h"
#include "app/sqlhistorydlg.h"
#include "app/syntaxcoloreditor.h"
#include "fakedriver.h"
#include "qelviewedittest.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"

#include "platform/ui/helpwindow.h"

#include <gtest/gtest.h>

#include <QTextBrowser>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidget>
#include <QTimer>
#include <QUrl>

#include <vector>

namespace {

// One row of the tables for IndentBlock and CommentBlock. Positions are byte offsets, in which CR
// and LF count one each and a double-byte character two, so "表示\r\nソ\r\n" is 4 + 2 + 2 + 2 = 10
// long. Equal start and end mean a caret without a selection.
struct BlockCase {
    const char* name;
    const char* text;
    long sel_start, sel_end;
    bool apply; // indent / comment
    // Read by the indentation table alone; CommentBlockTable leaves it false.
    bool tab;   // indent with a tab character
    const char* expected;
    // Offsets in the changed text. Indenting several lines grows the selection to whole lines,
    // while commenting at a caret moves the caret along with its text.
    long expected_start, expected_end;
};

} // namespace

TEST_F(QelViewEditTest, IndentBlockTable)
{
    // A selection over several lines works on whole lines: in "ab\r\ncd\r\nef" 1 to 9 touches all
    // three, each gains 4 blanks, and 10 + 12 = 22 bytes are selected from 0. Unindenting takes up
    // to one width of the chosen character, so two leading blanks go entirely and six leave two.
    // Within one line, blanks run to the next multiple of the width: column 6 at width 4 gets 2
    // and ends at 8.
    const BlockCase cases[] = {
        {"three whole lines, tab", "a\r\nb\r\nc\r\n", 0, 9, true, true, "\ta\r\n\tb\r\n\tc\r\n", 0, 12},
        {"partial first and last line, blanks", "ab\r\ncd\r\nef", 1, 9, true, false,
         "    ab\r\n    cd\r\n    ef", 0, 22},
        {"selection ending at a line start stops there", "a\r\nb\r\nc", 0, 3, true, true, "\ta\r\nb\r\nc", 0, 4},
        {"block starts at the selection's line", "x\r\nab\r\ncd", 4, 9, true, true, "x\r\n\tab\r\n\tcd", 3, 11},
        {"unindent fewer blanks than a tab", "  a\r\n      b\r\nc", 0, 15, false, false, "a\r\n  b\r\nc", 0, 9},
        {"unindent one tab character", "\ta\r\n\t\tb\r\nc\r\n", 0, 12, false, true, "a\r\n\tb\r\nc\r\n", 0, 10},
        {"unindent by blanks leaves tabs", "\ta\r\n b\r\n", 0, 8, false, false, "\ta\r\nb\r\n", 0, 7},
        {"double-byte lines", "表示\r\nソ\r\n", 0, 10, true, false, "    表示\r\n    ソ\r\n", 0, 18},
        {"one line, column 6, tab width 4", "abcdef", 6, 6, true, false, "abcdef  ", 8, 8},
        {"Shift+Tab within a line inserts as well", "abcdef", 6, 6, false, false, "abcdef  ", 8, 8},
        {"column counted in bytes", "表示ab", 6, 6, true, false, "表示ab  ", 8, 8},
        {"tab character replaces the selection", "abc", 1, 2, true, true, "a\tc", 2, 2},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both members are set on the view itself, past the settings, so each row picks its own
        // tab character and the width is 4 throughout.
        m_view->m_tab_istab = c.tab ? 1 : 0;
        m_view->m_tab_cnt = 4;
        Load(c.text, c.sel_start, c.sel_end);
        m_view->IndentBlock(c.apply);
        EXPECT_EQ(Text(), c.expected);
        EXPECT_EQ(Sel(), std::make_pair(c.expected_start, c.expected_end));
        // One undo puts the text back.
        m_view->Editor()->Undo();
        EXPECT_EQ(Text(), c.text);
        // Nothing may be left to undo: the block change was a single step, and Load itself leaves
        // none behind.
        EXPECT_FALSE(m_view->Editor()->CanUndo());
    }
}

TEST_F(QelViewEditTest, CommentBlockTable)
{
    // The prefix is two bytes a line, so two lines selected from 0 to 4 end at 8. Uncommenting
    // looks at column 0 alone: "  --b" keeps its dashes and the text shrinks from 15 to 11. A
    // caret between the two dashes, at 4, has its place removed and falls back to the line start
    // at 3.
    const BlockCase cases[] = {
        {"two lines selected", "a\r\nb", 0, 4, true, false, "--a\r\n--b", 0, 8},
        {"selection ending with CRLF takes no further line", "a\r\nb\r\n", 0, 3, true, false, "--a\r\nb\r\n", 0, 5},
        {"caret line only, caret moves with it", "a\r\nbc\r\nd", 4, 4, true, false, "a\r\n--bc\r\nd", 6, 6},
        {"double-byte lines", "ソ\r\n表", 0, 6, true, false, "--ソ\r\n--表", 0, 10},
        {"uncomment only at the very line start", "--a\r\n  --b\r\n--c", 0, 15, false, false,
         "a\r\n  --b\r\nc", 0, 11},
        {"uncomment with the caret inside the prefix", "a\r\n--x", 4, 4, false, false, "a\r\nx", 3, 3},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.text, c.sel_start, c.sel_end);
        m_view->CommentBlock(c.apply);
        EXPECT_EQ(Text(), c.expected);
        EXPECT_EQ(Sel(), std::make_pair(c.expected_start, c.expected_end));
        m_view->Editor()->Undo();
        EXPECT_EQ(Text(), c.text);
    }
}

TEST_F(QelViewEditTest, LowerCasePrefixIsWrittenUpperAndRecognisedInAnyCase)
{
    // The trailing blank belongs to the prefix. That is why "REMc" further down stays as it is
    // although it begins with the same three letters.
    theApp.m_settings.m_comment = "rem ";
    m_view->ApplyEditorSettings();
    EXPECT_EQ(m_view->m_comment, "REM ");
    Load("select 1", 0, 0);
    m_view->CommentBlock(true);
    EXPECT_EQ(Text(), "REM select 1");
    // The lines are 7 + 7 + 4 bytes, so 0 to 18 selects the whole text.
    Load("rem a\r\nRem b\r\nREMc", 0, 18);
    m_view->CommentBlock(false);
    EXPECT_EQ(Text(), "a\r\nb\r\nREMc");
}

// If an uncomment without any match still recorded a step, Undo would be offered and would then
// change nothing visible.
TEST_F(QelViewEditTest, NothingToUncommentLeavesNoUndoStep)
{
    Load("select 1\r\nfrom t", 0, 16);
    m_view->CommentBlock(false);
    EXPECT_EQ(Text(), "select 1\r\nfrom t");
    EXPECT_FALSE(m_view->Editor()->CanUndo());
}

TEST_F(QelViewEditTest, CountsBytesAndCharacters)
{
    // With equal start and end the whole text is counted, otherwise the selection. "ｱ表\r\n" is 1 +
    // 2 + 2 = 5 bytes but 4 characters: the half-width kana is a single byte, the kanji two, and
    // CR and LF count as a character each.
    struct Case {
        const char* text;
        long start, end;
        const char* bytes;
        const char* chars;
    } cases[] = {
        {"aあ", 0, 0, "文字列のﾊﾞｲﾄ数は 3 ﾊﾞｲﾄです。", "文字列の文字数は 2 文字です。"},
        {"xaあy", 1, 4, "文字列のﾊﾞｲﾄ数は 3 ﾊﾞｲﾄです。", "文字列の文字数は 2 文字です。"},
        {"ｱ表\r\n", 0, 0, "文字列のﾊﾞｲﾄ数は 5 ﾊﾞｲﾄです。", "文字列の文字数は 4 文字です。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Load(c.text, c.start, c.end);
        m_boxes.clear();
        // True asks for bytes and false for characters. Each call shows one box, so the order of
        // the calls gives the index in m_boxes.
        m_view->CountSelection(true);
        m_view->CountSelection(false);
        // Stops the test here if a box is missing, before the elements are read.
        ASSERT_EQ(m_boxes.size(), 2u);
        EXPECT_EQ(m_boxes[0].kind, platform::BoxKind::Information);
        EXPECT_EQ(m_boxes[0].text, c.bytes);
        EXPECT_EQ(m_boxes[1].text, c.chars);
        EXPECT_EQ(Text(), c.text);
    }
}

TEST_F(QelViewEditTest, BreakAtCommasLeavesLiteralsAlone)
{
    // The break goes in after the comma and nothing is trimmed, so the blank before 'x,y' moves to
    // the new line. A doubled quote closes and reopens the literal, which keeps the comma in
    // 'it''s,' inside it. With a selection, commas outside stay: in "f(a,b), g" 2 to 5 is "a,b",
    // its one comma adds two bytes, and the end moves to 7.
    struct Case {
        const char* text;
        long start, end;
        const char* expected;
        long expected_start, expected_end;
    } cases[] = {
        {"SELECT a,b, 'x,y' FROM t", 0, 0, "SELECT a,\r\nb,\r\n 'x,y' FROM t", 0, 0},
        {"VALUES ('it''s,', 1)", 0, 0, "VALUES ('it''s,',\r\n 1)", 0, 0},
        // 表 ends in 0x5C, which is no escape and no quote.
        {"'表,',x", 0, 0, "'表,',\r\nx", 0, 0},
        {"f(a,b), g", 2, 5, "f(a,\r\nb), g", 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Load(c.text, c.start, c.end);
        m_view->BreakAtCommas();
        EXPECT_EQ(Text(), c.expected);
        EXPECT_EQ(Sel(), std::make_pair(c.expected_start, c.expected_end));
        m_view->Editor()->Undo();
        EXPECT_EQ(Text(), c.text);
    }
}

TEST_F(QelViewEditTest, ConversionsThroughTheViewUndoInOneStep)
{
    // A selection follows the new byte length: three half-width kana at 1 to 4 become three
    // double-byte ones at 1 to 7. A kana with a separate voiced mark, two bytes, joins into one
    // double-byte character, and the way back keeps the length at 2. The formatted piece in the
    // last row is 8 + 8 + 6 + 7 = 29 bytes, so 2 to 18 becomes 2 to 31. A caret at 0 stays there
    // while the whole text is converted.
    struct Case {
        int command;
        const char* text;
        long start, end;
        const char* expected;
        long expected_start, expected_end;
    } cases[] = {
        {IDM_EDIT_FULLWIDTH, "xｱｲｳy", 1, 4, "xアイウy", 1, 7},
        {IDM_EDIT_FULLWIDTH, "ｶﾞｯ", 0, 0, "ガッ", 0, 0},
        {IDM_EDIT_HALFWIDTH, "ガ表", 0, 2, "ｶﾞ表", 0, 2},
        {IDM_EDIT_UPPER, "select a\r\nfrom t", 0, 0, "SELECT A\r\nFROM T", 0, 0},
        {IDM_EDIT_LOWER, "SELECT ソ", 0, 3, "selECT ソ", 0, 3},
        {IDM_EDIT_HIRAGANA, "カナ", 0, 0, "かな", 0, 0},
        {IDM_EDIT_KATAKANA, "かなa", 0, 4, "カナa", 0, 4},
        // The formatter with the blank indentation of the settings (4).
        {IDM_EDIT_FORMAT_SQL, "select a from t", 0, 0, "SELECT\r\n    a\r\nFROM\r\n    t\r\n", 0, 0},
        {IDM_EDIT_FORMAT_SQL, "x;select ソ from t", 2, 18, "x;SELECT\r\n    ソ\r\nFROM\r\n    t\r\n", 2, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Load(c.text, c.start, c.end);
        // Asked first, so that a command wrongly disabled is reported as such and not as a failed
        // conversion.
        ASSERT_TRUE(m_view->IsCommandEnabled(c.command));
        m_view->OnCommand(c.command);
        EXPECT_EQ(Text(), c.expected);
        EXPECT_EQ(Sel(), std::make_pair(c.expected_start, c.expected_end));
        m_view->Editor()->Undo();
        EXPECT_EQ(Text(), c.text);
        EXPECT_FALSE(m_view->Editor()->CanUndo());
    }
}

TEST_F(QelViewEditTest, TextCommandsNeedText)
{
    Load("", 0, 0);
    // Undo belongs in this list because loading the empty text leaves no step to take back.
    for (int id : {IDM_EDIT_UPPER, IDM_EDIT_COUNT_BYTES, IDM_EDIT_BREAK_COMMAS, IDM_EDIT_COMMENT_BLOCK,
                   IDM_EDIT_CODE_GEN, IDM_EDIT_CLEAR_ALL, IDM_EDIT_UNDO}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(m_view->IsCommandEnabled(id));
    }
    EXPECT_TRUE(m_view->IsCommandEnabled(IDM_EDIT_PASTE));
    // Sent although it is disabled, as a caller that skips the enabled check would do: no box
    // about zero bytes may appear.
    m_view->OnCommand(IDM_EDIT_COUNT_BYTES);
    EXPECT_TRUE(m_boxes.empty());

    Load("select", 0, 0);
    EXPECT_TRUE(m_view->IsCommandEnabled(IDM_EDIT_CLEAR_ALL));
    // Clearing everything goes through the undo stack, so one Undo brings the text back.
    m_view->OnCommand(IDM_EDIT_CLEAR_ALL);
    EXPECT_EQ(Text(), "");
    ASSERT_TRUE(m_view->IsCommandEnabled(IDM_EDIT_UNDO));
    m_view->OnCommand(IDM_EDIT_UNDO);
    EXPECT_EQ(Text(), "select");
}

TEST_F(QelViewEditTest, KeysTakenBeforeTheEditor)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        long start, end;
        const char* expected;
    } cases[] = {
        {"Tab indents the selected lines", Qt::Key_Tab, Qt::NoModifier, "a\r\nb", 0, 4, "\ta\r\n\tb"},
        {"Shift+Tab unindents them", Qt::Key_Backtab, Qt::ShiftModifier, "\ta\r\n\tb", 0, 6, "a\r\nb"},
        {"Insert alone does nothing", Qt::Key_Insert, Qt::NoModifier, "ab", 1, 1, "ab"},
        {"Ctrl+Enter breaks no line", Qt::Key_Return, Qt::ControlModifier, "select 1", 8, 8, "select 1"},
        {"Enter breaks the line", Qt::Key_Return, Qt::NoModifier, "ab", 1, 1, "a\r\nb"},
    };
    // The expected texts hold tab characters, so the setting must say tab and be taken over by the
    // view before the first key.
    theApp.m_settings.m_tab_istab = 1;
    m_view->ApplyEditorSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.text, c.start, c.end);
        // A real Enter key event carries "\r" as its text, and the Ctrl+Enter row sends the same.
        // It shows that the view stops the key itself and does not rely on missing text.
        Key(c.key, c.modifiers, c.key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        EXPECT_EQ(Text(), c.expected);
    }
    // Insert did not switch to overwriting: typing inserts.
    Load("ab", 1, 1);
    // In overwrite mode the x would replace the b and give "ax"; inserting gives "axb".
    Key(Qt::Key_Insert, Qt::NoModifier);
    Key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(Text(), "axb");
}

TEST_F(QelViewEditTest, ZeroOrHugeTabWidthIsKeptInRange)
{
    // Setting, width the view must end up with, and the blanks that one indentation inserts. The
    // width is held between 1 and 9: 0 and -3 become 1, 12 becomes 9.
    for (auto [setting, expected, inserted] : {std::tuple{0, 1, " "}, std::tuple{-3, 1, " "},
                                               std::tuple{12, 9, "         "}}) {
        SCOPED_TRACE(setting);
        theApp.m_settings.m_tab_cnt = setting;
        m_view->ApplyEditorSettings();
        EXPECT_EQ(m_view->m_tab_cnt, expected);
        Load("", 0, 0);
        // In an empty text the caret is at column 0, so the indentation is one full width and its
        // length shows the width in force.
        m_view->IndentBlock(true);
        EXPECT_EQ(Text(), inserted);
    }
    m_view->m_tab_cnt = 0; // set directly, the indentation still divides by no zero
    // Column 3 with a width treated as 1 needs one blank to the next stop.
    Load("abc", 3, 3);
    m_view->IndentBlock(true);
    EXPECT_EQ(Text(), "abc ");
}

TEST_F(QelViewEditTest, ApplyingTheSettingsKeepsTextSelectionAndModifiedFlag)
{
    // Both states are tried, since applying settings that forced the flag either way would pass
    // one of them.
    for (bool modified : {false, true}) {
        SCOPED_TRACE(modified);
        // The first line with its CRLF is 11 bytes, so 13 to 16 selects "b f" on the second line,
        // away from both ends of the text.
        Load("select a,\r\n  b from t", 13, 16);
        m_view->SetModified(modified);
        theApp.m_settings.m_comment = "//";
        EXPECT_EQ(m_view->SendMessage(UM_APPLY_SETTINGS), 1);
        EXPECT_EQ(m_view->m_comment, "//");
        EXPECT_EQ(Text(), "select a,\r\n  b from t");
        EXPECT_EQ(Sel(), std::make_pair(13L, 16L));
        EXPECT_EQ(m_view->IsModified(), modified);
        // theApp and its settings are shared by the whole program, so the usual prefix is put
        // back.
        theApp.m_settings.m_comment = "--";
    }
}

TEST_F(QelViewEditTest, F1OpensTheHelpAtTheWord)
{
    // Without a selection the word at the caret is looked up; a selection is taken as it is, so 9
    // to 11 asks for "FR" and is not widened to FROM.
    struct Case {
        const char* text;
        long start, end;
        const char* keyword;
    } cases[] = {
        {"SELECT * FROM t", 0, 0, "SELECT"},
        {"select * FROM t", 9, 11, "FR"},
    };
    QTextBrowser* browser = platform::CHelpWindow::Instance().Browser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        browser->clear();
        // Forgets the page of the row before, which could otherwise satisfy the checks without F1
        // doing anything.
        browser->setSource(QUrl());
        Load(c.text, c.start, c.end);
        Key(Qt::Key_F1, Qt::NoModifier);
        EXPECT_TRUE(browser->source().path().endsWith(QStringLiteral("/qel.html")));
        EXPECT_EQ(browser->source().fragment(), QString::fromLatin1(c.keyword));
        EXPECT_EQ(Text(), c.text);
    }
    // The help window is a single instance that outlives this test, so it is hidden again.
    platform::CHelpWindow::Instance().hide();
    EXPECT_TRUE(m_boxes.empty());
}

// With the program's frame: the caret-line pane and Ctrl+Enter running the
// statement through the view's run command.
class QelViewEditFrameTest : public QelViewEditTest {
protected:
    void SetUp() override
    {
        QelViewEditTest::SetUp();
        ASSERT_TRUE(theApp.InitInstance({}));
        // Read after InitInstance, so that TearDown puts back what the started program had as its
        // driver.
        m_saved = theApp.m_current_driver;
        theApp.m_current_driver = &m_driver;
    }
    void TearDown() override
    {
        // Comes first, while the view can still be called; the pointer is cleared once the base
        // class has done its own TearDown.
        m_view->CancelRun();
        QelViewEditTest::TearDown();
        m_view = nullptr;
        theApp.m_current_driver = m_saved;
        if (CMainFrame* frame = theApp.GetMainFrame()) {
            frame->close();
            // Deferred deletions are not carried out by simply going on, so they are delivered
            // here by hand. If the frame is still registered afterwards, the delete below removes
            // it, and on a null pointer that delete does nothing.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        delete theApp.GetMainFrame();
    }

    CFakeDriver m_driver;
    CDbDriver* m_saved = nullptr;
};

TEST_F(QelViewEditFrameTest, CaretLineFollowsTheSelectionStart)
{
    CMainFrame* frame = theApp.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    Load("a\r\nb\r\nc", 6, 6);
    EXPECT_EQ(frame->GetStatusPaneText(CMainFrame::SBPANE_CARET_LINE), "3行目");
    m_view->SetSel(3, 7);
    EXPECT_EQ(frame->GetStatusPaneText(CMainFrame::SBPANE_CARET_LINE), "2行目");
}

TEST_F(QelViewEditFrameTest, CtrlEnterRunsTheStatement)
{
    CMainFrame* frame = theApp.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    Load("select 1 from dual", 18, 18);
    Key(Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r"));
    // The wait ends as soon as no run is marked, so it relies on the key having marked the run
    // before returning. Ten seconds bound a run that hangs.
    ASSERT_TRUE(platform::WaitWithEvents([frame] { return frame->m_executing.load() == 0; }, 10000));
    std::string sql;
    m_driver.GetSQL(sql);
    EXPECT_EQ(sql, "select 1 from dual");
    EXPECT_EQ(Text(), "select 1 from dual");
}

TEST_F(QelViewEditFrameTest, HistoryRunsTheStoredStatementAndAddsNoEntry)
{
    CMainFrame* frame = theApp.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    CAppSettings& s = theApp.m_settings;
    const auto saved = s.m_sql;
    s.m_sql[0] = "select 1 from dual";
    s.m_sql[1] = "select 2\r\nfrom dual";
    const auto before = s.m_sql;
    Load("editor text", 0, 0);
    // The dialog is modal, so OnCommand below returns only after it closes. The timer is set
    // beforehand and fires inside the dialog's own event loop, where it picks the second entry and
    // accepts.
    QTimer::singleShot(0, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dlg = qobject_cast<CSqlHistoryDlg*>(modal)) {
            dlg->m_list->setCurrentItem(dlg->m_list->topLevelItem(1));
            dlg->accept();
        } else if (modal) {
            // Some other modal window is closed as well, so the test fails on its checks and does
            // not hang.
            modal->close();
        }
    });
    ASSERT_TRUE(m_view->IsCommandEnabled(IDM_SQL_HISTORY));
    m_view->OnCommand(IDM_SQL_HISTORY);
    ASSERT_TRUE(platform::WaitWithEvents([frame] { return frame->m_executing.load() == 0; }, 10000));
    std::string sql;
    m_driver.GetSQL(sql);
    EXPECT_EQ(sql, "select 2\r\nfrom dual");
    // The history is unchanged in content and order, although a statement taken from it has just
    // run.
    EXPECT_EQ(s.m_sql, before);
    EXPECT_EQ(Text(), "editor text");
    s.m_sql = saved;
}

TEST_F(QelViewEditFrameTest, ContextMenuIsTheFramesEditMenu)
{
    QString shown;
    // An open popup menu would hold up the event sent below, so this timer notes its title and
    // closes it. If no popup appears, the title stays empty and the comparison fails.
    QTimer::singleShot(0, [&shown] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = menu->title();
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), m_view->Editor()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(m_view->Editor(), &event);
    EXPECT_EQ(shown, u"編集(&E)");
}


TEST_F(QelViewEditTest, KeysOnTheEarlyLinesOfAScriptAreUndoneExactly)
{
    // The view reports a key's change as running to the end of the text, past
    // the lines the editor copies before the key.
    const std::string script = "-- 顧客\r\nselect * from 顧客;\r\n/* メモ */\r\nselect 1;\r\nselect 2;\r\n";
    // The first line is 3 + 4 + 2 = 9 bytes, so caret 9 is the start of the second line, where
    // Backspace takes away CR and LF together. Caret 15 lies just after its "select".
    struct Case {
        const char* name;
        long caret;
        int key;
        const char* text;
        const char* after;
    } cases[] = {
        {"a letter at the start", 0, Qt::Key_Z, "Z", "Z-- 顧客\r\nselect * from 顧客;\r\n/* メモ */\r\nselect 1;\r\nselect 2;\r\n"},
        {"Backspace at a line start", 9, Qt::Key_Backspace, "", "-- 顧客select * from 顧客;\r\n/* メモ */\r\nselect 1;\r\nselect 2;\r\n"},
        {"Enter in the second line", 15, Qt::Key_Return, "\r", "-- 顧客\r\nselect\r\n * from 顧客;\r\n/* メモ */\r\nselect 1;\r\nselect 2;\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(script, c.caret, c.caret);
        Key(c.key, Qt::NoModifier, QString::fromLatin1(c.text));
        EXPECT_EQ(Text(), c.after);
        // Undo and redo are sent as keys, so they take the same way through the view as the typing
        // did.
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Text(), script);
        Key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(Text(), c.after);
    }
}
