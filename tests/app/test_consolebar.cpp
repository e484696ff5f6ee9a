// Console pane: row markers from cell edits, deleting marked rows, find in the
// focus column, the key routing before the accelerators, the fonts of the
// settings and the focus row in the status bar.
#include "fakedriver.h"

#include "app/consolebar.h"
#include "app/consolelogedit.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "controls/gridcelleditor.h"
#include "controls/gridctrl.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QFontMetricsF>

#include <string>
#include <thread>
#include <vector>

namespace {

// One message box as the hook caught it. The hook's third string is dropped, so a test can check
// only the kind and the text.
struct Box {
    platform::BoxKind kind;
    std::string text;
};

// The fixture borrows the application's one main frame and its console pane, while the fake driver
// and the box list are new for each test. Grid rows, log text and the last find request therefore
// live on from test to test, which is why tests refill the grid or clear the log before they check
// them.
class ConsoleBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Boxes are recorded and answered with Ok at once, so no test waits for a user. The lambda
        // holds this, so TearDown must take the hook out before the fixture goes.
        platform::SetMessageBoxHook([this](platform::BoxKind kind, const std::string& text, const std::string&) {
            m_boxes.push_back({kind, text});
            return platform::BoxAnswer::Ok;
        });
        // Only the first test to run in a process starts the application; later ones find the
        // frame already there.
        if (!theApp.GetMainFrame())
            theApp.InitInstance({});
        m_frame = theApp.GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_bar = m_frame->m_console_bar;
        m_grid = m_bar->m_grid;
        // Kept because the driver put in its place is a member of this fixture: without the
        // restore in TearDown the application would point at a destroyed object.
        m_previous = theApp.m_current_driver;
        theApp.m_current_driver = &m_driver;
        // Each test begins with the grid in front, whatever the one before left showing; the click
        // test, for one, ends with the log shown.
        m_bar->ShowLog(false);
    }

    void TearDown() override
    {
        theApp.m_current_driver = m_previous;
        platform::SetMessageBoxHook({});
    }

    // A result as the engine leaves it: names in row 0, then one row per entry of
    // `markers` (the marker text and the column-0 data), with `values` in column 1.
    void Fill(const std::vector<std::pair<std::string, std::intptr_t>>& markers,
              const std::vector<std::string>& values = {})
    {
        // Dropping all rows first means nothing of the previous result survives the change of
        // columns. An edit still open ends here too, which the editor test relies on.
        m_grid->SetRowCount(0);
        m_grid->SetColumnCount(3);
        // Row 0 must exist before the loop, so that the first entry of the markers lands in row 1
        // and entry i in row i + 1.
        m_grid->SetRowCount(1);
        m_grid->SetFixedRowCount(1);
        m_grid->SetFixedColumnCount(1);
        m_grid->SetCellText(0, 1, "A");
        m_grid->SetCellText(0, 2, "B");
        for (size_t i = 0; i < markers.size(); ++i) {
            const int row = m_grid->InsertRow(markers[i].first);
            m_grid->SetCellData(row, 0, markers[i].second);
            // A list of values shorter than the markers is allowed: rows past its end get a
            // default text, so without values row 1 holds "a0" and "b0", row 2 "a1" and "b1".
            m_grid->SetCellText(row, 1, i < values.size() ? values[i] : "a" + std::to_string(i));
            m_grid->SetCellText(row, 2, "b" + std::to_string(i));
        }
        m_grid->SetEditable(true);
    }

    // A user's edit of a cell as the grid reports it.
    void Edit(int row, int col, const std::string& text)
    {
        // The begin notice has to go out while the cell still holds its old text, and the end
        // notice once the new text is in it. The pane can tell a real change from the same text
        // typed back only if it sees both states.
        m_grid->SendNotify(row, col, LVN_BEGINLABELEDIT);
        m_grid->SetCellText(row, col, text);
        m_grid->SendNotify(row, col, LVN_ENDLABELEDIT);
    }

    // Starts below the header, so element 0 of the result belongs to row 1.
    std::vector<std::string> Markers() const
    {
        std::vector<std::string> out;
        for (int r = 1; r < m_grid->GetRowCount(); ++r)
            out.push_back(m_grid->GetCellText(r, 0));
        return out;
    }

    // Sends a key as the application would: first the shortcut check, then the
    // press when the check accepted it. Returns whether the control was offered it.
    bool OfferKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
    {
        // A Qt event is born accepted. Without the ignore() below, a key that no widget wanted
        // would still look accepted, and the function would return true for it.
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
        override.ignore();
        QCoreApplication::sendEvent(target, &override);
        if (!override.isAccepted())
            return false;
        // Reached only for an accepted key. The result reports the shortcut check alone; what the
        // control did with the press has to be checked by the caller.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &press);
        return true;
    }

    CMainFrame* m_frame = nullptr;
    CConsoleBar* m_bar = nullptr;
    CGridCtrl* m_grid = nullptr;
    CFakeDriver m_driver;
    CDbDriver* m_previous = nullptr;
    // Grows for as long as the test runs, so a test that counts boxes clears it before each step.
    std::vector<Box> m_boxes;
};

// Each case fills the grid, edits one cell of column 1 and compares the whole marker column, so a
// marker set on a wrong row or an extra row shows up as well. A changed row gets "*", even if it
// was marked "-", while an added row keeps its "+".
TEST_F(ConsoleBarTest, CellEditsSetRowMarkers)
{
    struct Case {
        const char* name;
        // Tells the fake driver whether a new-record row is in use. It decides what typing into
        // the last row means: with it the ">" row becomes "+" and a new ">" follows, without it
        // the last row is an ordinary one and gets "*".
        bool newRecordRow;
        std::vector<std::pair<std::string, std::intptr_t>> rows;
        int row;
        std::string text; // empty: the text the cell already has
        std::vector<std::string> markers;
        // Needed only where the default texts won't do: the row left empty must really hold "", as
        // its default would be "a1".
        std::vector<std::string> values = {};
    } cases[] = {
        {"changed fetched row", false, {{"", 1}, {"", 2}}, 2, "new", {"", "*"}},
        {"same text typed back", false, {{"", 1}}, 1, "", {""}},
        {"row marked for deletion is edited", false, {{"-", 1}}, 1, "new", {"*"}},
        {"added row stays added", true, {{"+", -2}, {">", -1}}, 1, "new", {"+", ">"}},
        {"typing into the new-record row", true, {{"", 1}, {">", -1}}, 2, "new", {"", "+", ">"}},
        {"new-record row left empty", true, {{"", 1}, {">", -1}}, 2, "", {"", ">"}, {"a0", ""}},
        {"last row without a new-record row", false, {{"", 1}, {"", 2}}, 2, "new", {"", "*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_driver.SetNewRecordRow(c.newRecordRow);
        Fill(c.rows, c.values);
        // For the case of the same text this gives "a0", which is written back over "a0" and must
        // leave the marker alone. In the case of the row left empty the cell holds "", so the edit
        // ends with "" and no row is added.
        const std::string text = c.text.empty() ? m_grid->GetCellText(c.row, 1) : c.text;
        Edit(c.row, 1, text);
        EXPECT_EQ(Markers(), c.markers);
        // The begin and end notices must balance, also when the edit changed nothing; a value left
        // above 0 would mean the pane still believes an edit is open.
        EXPECT_EQ(m_bar->m_editing, 0);
    }
}

TEST_F(ConsoleBarTest, TypingIntoTheNewRecordRowAddsAFreshOne)
{
    m_driver.SetNewRecordRow(true);
    Fill({{"", 1}, {">", -1}});
    Edit(2, 2, "x");
    // The header, the fetched row and the ">" row make three rows, and the typing adds the fourth.
    // The checks below read row 3, so the test stops here if it is absent.
    ASSERT_EQ(m_grid->GetRowCount(), 4);
    // The row data changes together with the marker: the row typed into takes the value for added
    // rows, and the appended one takes over the new-record value.
    EXPECT_EQ(m_grid->GetCellData(2, 0), CConsoleBar::kAddedRowData);
    EXPECT_EQ(m_grid->GetCellText(3, 0), ">");
    EXPECT_EQ(m_grid->GetCellData(3, 0), CConsoleBar::kNewRecordRowData);
    // The new ">" row takes the next typing the same way.
    Edit(3, 1, "y");
    EXPECT_EQ(Markers(), (std::vector<std::string>{"", "+", "+", ">"}));
}

// Goes through the real cell editor instead of the notices that Edit() sends, so it also covers
// the grid's own part: opening on a letter, committing on Enter or Tab, and giving up when the
// rows vanish.
TEST_F(ConsoleBarTest, TheGridsEditorReachesTheMarkersAndARefillEndsItUntouched)
{
    m_driver.SetNewRecordRow(true);
    Fill({{"", 1}, {">", -1}});
    m_grid->SetFocusCell(2, 1);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    // The letter goes to the grid, as no editor is open yet. It both opens the editor and becomes
    // its first text, replacing the old "a1", so the cell ends up as "q" and not "a1q".
    QCoreApplication::sendEvent(m_grid, &letter);
    ASSERT_TRUE(m_grid->IsEditing());
    EXPECT_EQ(m_bar->m_editing, 1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // While an edit is open the keys belong to the editor widget, not to the grid.
    QCoreApplication::sendEvent(m_grid->GetCellEditor(), &enter);
    EXPECT_EQ(Markers(), (std::vector<std::string>{"", "+", ">"}));
    EXPECT_EQ(m_grid->GetCellText(2, 1), "q");

    // Tab out of the new-record row goes on to its next cell, which the next
    // typing edits, though a fresh ">" row was appended meanwhile.
    m_grid->SetFocusCell(3, 1);
    QCoreApplication::sendEvent(m_grid, &letter);
    ASSERT_TRUE(m_grid->IsEditing());
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(m_grid->GetCellEditor(), &tab);
    // The commit by Tab turned row 3 into "+" and appended row 4 as the new ">" row. The focus
    // must still move within row 3, to column 2, and not jump to the appended row.
    EXPECT_EQ(m_grid->GetFocusCell(), CGridCellPos(3, 2));
    ASSERT_TRUE(m_grid->IsEditing());
    QKeyEvent letterR(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    QCoreApplication::sendEvent(m_grid->GetCellEditor(), &letterR);
    QCoreApplication::sendEvent(m_grid->GetCellEditor(), &enter);
    EXPECT_EQ(Markers(), (std::vector<std::string>{"", "+", "+", ">"}));
    EXPECT_EQ(m_grid->GetCellText(3, 2), "r");

    // An edit open while the result is replaced ends without touching a row.
    m_grid->SetFocusCell(1, 1);
    QCoreApplication::sendEvent(m_grid, &letter);
    ASSERT_TRUE(m_grid->IsEditing());
    // Replaces the rows with "q" still uncommitted in the editor. Had the edit been written late,
    // row 1 would show "q" and a "*" marker instead of "a0" and an empty one.
    Fill({{"", 1}, {"", 2}});
    EXPECT_FALSE(m_grid->IsEditing());
    EXPECT_EQ(m_bar->m_editing, 0);
    EXPECT_EQ(Markers(), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(m_grid->GetCellText(1, 1), "a0");
}

TEST_F(ConsoleBarTest, DeleteMarksWhollySelectedRows)
{
    // One row of each kind, in rows 1 to 6: fetched, added, fetched, changed, already marked and
    // new-record.
    Fill({{"", 1}, {"+", -2}, {"", 3}, {"*", 4}, {"-", 5}, {">", -1}});
    m_grid->SetSelectedRange(1, 1, 1, 1);        // row 1 only partly
    // A row counts as wholly selected when its data columns 1 and 2 are; the marker column is not
    // needed. The flag is added with OR so that other state bits of the cell stay as they are.
    for (int r = 2; r <= 6; ++r)                  // rows 2 to 5 and the ">" row wholly
        for (int c = 1; c <= 2; ++c)
            m_grid->SetItemState(r, c, m_grid->GetItemState(r, c) | GRIDSTATE_SELECTED);
    m_grid->SetItemState(1, 1, m_grid->GetItemState(1, 1) | GRIDSTATE_SELECTED);
    m_bar->DeleteSelectedRows();
    // The added row is gone (never written); the others are marked; ">" stays.
    EXPECT_EQ(Markers(), (std::vector<std::string>{"", "-", "-", "-", ">"}));
    // With the added row removed, the old row 3 moves up to row 2 and must bring its own data
    // value along.
    EXPECT_EQ(m_grid->GetCellData(2, 0), 3);
    EXPECT_EQ(m_grid->GetSelectedCount(), 0u);
}

// The same rule on a large result, filled in one call because inserting 80,000 rows singly is not
// the point here.
TEST_F(ConsoleBarTest, DeleteCopesWithManyRows)
{
    constexpr int kRows = 80000;
    m_grid->SetRowCount(0);
    // With a marker column and a single data column, selecting column 1 alone already makes a row
    // wholly selected.
    m_grid->SetColumnCount(2);
    m_grid->SetRowCount(1);
    // A flat array, row after row with two texts each: even indexes are marker cells, odd ones the
    // values. The views point at string literals, so they stay valid during the call.
    std::vector<std::string_view> texts(size_t(kRows) * 2, "v");
    for (size_t i = 0; i < texts.size(); i += 2)
        texts[i] = ""; // the marker column
    std::vector<std::intptr_t> data(kRows);
    for (int i = 0; i < kRows; ++i)
        data[size_t(i)] = i + 1;
    m_grid->AppendRows(texts.data(), kRows, data.data());
    m_grid->SetEditable(true);
    // Selects the last 10,000 rows, 70001 to 80000. The checks at the end look at the count and at
    // both sides of the border, so a shift by one row is caught even when the count is right.
    for (int r = 70001; r <= kRows; ++r)
        m_grid->SetItemState(r, 1, GRIDSTATE_SELECTED);
    m_bar->DeleteSelectedRows();
    int marked = 0;
    for (int r = 1; r <= kRows; ++r)
        marked += m_grid->GetCellText(r, 0) == "-";
    EXPECT_EQ(marked, kRows - 70000);
    EXPECT_EQ(m_grid->GetCellText(70000, 0), "");
    EXPECT_EQ(m_grid->GetCellText(70001, 0), "-");
}

// The searched cells are rows 1 to 5 of column 1. A search starts next to the focus row, not on
// it: down from row 1, "banana" gives row 2 when case is ignored and row 4 when it counts. Down
// from row 4 only row 5 is left, so "apple" is not found, while the search of the whole column
// goes round to row 1.
TEST_F(ConsoleBarTest, FindInTheFocusColumn)
{
    const std::vector<std::string> values = {"apple", "Banana", "cherry", "banana", "banana split"};
    struct Case {
        const char* name;
        int focusRow;
        int direction;
        bool matchCase;
        // Asks for a whole word within the text, not for the whole cell: "split" is found in
        // "banana split".
        bool wholeWord;
        const char* text;
        int foundRow;    // -1: not found
        const char* box; // the box text when not found
    } cases[] = {
        {"down, any case", 1, CConsoleBar::FIND_DOWN, false, false, "banana", 2, nullptr},
        {"down, match case", 1, CConsoleBar::FIND_DOWN, true, false, "banana", 4, nullptr},
        {"up from below", 5, CConsoleBar::FIND_UP, true, false, "Banana", 2, nullptr},
        {"whole word skips the longer text", 4, CConsoleBar::FIND_DOWN, false, true, "split", 5, nullptr},
        {"down past the end", 4, CConsoleBar::FIND_DOWN, false, false, "apple", -1,
         "検索対象の最後に到達しましたが、検索項目は見つかりませんでした。"},
        {"up from the first data row searches nothing", 1, CConsoleBar::FIND_UP, false, false, "apple", -1,
         "先頭まで検索しましたが、検索項目は見つかりませんでした。"},
        {"whole goes round", 4, CConsoleBar::FIND_WHOLE, false, false, "apple", 1, nullptr},
        {"whole finds nothing", 3, CConsoleBar::FIND_WHOLE, false, false, "melon", -1, "検索文字列が見つかりません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled again for every case, so that no selection or focus left by the previous find can
        // make the next one pass.
        Fill({{"", 1}, {"", 2}, {"", 3}, {"", 4}, {"", 5}}, values);
        m_grid->SetFocusCell(c.focusRow, 1);
        m_boxes.clear();
        const bool found = m_bar->FindInColumn(c.text, c.direction, c.matchCase, c.wholeWord);
        EXPECT_EQ(found, c.foundRow >= 0);
        if (c.foundRow >= 0) {
            EXPECT_EQ(m_grid->GetFocusCell(), CGridCellPos(c.foundRow, 1));
            EXPECT_TRUE(m_grid->IsCellSelected(c.foundRow, 1));
            EXPECT_TRUE(m_boxes.empty());
        } else {
            // A failed search must leave the focus where it was and show exactly one box. The size
            // is asserted first because the next check indexes the list.
            EXPECT_EQ(m_grid->GetFocusCell(), CGridCellPos(c.focusRow, 1));
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, c.box);
        }
    }
}

// The same table is run against the grid and the log. Both get their events directly, so neither
// needs the keyboard focus, and the log may stay hidden.
TEST_F(ConsoleBarTest, KeysBeforeTheAccelerators)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool toControl;
    } cases[] = {
        {"plain letter", Qt::Key_A, Qt::NoModifier, true},
        {"F5 without Ctrl", Qt::Key_F5, Qt::NoModifier, true},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, true},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, true},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, true},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, true},
        {"Ctrl+E goes to the accelerators", Qt::Key_E, Qt::ControlModifier, false},
        {"Ctrl+S goes to the accelerators", Qt::Key_S, Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // False means that the shortcut check was left unaccepted, which is what lets the
        // application's accelerators have the key.
        EXPECT_EQ(OfferKey(m_grid, c.key, c.modifiers), c.toControl);
        EXPECT_EQ(OfferKey(m_bar->m_log, c.key, c.modifiers), c.toControl);
    }
}

TEST_F(ConsoleBarTest, F3RepeatsTheLastFindOnlyOnceThereIsOne)
{
    Fill({{"", 1}, {"", 2}, {"", 3}}, {"x", "y", "x"});
    m_grid->SetFocusCell(1, 1);
    // Before any request (a fresh pane; in a run of the whole program an earlier
    // test may have made one) F3 is the grid's: the focus does not move.
    if (!m_bar->HasFindRequest()) {
        EXPECT_TRUE(OfferKey(m_grid, Qt::Key_F3, Qt::NoModifier));
        EXPECT_EQ(m_grid->GetFocusCell(), CGridCellPos(1, 1));
    }
    m_grid->SetFocusCell(1, 1);
    m_boxes.clear();
    // Down from row 1 the first "x" below is in row 3. The call also stores the request that F3
    // repeats.
    ASSERT_TRUE(m_bar->FindInColumn("x", CConsoleBar::FIND_DOWN, false, false));
    EXPECT_EQ(m_grid->GetFocusCell(), CGridCellPos(3, 1));
    // Back to the start, so that F3 has to move the focus itself; left on row 3, the last check
    // would hold even if F3 did nothing.
    m_grid->SetFocusCell(1, 1);
    EXPECT_TRUE(OfferKey(m_grid, Qt::Key_F3, Qt::NoModifier));
    EXPECT_EQ(m_grid->GetFocusCell(), CGridCellPos(3, 1));
}

TEST_F(ConsoleBarTest, CtrlFAsksForTheFindDialogOnlyWhileTheGridIsShown)
{
    int asked = 0;
    QObject::connect(m_bar, &CConsoleBar::FindDialogRequested, m_bar, [&asked] { ++asked; });
    m_bar->ShowLog(true);
    // With the log in front the key stays unaccepted and no request is sent, so the accelerators
    // get it.
    EXPECT_FALSE(OfferKey(m_bar->m_log, Qt::Key_F, Qt::ControlModifier));
    EXPECT_EQ(asked, 0);
    m_bar->ShowLog(false);
    EXPECT_TRUE(OfferKey(m_grid, Qt::Key_F, Qt::ControlModifier));
    // Two events were sent for the one key, the shortcut check and the press, yet the dialog must
    // be asked for once.
    EXPECT_EQ(asked, 1);
}

// Writes into the application's settings, which other tests share, so both fonts are copied first
// and put back at the end. The checks are EXPECT and not ASSERT so that a failed one still reaches
// the restore.
TEST_F(ConsoleBarTest, FontsComeFromTheSettings)
{
    CAppSettings& s = theApp.m_settings;
    const CFontSetting savedLog = s.m_log_font, savedData = s.m_data_font;
    s.m_log_font.m_font_size = 17;
    s.m_log_font.m_font_bold = 1;
    // The low byte is red: 0x0000FF has to arrive in the palette as (255, 0, 0). Reading the
    // number as RRGGBB would give blue.
    s.m_log_font.m_font_fore = 0x0000FF;  // red, as 0x00BBGGRR
    s.m_log_font.m_font_back = 0x00FF00;
    s.m_data_font.m_font_fore = 0x123456;
    s.m_data_font.m_font_back = 0x654321;
    s.m_data_font.m_font_italic = 1;
    m_bar->ApplyLogFont();
    m_bar->ApplyDataFont();
    EXPECT_EQ(m_bar->m_log->font().pointSize(), 17);
    EXPECT_TRUE(m_bar->m_log->font().bold());
    EXPECT_EQ(m_bar->m_log->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(m_bar->m_log->palette().color(QPalette::Base), QColor(0, 255, 0));
    // The grid hands its colours back as the same numbers that the settings hold, whereas the log
    // turns them into Qt colours.
    EXPECT_EQ(m_grid->GetTextColor(), 0x123456u);
    EXPECT_EQ(m_grid->GetTextBkColor(), 0x654321u);
    EXPECT_TRUE(m_grid->font().italic());
    s.m_log_font = savedLog;
    s.m_data_font = savedData;
}

TEST_F(ConsoleBarTest, FocusRowGoesToTheStatusBar)
{
    Fill({{"", 1}, {"", 2}, {"", 3}});
    m_grid->SetFocusCell(3, 2);
    // The header is row 0, so the grid's row index is already the number shown to the user. The
    // text is there as soon as SetFocusCell returns, with no event processing between.
    EXPECT_EQ(m_frame->GetStatusPaneText(CMainFrame::SBPANE_CARET_LINE), "3行目(ｺﾝｿｰﾙ)");
}

TEST_F(ConsoleBarTest, ShowLogSwitchesBetweenLogAndGrid)
{
    m_bar->ShowLog(true);
    EXPECT_TRUE(m_bar->IsLogShown());
    m_bar->ShowLog(false);
    EXPECT_FALSE(m_bar->IsLogShown());
    // The log keeps its text when it is hidden, so it is emptied here before the check for text
    // means anything.
    m_bar->ClearLog();
    EXPECT_FALSE(m_bar->LogHasText());
    m_bar->m_log->AppendText("SQL>\r\n");
    EXPECT_TRUE(m_bar->LogHasText());
    // Text goes in with CR LF and comes back with LF alone; the other log tests build their
    // expected texts by that rule.
    EXPECT_EQ(m_bar->m_log->GetText(), "SQL>\n");
}

} // namespace

TEST_F(ConsoleBarTest, TheProgressLineIsRewrittenInPlaceAndKeepsLaterText)
{
    CConsoleLogEdit* log = m_bar->m_log;
    m_bar->ClearLog();
    log->AppendText("head\r\n");
    // Fixes the place of the progress text at the current end, after "head". Each SetProgress then
    // replaces what the one before wrote, including its two line ends, and leaves the rest alone.
    log->BeginProgress();
    log->SetProgress("5件中 1件目を処理中...\r\n\r\n");
    log->SetProgress("5件中 2件目を処理中...\r\n\r\n");
    EXPECT_EQ(log->GetText(), "head\n5件中 2件目を処理中...\n\n");
    // Server output that arrives meanwhile stays behind the line.
    log->AppendText("NOTICE: x\r\n");
    // "10" is one character longer than the "2" it replaces, so the notice behind it has to move
    // along and not be overwritten.
    log->SetProgress("5件中 10件目を処理中...\r\n\r\n");
    EXPECT_EQ(log->GetText(), "head\n5件中 10件目を処理中...\n\nNOTICE: x\n");
    // A log cleared under the line: the line starts again at the end.
    m_bar->ClearLog();
    log->SetProgress("100件の処理が完了...\r\n\r\n");
    EXPECT_EQ(log->GetText(), "100件の処理が完了...\n\n");
}

TEST_F(ConsoleBarTest, TheSelectionIsCopiedWithLineFeedsAndKeepsToWholeCharacters)
{
    CConsoleLogEdit* log = m_bar->m_log;
    m_bar->ClearLog();
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        log->AppendText("SQL> 行 " + std::to_string(i) + "\r\n");
        expected += "SQL> 行 " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(log->GetText(), expected);
    log->SelectAll();
    log->Copy();
    EXPECT_EQ(platform::FromQt(QApplication::clipboard()->text()), expected);
    // "行" is two bytes: an offset between them goes to the character's start,
    // and Shift+Right takes the whole character.
    log->SetSelection(5, 5);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QCoreApplication::sendEvent(log, &right);
    EXPECT_EQ(log->SelectedText(), "行");
    // Offsets count bytes, with a line end as one. "SQL> " fills 0 to 4 and "行" 5 and 6, so the
    // start at 6 falls back to 5. The end at 12 is exclusive and lies after the "SQ" of the second
    // line, whose first character is at 10.
    log->SetSelection(6, 12);
    EXPECT_EQ(log->SelectedText(), "行 0\nSQ");
    // Extends from the selection's end, in the second line, to the end of that line; the start
    // stays at the first "行".
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ShiftModifier);
    QCoreApplication::sendEvent(log, &end);
    EXPECT_EQ(log->SelectedText(), "行 0\nSQL> 行 1");
    m_bar->ClearLog();
    EXPECT_FALSE(log->HasSelection());
}

TEST_F(ConsoleBarTest, AClickAndADoubleClickFindTheirCharacterAlsoFarIntoALongLine)
{
    CConsoleLogEdit* log = m_bar->m_log;
    m_bar->ShowLog(true);
    m_bar->ClearLog();
    // The positions below depend on a real layout, so the frame gets a fixed size and is shown,
    // and the pending events are run before anything is measured.
    m_frame->resize(900, 700);
    m_frame->show();
    // A line far longer than the screen, drawn in pieces, then a short one.
    const std::string longLine = std::string(30000, 'x') + " 終わり";
    log->AppendText(longLine + "\r\nSQL> select 1\r\n");
    QCoreApplication::processEvents();
    const QFontMetricsF metrics(log->font());
    const int lineHeight = log->viewport()->height() > 0 ? std::max(1, int(metrics.height())) : 1;
    QScrollBar* h = log->horizontalScrollBar();
    QScrollBar* v = log->verticalScrollBar();
    v->setValue(0);
    // The range must cover the full line: at least the width of its x's less the part that fits
    // into the view.
    EXPECT_GE(h->maximum(), int(metrics.horizontalAdvance(QString(30000, QLatin1Char('x')))) - log->viewport()->width());
    auto click = [log](QEvent::Type type, QPoint pos) {
        QMouseEvent event(type, pos, log->viewport()->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(log->viewport(), &event);
        // The release ends the press, so that a later event isn't taken as dragging a selection
        // on. It names the left button as the cause but lists no button as still held.
        QMouseEvent release(QEvent::MouseButtonRelease, pos, log->viewport()->mapToGlobal(pos), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(log->viewport(), &release);
    };
    // At the far end the double click takes the last word.
    h->setValue(h->maximum());
    QCoreApplication::processEvents();
    // The middle of the first line. The 4 here and in the horizontal positions is the inset of the
    // text that the test reckons with.
    const int y = 4 + lineHeight / 2;
    // The line's end in viewport coordinates: its width plus the inset, less what is scrolled
    // away. The click goes 2 pixels to the left of it, onto the last character, and the space
    // before the word keeps the x's out of the selection.
    const qreal endX = metrics.horizontalAdvance(platform::ToQt(longLine)) + 4 - h->value();
    click(QEvent::MouseButtonDblClick, QPoint(int(endX) - 2, y));
    EXPECT_EQ(log->SelectedText(), "終わり");
    // A click just after the 20,000th x puts the caret there.
    h->setValue(int(metrics.horizontalAdvance(QString(19990, QLatin1Char('x')))));
    QCoreApplication::processEvents();
    const qreal at = metrics.horizontalAdvance(QString(20000, QLatin1Char('x'))) + 4 - h->value();
    // Three tenths into the next character is still nearer to its left edge, so the caret belongs
    // at 20000 and not 20001. The tolerance of one takes up the rounding of pixels and scroll
    // position.
    click(QEvent::MouseButtonPress, QPoint(int(at + 0.3 * metrics.horizontalAdvance(QLatin1Char('x'))), y));
    EXPECT_FALSE(log->HasSelection());
    EXPECT_NEAR(double(log->SelectionStart()), 20000.0, 1.0);
    m_bar->ClearLog();
}

// The worker makes 508 queue calls while the UI thread is held in join(), so nothing is written
// until the append that follows. That append has to flush the queue first, in order, and the 500
// progress texts must shrink to the last one.
TEST_F(ConsoleBarTest, AWorkersQueuedTextAndProgressKeepTheirOrderAndComeInFewWrites)
{
    CConsoleLogEdit* log = m_bar->m_log;
    m_bar->ClearLog();
    int emptiness = 0;
    int changes = 0;
    // The log outlives the test: the counters are disconnected before they go.
    struct Connections {
        QMetaObject::Connection a, b;
        // Disconnects also when a failed ASSERT leaves the test early. Declared after the
        // counters, the object is destroyed before them, so no signal can reach a counter that is
        // gone.
        ~Connections()
        {
            QObject::disconnect(a);
            QObject::disconnect(b);
        }
    } connections{QObject::connect(log, &CConsoleLogEdit::EmptinessChanged, log, [&emptiness] { ++emptiness; }),
                  QObject::connect(log, &CConsoleLogEdit::TextChanged, log, [&changes] { ++changes; })};
    std::thread worker([log] {
        log->QueueText("head\r\n");
        log->QueueBeginProgress();
        for (int i = 1; i <= 500; ++i) {
            log->QueueProgress(std::to_string(i) + "件目\r\n");
            // Mixes five ordinary texts in between the progress updates; they must gather behind
            // the progress line in their own order.
            if (i % 100 == 0)
                log->QueueText("NOTICE: " + std::to_string(i) + "\r\n");
        }
        log->QueueText("tail\r\n");
    });
    worker.join();
    // A UI-thread write comes after everything queued before it.
    log->AppendText("end\r\n");
    EXPECT_FALSE(log->HasQueued());
    EXPECT_EQ(log->GetText(), "head\n500件目\nNOTICE: 100\nNOTICE: 200\nNOTICE: 300\nNOTICE: 400\nNOTICE: 500\ntail\nend\n");
    EXPECT_EQ(emptiness, 1);  // empty to not empty, once
    // Far below the number of queue calls, which shows that queued pieces are joined and not
    // written one by one.
    EXPECT_LT(changes, 30);

    // Queued from a worker and left alone: the UI thread writes it in its own time.
    std::thread later([log] { log->QueueText("more\r\n"); });
    later.join();
    // Nothing on this thread writes to the log here, so the queue can empty only through the
    // events handled during the wait.
    ASSERT_TRUE(platform::WaitWithEvents([log] { return !log->HasQueued(); }, 5000));
    EXPECT_EQ(log->GetText().substr(log->GetText().size() - 5), "more\n");
    m_bar->ClearLog();
    // Clearing a log that holds text is the second switch; the "more" added to a log with text was
    // none.
    EXPECT_EQ(emptiness, 2);
}

TEST_F(ConsoleBarTest, AQueuedTextLongerThanAPassArrivesWholeInPartsBeforeWhatFollows)
{
    CConsoleLogEdit* log = m_bar->m_log;
    m_bar->ClearLog();
    int changes = 0;
    const QMetaObject::Connection counter =
        QObject::connect(log, &CConsoleLogEdit::TextChanged, log, [&changes] { ++changes; });
    // Lines of every length up to 97 characters, then one line longer than a pass
    // with no line end after it: the cuts fall after line ends and nowhere else.
    std::string text;
    std::string expected;
    // The line lengths vary from row to row, so a limit counted in bytes falls at different points
    // of a line. The loop stops once the text holds at least three parts.
    for (int i = 0; text.size() < size_t(CConsoleLogEdit::kFlushPartBytes) * 3; ++i) {
        const std::string line = "行" + std::to_string(i) + std::string(size_t(i % 97), 'x');
        text += line + "\r\n";
        expected += line + "\n";
    }
    // No line end follows, so the progress line starts right behind the last y, as the expected
    // text has it.
    const std::string last(size_t(CConsoleLogEdit::kFlushPartBytes) + 5, 'y');
    text += last;
    expected += last;
    // The text is captured by reference, which holds because join() comes before it goes out of
    // scope.
    std::thread worker([log, &text] {
        log->QueueText(text);
        log->QueueBeginProgress();
        log->QueueProgress("1件目\r\n");
        // Replaces the first progress text although both are queued behind a long text that takes
        // several passes to write.
        log->QueueProgress("2件目\r\n");
        log->QueueText("tail\r\n");
    });
    worker.join();
    ASSERT_TRUE(platform::WaitWithEvents([log] { return !log->HasQueued(); }, 20000));
    QObject::disconnect(counter);
    EXPECT_EQ(log->GetText(), expected + "2件目\ntail\n");
    EXPECT_GE(changes, 4);  // three parts and more, each a pass of its own
    m_bar->ClearLog();
}
