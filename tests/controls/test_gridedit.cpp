// Tests of the grid's in-place editing and title tips: how an edit starts, the
// keys that end it and go on, what is committed (and what never is), and the tip
// over a cut-off text. Events are synthetic, sent as the window system would.
#include "controls/gridcelleditor.h"
#include "controls/gridctrl.h"
#include "controls/gridtipwnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 10 x 4 grid of 60 x 20 cells with one fixed row and column, cells "rNcM",
// shown and active, recording its notifications.
class EditGrid : public CGridCtrl {
public:
    // Index 0 is the fixed row and column, so 1,1 is the first cell an edit can open in. The
    // constructor leaves the focus there, which is why a key sent to a fresh grid acts on cell
    // 1,1.
    EditGrid(int rows = 10, int cols = 4)
    {
        SetRowCount(rows);
        SetColumnCount(cols);
        SetFixedRowCount(1);
        SetFixedColumnCount(1);
        for (int r = 0; r < rows; ++r) {
            SetRowHeight(r, 20);
            for (int c = 0; c < cols; ++c)
                SetCellText(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
        }
        for (int c = 0; c < cols; ++c)
            SetColumnWidth(c, 60);
        // Only the begin and end of an edit are kept, as "begin 1,1" or "end 1,1", so other
        // notifications cannot disturb the exact comparisons of the log. The handler answers 0 to
        // all of them.
        SetNotifyHandler([this](const GRIDNOTIFY& n) {
            if (n.hdr.code == LVN_BEGINLABELEDIT || n.hdr.code == LVN_ENDLABELEDIT)
                log.push_back(std::string(n.hdr.code == LVN_BEGINLABELEDIT ? "begin " : "end ") +
                              std::to_string(n.row) + "," + std::to_string(n.col));
            return std::intptr_t(0);
        });
        // A scroll bar would take room from the viewport. The cells need 240 x 200 pixels and fit
        // in the widget without one.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        resize(400, 300);
        show();
        activateWindow();
        QApplication::processEvents();
        ResetScrollBars();
        SetFocusCell(1, 1);
        setFocus();
    }
    std::vector<std::string> log;
};

// The target matters: the grid gets the key that starts an edit, the open editor the keys that
// follow. sendEvent delivers before it returns, so the effect can be checked on the next line.
void SendKey(QWidget* target, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &event);
}

// The placeholder stands in for a null editor, so a failed comparison prints it instead of
// crashing.
QString EditorText(const CGridCtrl& grid)
{
    return grid.GetCellEditor() ? grid.GetCellEditor()->text() : QStringLiteral("<none>");
}

bool Modified(const CGridCtrl& grid, int row, int col)
{
    return (grid.GetItemState(row, col) & GRIDSTATE_MODIFIED) != 0;
}

} // namespace

// Each case gets a grid of its own, so no open editor or log entry carries over to the next.
TEST(GridEdit, FirstCharacterDecidesTheEditorsStartTable)
{
    struct Case {
        const char* name;
        int key;
        QString text;  // what the key types; empty: the mouse starts the edit
        QString editor;
        // The text expected to be highlighted; empty means a bare caret.
        QString selected;
    };
    const Case cases[] = {
        {"letter replaces", Qt::Key_X, "x", "x", ""},
        {"backspace drops the last character", Qt::Key_Backspace, "\b", "r1c", ""},
        {"enter keeps the text, caret at the end", Qt::Key_Return, "\r", "r1c1", ""},
        {"blank selects all, types nothing", Qt::Key_Space, " ", "r1c1", "r1c1"},
        {"a parenthesis is typed, not taken for an arrow key", Qt::Key_ParenLeft, "(", "(", ""},
        {"a kanji from the keyboard is typed", 0, QString::fromUtf8("\xE8\xA1\xA8"), QString::fromUtf8("\xE8\xA1\xA8"), ""},
        {"mouse keeps the text, caret at the end", -1, "", "r1c1", ""},
    };
    for (const Case& c : cases) {
        EditGrid grid;
        // -1 is no key: the edit is opened by a direct call that passes the mouse button in place
        // of a typed character.
        if (c.key == -1)
            grid.BeginCellEdit(1, 1, VK_LBUTTON);
        else
            SendKey(&grid, c.key, c.text);
        // The checks below dereference the editor, so a missing one has to stop the test here.
        ASSERT_TRUE(grid.IsEditing()) << c.name;
        EXPECT_EQ(EditorText(grid), c.editor) << c.name;
        EXPECT_EQ(grid.GetCellEditor()->selectedText(), c.selected) << c.name;
        // The caret belongs at the end in every case: after 3 characters for "r1c", and after 4
        // where all of "r1c1" is selected.
        EXPECT_EQ(grid.GetCellEditor()->cursorPosition(), c.editor.size()) << c.name;
        EXPECT_EQ(grid.log, (std::vector<std::string>{"begin 1,1"})) << c.name;
    }
}

TEST(GridEdit, NoEditOnReadOnlyCellsOrWithCtrl)
{
    EditGrid grid;
    grid.SetItemState(1, 1, GRIDSTATE_READONLY);
    SendKey(&grid, Qt::Key_X, "x");
    EXPECT_FALSE(grid.IsEditing());
    // The read-only state is lifted first, so that the refusal of Ctrl+B can only come from the
    // modifier.
    grid.SetItemState(1, 1, 0);
    SendKey(&grid, Qt::Key_B, "b", Qt::ControlModifier);
    EXPECT_FALSE(grid.IsEditing());
    grid.SetEditable(false);
    SendKey(&grid, Qt::Key_X, "x");
    EXPECT_FALSE(grid.IsEditing());
    // None of the three refusals reached the owner: no begin was sent for an edit that did not
    // open.
    EXPECT_TRUE(grid.log.empty());
}

TEST(GridEdit, ArrowEndsATypedEditAndGoesOnButNotAMouseStartedOne)
{
    EditGrid grid;
    SendKey(&grid, Qt::Key_X, "x");
    // Down goes to the editor, which writes "x" into 1,1 and lets the edit continue one row below.
    SendKey(grid.GetCellEditor(), Qt::Key_Down);
    EXPECT_EQ(grid.GetCellText(1, 1), "x");
    EXPECT_TRUE(Modified(grid, 1, 1));
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.GetCellEditor()->Row(), 2);
    // The next cell opens with its whole text selected, unlike the caret left by a typed letter.
    EXPECT_EQ(grid.GetCellEditor()->selectedText(), QStringLiteral("r2c1"));
    EXPECT_EQ(grid.log, (std::vector<std::string>{"begin 1,1", "end 1,1", "begin 2,1"}));

    EditGrid mouse;
    mouse.BeginCellEdit(1, 1, VK_LBUTTON);
    // Kept to show by its address that the plain arrows neither close nor replace the editor.
    CGridCellEditor* editor = mouse.GetCellEditor();
    SendKey(editor, Qt::Key_Left);
    SendKey(editor, Qt::Key_Down);
    EXPECT_EQ(mouse.GetCellEditor(), editor);
    // The caret starts at 4, after "r1c1"; Left takes it to 3 and Down leaves it there.
    EXPECT_EQ(editor->cursorPosition(), 3);  // the arrow moved the caret
    // Ctrl makes the arrow leave even a mouse-started edit. From here the editor is asked of the
    // grid again, as the old pointer may no longer be the open one.
    SendKey(editor, Qt::Key_Down, QString(), Qt::ControlModifier);
    ASSERT_TRUE(mouse.IsEditing());
    EXPECT_EQ(mouse.GetCellEditor()->Row(), 2);
    EXPECT_FALSE(Modified(mouse, 1, 1));  // the same text came back
}

TEST(GridEdit, EscapeRestoresButTheOwnerHearsTheEnd)
{
    EditGrid grid;
    SendKey(&grid, Qt::Key_X, "x");
    SendKey(grid.GetCellEditor(), Qt::Key_Y, "y");
    SendKey(grid.GetCellEditor(), Qt::Key_Escape);
    EXPECT_FALSE(grid.IsEditing());
    // The editor held "xy" by then, but the cell is written only on a commit, so it still has its
    // first text.
    EXPECT_EQ(grid.GetCellText(1, 1), "r1c1");
    EXPECT_FALSE(Modified(grid, 1, 1));
    EXPECT_FALSE(grid.GetModified());
    EXPECT_EQ(grid.log, (std::vector<std::string>{"begin 1,1", "end 1,1"}));
}

TEST(GridEdit, TabGoesOnAcrossRowsAndShiftTabBack)
{
    EditGrid grid;
    grid.SetFocusCell(1, 3);
    SendKey(&grid, Qt::Key_Z, "z");
    // Column 3 is the last, so Tab goes to row 2 and skips the fixed column 0, landing on 2,1.
    SendKey(grid.GetCellEditor(), Qt::Key_Tab);
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.GetCellText(1, 3), "z");
    EXPECT_EQ(grid.GetCellEditor()->Row(), 2);
    EXPECT_EQ(grid.GetCellEditor()->Col(), 1);
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the test sends that pair.
    SendKey(grid.GetCellEditor(), Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.GetCellEditor()->Row(), 1);
    EXPECT_EQ(grid.GetCellEditor()->Col(), 3);
    SendKey(grid.GetCellEditor(), Qt::Key_Return);
    EXPECT_FALSE(grid.IsEditing());
}

TEST(GridEdit, LongValuePassedThroughByTabStaysWholeAndUnmodified)
{
    EditGrid grid;
    // A Qt line edit holds 32767 characters by default. A value cut to that length on the way
    // through the editor would come back changed and be committed as an edit.
    const std::string long_text(100000, 'a');
    grid.SetCellText(1, 1, long_text);
    grid.BeginCellEdit(1, 1, GridKeyChar(VK_TAB));
    SendKey(grid.GetCellEditor(), Qt::Key_Tab);
    EXPECT_EQ(grid.GetCellText(1, 1), long_text);
    EXPECT_FALSE(Modified(grid, 1, 1));
}

TEST(GridEdit, TypingWidensTheEditorUpToTheGridsEdge)
{
    EditGrid grid;
    SendKey(&grid, Qt::Key_A, "a");
    CGridCellEditor* editor = grid.GetCellEditor();
    // Measured after the first letter, so the comparison below sees only the growth caused by the
    // typing.
    const int narrow = editor->width();
    for (int i = 0; i < 200; ++i)
        SendKey(editor, Qt::Key_W, "W");
    EXPECT_GT(editor->width(), narrow);
    // QRect::right() is the last pixel inside, x + width - 1, hence the limit of width - 1: pixel
    // 399 in a viewport 400 wide.
    EXPECT_LE(editor->geometry().right(), grid.viewport()->width() - 1);
}

TEST(GridEdit, RowChangesEndTheEditWithoutWritingIntoTheNewRows)
{
    // A refill while the editor is open: the text typed never lands in the new result.
    EditGrid grid;
    SendKey(&grid, Qt::Key_X, "x");
    grid.SetRowCount(0);
    grid.SetRowCount(5);
    grid.SetCellText(1, 1, "new");
    EXPECT_FALSE(grid.IsEditing());
    // Runs whatever is still queued, so that a commit arriving late would show in the checks
    // below.
    QApplication::processEvents();
    EXPECT_EQ(grid.GetCellText(1, 1), "new");
    EXPECT_FALSE(grid.GetModified());
    // The end is still reported, but with -1,-1, as the cell that was edited is gone.
    EXPECT_EQ(grid.log, (std::vector<std::string>{"begin 1,1", "end -1,-1"}));

    // A late end of an editor of the old rows is dropped too.
    EditGrid late;
    late.BeginCellEdit(2, 1, VK_LBUTTON);
    GRIDEDITNOTIFY stale;
    stale.item.row = 2;
    stale.item.col = 1;
    stale.item.text = "stale";
    // Taken before the row is deleted, so the notification carries the number of the old rows when
    // it is delivered.
    stale.generation = late.GetEditGeneration();
    late.DeleteRow(1);
    late.OnEndCellEditNotify(stale);
    // Deleting row 1 moved the old row 3 up to row 2, so the stale text would have overwritten
    // another row's cell.
    EXPECT_EQ(late.GetCellText(2, 1), "r3c1");
    EXPECT_FALSE(late.GetModified());

    // Destroying the grid with an editor open commits nothing and tells nobody.
    auto doomed = std::make_unique<EditGrid>();
    SendKey(doomed.get(), Qt::Key_X, "x");
    ASSERT_TRUE(doomed->IsEditing());
    // The log belongs to the derived class and is destroyed before the base destructor runs, so a
    // notification sent from there would write into a dead vector.
    doomed.reset();
    QApplication::processEvents();
}

TEST(GridTitleTip, ShownOnlyOverCutOffTextUntilThePointerLeaves)
{
    EditGrid grid;
    grid.SetCellText(2, 2, "x");
    grid.SetCellText(3, 2, std::string(60, 'M'));
    auto hover = [&grid](int row, int col) {
        // The centre of the cell: 3,2 gives x 150, y 70.
        const QPoint p(col * 60 + 30, row * 20 + 10);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(grid.viewport()->mapToGlobal(p)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &move);
    };
    hover(2, 2);
    // The tip may not have been created yet, so a null pointer counts as not shown.
    EXPECT_TRUE(!grid.GetTitleTip() || !grid.GetTitleTip()->isVisible());
    hover(3, 2);
    ASSERT_TRUE(grid.GetTitleTip());
    EXPECT_TRUE(grid.GetTitleTip()->isVisible());
    // The tip puts one blank on each side of the cell's text.
    EXPECT_EQ(grid.GetTitleTip()->TipText(), QStringLiteral(" ") + QString(60, 'M') + QStringLiteral(" "));
    // The text "r4c2" fits its cell, so the tip is hidden; the window object itself stays and can
    // still be asked.
    hover(4, 2);
    EXPECT_FALSE(grid.GetTitleTip()->isVisible());
}
