// Tests of the grid's user input: keys, mouse presses, drags and double-clicks,
// divider sizing, the wheel, the drag auto-scroll and the focus notifications.
// Events are synthetic, sent to the widgets as the window system would.
#include "controls/gridctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <string>
#include <vector>

namespace {

// 7 pixels a byte, lines 12 high.
class FixedMeasurer : public CGridTextMeasurer {
public:
    // The font is ignored, so the sizes are the same on every platform. It counts bytes, not
    // characters: the 13 bytes of "a longer text" measure 91 pixels.
    QSize TextExtent(const QFont&, std::string_view text) const override
    {
        return QSize(static_cast<int>(text.size()) * 7, 12);
    }
    int AverageCharWidth(const QFont&) const override { return 7; }
    // Differs from the extent's height of 12 on purpose for the checks: a row sized by the text
    // gives another result than one sized by this.
    int LineHeight(const QFont&) const override { return 14; }
};

// Records notifications and edit starts in one log, in the order they happen.
class InputGrid : public CGridCtrl {
public:
    // Unlike the focus cell of a grid in use, none is set here; a test clicks or calls
    // SetFocusCell when it needs one.
    InputGrid(int rows = 100, int cols = 12)
    {
        // Installed before any row or column exists, so that nothing is measured with a real font
        // first.
        SetTextMeasurer(std::make_unique<FixedMeasurer>());
        SetRowCount(rows);
        SetColumnCount(cols);
        SetFixedRowCount(1);
        SetFixedColumnCount(1);
        for (int r = 0; r < rows; ++r)
            SetRowHeight(r, 20);
        for (int c = 0; c < cols; ++c)
            SetColumnWidth(c, 50);
        // Every notification is recorded, whatever its code, so an extra one makes an exact
        // comparison of the log fail.
        SetNotifyHandler([this](const GRIDNOTIFY& n) {
            log.push_back(Name(n.hdr.code) + " " + std::to_string(n.row) + "," + std::to_string(n.col));
            return std::intptr_t(0);
        });
        // A bar would take room from the viewport and change the page. Without one the fixed row
        // leaves 280 of 300 pixels, 14 rows, and the fixed column 350 of 400, 7 columns.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        resize(400, 300);  // rows 1-14 and columns 1-7 in view
        show();
        activateWindow();
        QApplication::processEvents();
        // Called after the events have run, when the viewport has the size set above.
        ResetScrollBars();
    }
    // Replaces the opening of an editor by a log line, so these tests see when an edit would start
    // without an editor taking the keyboard. The last number is the first character passed on:
    // "edit 2,2 1" for the left mouse button.
    void BeginCellEdit(int row, int col, unsigned first_char) override
    {
        log.push_back("edit " + std::to_string(row) + "," + std::to_string(col) + " " + std::to_string(first_char));
    }
    static std::string Name(int code)
    {
        switch (code) {
        case LVN_ITEMCHANGING: return "changing";
        case LVN_ITEMCHANGED: return "changed";
        case LVN_BEGINLABELEDIT: return "begin";
        case LVN_ENDLABELEDIT: return "end";
        case GRIDN_CELLDBLCLK: return "celldbl";
        case GRIDN_HEADERDBLCLK: return "headerdbl";
        // A code without a name shows as its number, so it can still be read in a failed
        // comparison.
        default: return std::to_string(code);
        }
    }
    std::vector<std::string> log;
};

// The centre of a cell while the view is at the top left.
QPoint At(int row, int col)
{
    // Cell 2,3 gives x 175, y 50. This holds only while rows are 20 high, columns 50 wide and
    // nothing is scrolled; tests that size or scroll give their points in pixels.
    return QPoint(col * 50 + 25, row * 20 + 10);
}

// Qt tells apart the button that caused the event and the buttons held after it, and the helpers
// below differ mainly in that pair. The event goes to the viewport, where a scroll area gets its
// mouse input.
void Mouse(CGridCtrl& grid, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* vp = grid.viewport();
    QMouseEvent event(type, QPointF(p), QPointF(vp->mapToGlobal(p)), button, buttons, mods);
    QApplication::sendEvent(vp, &event);
}

void Press(CGridCtrl& grid, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Mouse(grid, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
}
// No button causes a move, but the left one is held; that is all that sets a drag apart from a
// hover.
void Drag(CGridCtrl& grid, QPoint p)
{
    Mouse(grid, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
}
void Hover(CGridCtrl& grid, QPoint p)
{
    Mouse(grid, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
}
// The button is named as the cause but is no longer among those held.
void Release(CGridCtrl& grid, QPoint p)
{
    Mouse(grid, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}
// The modifiers go with the press only; the release is sent without them.
void Click(CGridCtrl& grid, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Press(grid, p, mods);
    Release(grid, p);
}
// What the window system sends for a double-click: press, release, double-click, release.
void DoubleClick(CGridCtrl& grid, QPoint p)
{
    // The first click has its full effect before the double-click arrives, so on a new cell the
    // focus notifications come first in the log.
    Click(grid, p);
    Mouse(grid, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    Release(grid, p);
}

// Tells whether the grid took the key. A Qt key event starts out accepted, and a widget that does
// not want it has to ignore it.
bool Key(CGridCtrl& grid, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(&grid, &event);
    return event.isAccepted();
}

// A negative delta moves towards later rows; 120 is one notch of a common wheel.
void Wheel(CGridCtrl& grid, int delta)
{
    const QPoint p = At(5, 3);
    QWheelEvent event(QPointF(p), QPointF(grid.viewport()->mapToGlobal(p)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &event);
}

struct KeyStroke {
    int key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

} // namespace

// Each case starts a new grid at the top left, sets the focus and sends its keys in order. The
// shift case shows the anchor: Down from 2,2 moves it to 3,2, and Shift+Down and Shift+Right then
// extend to 4,3, giving rows 3 to 4 and columns 2 to 3.
TEST(GridKeys, MovesFocusAndSelectionTable)
{
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    struct Case {
        const char* name;
        CGridCellPos start;
        std::vector<KeyStroke> keys;
        CGridCellPos focus;
        CGridCellRange selection;  // (-1..) when nothing may be selected
    };
    const Case cases[] = {
        {"down", {1, 1}, {{Qt::Key_Down}}, {2, 1}, {2, 1, 2, 1}},
        {"up on the first row", {1, 1}, {{Qt::Key_Up}}, {1, 1}, {}},
        {"left on the first column", {1, 1}, {{Qt::Key_Left}}, {1, 1}, {}},
        {"down on the last row", {99, 4}, {{Qt::Key_Down}}, {99, 4}, {}},
        {"right on the last column", {3, 11}, {{Qt::Key_Right}}, {3, 11}, {}},
        {"right past the view", {3, 7}, {{Qt::Key_Right}}, {3, 8}, {3, 8, 3, 8}},
        {"down past the view", {14, 2}, {{Qt::Key_Down}}, {15, 2}, {15, 2, 15, 2}},
        {"shift extends from the anchor", {2, 2}, {{Qt::Key_Down}, {Qt::Key_Down, shift}, {Qt::Key_Right, shift}},
         {4, 3}, {3, 2, 4, 3}},
        {"a plain key after shift selects one cell", {2, 2}, {{Qt::Key_Down, shift}, {Qt::Key_Down}}, {4, 2},
         {4, 2, 4, 2}},
        {"tab", {2, 3}, {{Qt::Key_Tab}}, {2, 4}, {2, 4, 2, 4}},
        {"tab wraps to the next row", {2, 11}, {{Qt::Key_Tab}}, {3, 1}, {3, 1, 3, 1}},
        {"shift+tab wraps to the previous row", {3, 1}, {{Qt::Key_Backtab, shift}}, {2, 11}, {2, 11, 2, 11}},
        {"shift+tab does not extend", {3, 3}, {{Qt::Key_Backtab, shift}}, {3, 2}, {3, 2, 3, 2}},
        {"home keeps the column", {50, 3}, {{Qt::Key_Home}}, {1, 3}, {1, 3, 1, 3}},
        {"end", {5, 3}, {{Qt::Key_End}}, {99, 3}, {99, 3, 99, 3}},
        {"ctrl+end", {5, 3}, {{Qt::Key_End, Qt::ControlModifier}}, {99, 3}, {99, 3, 99, 3}},
        {"ctrl+home", {60, 2}, {{Qt::Key_Home, Qt::ControlModifier}}, {1, 2}, {1, 2, 1, 2}},
        {"shift+end extends", {5, 3}, {{Qt::Key_Down}, {Qt::Key_End, shift}}, {99, 3}, {6, 3, 99, 3}},
        // A page is 280 pixels: 14 rows of 20.
        {"page down moves by the rows scrolled", {2, 1}, {{Qt::Key_PageDown}}, {16, 1}, {16, 1, 16, 1}},
        {"page down at the bottom goes to the last row", {2, 1}, {{Qt::Key_End}, {Qt::Key_Up}, {Qt::Key_Up},
         {Qt::Key_PageDown}}, {99, 1}, {99, 1, 99, 1}},
        {"page up at the top goes to the first row", {5, 1}, {{Qt::Key_PageUp}}, {1, 1}, {1, 1, 1, 1}},
        {"page up after page down", {3, 1}, {{Qt::Key_PageDown}, {Qt::Key_PageUp}}, {3, 1}, {3, 1, 3, 1}},
    };
    for (const Case& c : cases) {
        InputGrid grid;
        // This sets the focus without selecting the cell, which is why a key that cannot move
        // leaves nothing selected.
        grid.SetFocusCell(c.start);
        // Each key must be taken, even at the edge where it moves nothing; otherwise it would go
        // on to the parent.
        for (const KeyStroke& k : c.keys)
            EXPECT_TRUE(Key(grid, k.key, k.mods)) << c.name;
        EXPECT_EQ(grid.GetFocusCell(), c.focus) << c.name;
        const CGridCellRange sel = grid.GetSelectedCellRange();
        // With nothing selected there is no range to compare, so the count is checked instead.
        if (c.selection.min_row < 0) {
            EXPECT_EQ(grid.GetSelectedCount(), 0u) << c.name;
        } else {
            EXPECT_EQ(sel, c.selection) << c.name;
        }
        // A key that moved the focus must also have brought it into view. The others are left out:
        // a start such as 99,4 lies far below a fresh view.
        if (c.focus != c.start) {
            EXPECT_TRUE(grid.IsCellVisible(c.focus.row, c.focus.col)) << c.name;
        }
    }
}

TEST(GridKeys, KeysTheGridLeavesToOthers)
{
    InputGrid grid;
    // Without a focus cell no key is taken, Ctrl shortcuts included.
    EXPECT_FALSE(Key(grid, Qt::Key_Down));
    EXPECT_FALSE(Key(grid, Qt::Key_A, Qt::ControlModifier));
    EXPECT_FALSE(Key(grid, Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(grid.GetSelectedCount(), 0u);

    grid.SetFocusCell(2, 2);
    EXPECT_FALSE(Key(grid, Qt::Key_F5));
    EXPECT_TRUE(Key(grid, Qt::Key_A, Qt::ControlModifier));
    // Ctrl+A takes the cells from 1,1 on and leaves out the headings; the focus stays where it
    // was.
    EXPECT_EQ(grid.GetSelectedCellRange(), CGridCellRange(1, 1, 99, 11));
    EXPECT_EQ(grid.GetFocusCell(), CGridCellPos(2, 2));

    // Tab on the last cell moves the keyboard focus on, not the focus cell.
    QWidget window;
    // Qt's tab order follows the order in which the widgets join the window, so the grid has to
    // come between the other two. The window owns all three and deletes them.
    auto* before = new QWidget(&window);
    before->setFocusPolicy(Qt::StrongFocus);
    auto* g = new InputGrid;
    g->setParent(&window);
    g->setFocusPolicy(Qt::StrongFocus);
    auto* after = new QWidget(&window);
    after->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    g->setFocus();
    QApplication::processEvents();
    // Without the keyboard focus on the grid first, the check that Tab handed it on would prove
    // nothing.
    ASSERT_TRUE(g->hasFocus());
    g->SetFocusCell(99, 11);
    Key(*g, Qt::Key_Tab);
    EXPECT_EQ(g->GetFocusCell(), CGridCellPos(99, 11));
    EXPECT_TRUE(after->hasFocus());
}

TEST(GridKeys, DeleteEmptiesAnEditableCellOnly)
{
    InputGrid grid;
    grid.SetCellText(3, 2, "abc");
    grid.SetFocusCell(3, 2);
    // Clears what setting up the cell and the focus may have logged, so that only the key's own
    // notifications remain.
    grid.log.clear();
    EXPECT_TRUE(Key(grid, Qt::Key_Delete));
    EXPECT_EQ(grid.GetCellText(3, 2), "");
    EXPECT_TRUE(grid.GetItemState(3, 2) & GRIDSTATE_MODIFIED);
    // Emptying a cell is announced like an edit, with a begin and an end, but no editor opens:
    // there is no "edit" line.
    EXPECT_EQ(grid.log, (std::vector<std::string>{"begin 3,2", "end 3,2"}));
    EXPECT_EQ(grid.GetFocusCell(), CGridCellPos(3, 2));

    InputGrid readonly;
    readonly.SetEditable(false);
    readonly.SetCellText(3, 2, "abc");
    readonly.SetFocusCell(3, 2);
    readonly.log.clear();
    Key(readonly, Qt::Key_Delete);
    EXPECT_EQ(readonly.GetCellText(3, 2), "abc");
    // On a grid that cannot be edited the key stops before the first notification, so the owner is
    // not asked at all.
    EXPECT_TRUE(readonly.log.empty());
    EXPECT_FALSE(readonly.GetModified());
}

// Leaving a cell logs "changing" with the old cell, arriving logs "changed" with the new one. The
// first click has no old cell and gives only "changed"; the final reset has no new one and gives
// only "changing".
TEST(GridKeys, FocusNotificationsComeInOrder)
{
    InputGrid grid;
    Click(grid, At(2, 2));
    Click(grid, At(3, 3));
    Key(grid, Qt::Key_Down);
    grid.ResetSelectedRange();
    EXPECT_EQ(grid.log, (std::vector<std::string>{"changed 2,2", "changing 2,2", "changed 3,3", "changing 3,3",
                                                  "changed 4,3", "changing 4,3"}));
}

// A drag may run in any direction and the range is still put in order: from 4,3 to 2,5 gives rows
// 2 to 4 and columns 3 to 5. The focus follows the pointer over cells, but a drag along the
// headings leaves it on the first cell of the heading pressed.
TEST(GridMouse, PressDragReleaseSelectsTable)
{
    struct Case {
        const char* name;
        CGridCellPos press;
        CGridCellPos drag_to;
        CGridCellRange selection;
        CGridCellPos focus;
    };
    const Case cases[] = {
        {"a cell", {2, 2}, {2, 2}, {2, 2, 2, 2}, {2, 2}},
        {"a cell rectangle", {4, 3}, {2, 5}, {2, 3, 4, 5}, {2, 5}},
        {"the corner selects everything", {0, 0}, {0, 0}, {1, 1, 99, 11}, {1, 1}},
        {"a column heading", {0, 3}, {0, 3}, {1, 3, 99, 3}, {1, 3}},
        {"column headings dragged", {0, 3}, {0, 5}, {1, 3, 99, 5}, {1, 3}},
        {"column heading dragged into the cells", {0, 5}, {6, 3}, {1, 3, 99, 5}, {6, 3}},
        {"a row heading", {4, 0}, {4, 0}, {4, 1, 4, 11}, {4, 1}},
        {"row headings dragged", {6, 0}, {4, 0}, {4, 1, 6, 11}, {6, 1}},
    };
    for (const Case& c : cases) {
        InputGrid grid;
        Press(grid, At(c.press.row, c.press.col));
        Drag(grid, At(c.drag_to.row, c.drag_to.col));
        Release(grid, At(c.drag_to.row, c.drag_to.col));
        EXPECT_EQ(grid.GetSelectedCellRange(), c.selection) << c.name;
        const CGridCellRange& s = c.selection;
        // The count must equal the area of the range, so no cell inside it was missed and none
        // outside it is selected: 3 x 3 = 9 for the cell rectangle, 99 x 11 = 1089 for the corner.
        EXPECT_EQ(grid.GetSelectedCount(), size_t(s.max_row - s.min_row + 1) * size_t(s.max_col - s.min_col + 1))
            << c.name;
        EXPECT_EQ(grid.GetFocusCell(), c.focus) << c.name;
        // The release has to end the drag, or later moves would go on selecting.
        EXPECT_EQ(grid.GetMouseMode(), GRIDMOUSE_NOTHING) << c.name;
    }
}

TEST(GridMouse, ShiftExtendsAndCtrlAdds)
{
    InputGrid grid;
    Click(grid, At(2, 2));
    // Extends from the cell clicked before: rows 2 to 5 and columns 2 to 4, 4 x 3 = 12 cells.
    Click(grid, At(5, 4), Qt::ShiftModifier);
    EXPECT_EQ(grid.GetSelectedCellRange(), CGridCellRange(2, 2, 5, 4));
    EXPECT_EQ(grid.GetSelectedCount(), 12u);
    EXPECT_EQ(grid.GetFocusCell(), CGridCellPos(5, 4));

    // The plain click drops the block of 12 and leaves one cell for the Ctrl drag to add to.
    Click(grid, At(2, 2));
    Press(grid, At(7, 5), Qt::ControlModifier);
    Drag(grid, At(8, 6));
    Release(grid, At(8, 6));
    EXPECT_TRUE(grid.IsCellSelected(2, 2));
    EXPECT_TRUE(grid.IsCellSelected(7, 5));
    EXPECT_TRUE(grid.IsCellSelected(8, 6));
    EXPECT_FALSE(grid.IsCellSelected(5, 4));
    // The kept cell 2,2 and the four of the dragged block, 7,5 to 8,6.
    EXPECT_EQ(grid.GetSelectedCount(), 5u);

    // A plain key forgets the kept cells; so does a reset by the owner.
    Key(grid, Qt::Key_Down);
    EXPECT_EQ(grid.GetSelectedCount(), 1u);
    Click(grid, At(2, 2));
    Click(grid, At(4, 4), Qt::ControlModifier);
    grid.ResetSelectedRange();
    EXPECT_EQ(grid.GetSelectedCount(), 0u);
    grid.SetSelectedRange(6, 6, 6, 6);
    // Had the reset kept the cells added with Ctrl, they would be counted here next to 6,6.
    EXPECT_EQ(grid.GetSelectedCount(), 1u);
}

TEST(GridMouse, ClickOutsideTheCellsChangesNothing)
{
    InputGrid grid(20, 4);  // 200 pixels wide in a 400-pixel client
    std::vector<unsigned> clicks;
    QObject::connect(&grid, &CGridCtrl::Clicked, [&clicks](unsigned id) { clicks.push_back(id); });
    // Showing the grid may have given it the keyboard, which would hide whether the click below
    // takes it.
    grid.clearFocus();
    ASSERT_FALSE(grid.hasFocus());
    grid.log.clear();
    Click(grid, QPoint(300, 50));
    // The owner is told through the event queue, so it has to be emptied before the absence of a
    // click means anything.
    QApplication::processEvents();
    EXPECT_EQ(grid.GetFocusCell(), CGridCellPos());
    EXPECT_EQ(grid.GetSelectedCount(), 0u);
    EXPECT_FALSE(grid.hasFocus());
    EXPECT_TRUE(grid.log.empty());
    EXPECT_TRUE(clicks.empty());
    // A click on a cell takes the keyboard and tells the owner after the release.
    Press(grid, At(2, 2));
    // The keyboard is taken on the press, before the button comes up.
    EXPECT_TRUE(grid.hasFocus());
    Release(grid, At(2, 2));
    EXPECT_TRUE(clicks.empty());  // queued, not sent
    QApplication::processEvents();
    EXPECT_EQ(clicks, std::vector<unsigned>{grid.GetDlgCtrlID()});
}

TEST(GridMouse, EditStartsOnTheFocusCellAndDoubleClicksNotify)
{
    InputGrid grid(20, 4);
    Click(grid, At(2, 2));
    grid.log.clear();
    Click(grid, At(2, 2));  // press and release on the focus cell
    // The first click only moved the focus to 2,2; it takes a click on the cell that already has
    // it to start an edit.
    EXPECT_EQ(grid.log, (std::vector<std::string>{"edit 2,2 1"}));

    grid.log.clear();
    DoubleClick(grid, At(3, 1));
    // The first press moves the focus, so its release starts no edit. The one edit comes after the
    // double-click has been announced.
    EXPECT_EQ(grid.log, (std::vector<std::string>{"changing 2,2", "changed 3,1", "celldbl 3,1", "edit 3,1 1"}));

    struct Case {
        QPoint point;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {At(0, 2), {"headerdbl 0,2"}},
        {At(0, 0), {"headerdbl 0,0"}},
        {QPoint(300, 10), {"headerdbl 0,-1"}},  // right of the last column
        {QPoint(300, 50), {}},
    };
    for (const Case& c : cases) {
        // Starting each case from the same cell keeps the point tried from being the focus cell
        // already.
        Click(grid, At(5, 2));  // a known focus, away from the cells tried
        grid.log.clear();
        DoubleClick(grid, c.point);
        std::vector<std::string> dbl;
        // Clicking a heading also moves the focus and logs that, so only the double-click entries
        // are picked out for the comparison.
        for (const std::string& s : grid.log)
            if (s.find("dbl") != std::string::npos)
                dbl.push_back(s);
        EXPECT_EQ(dbl, c.log) << c.point.x() << "," << c.point.y();
    }
    // A row heading is not a header for the double-click.
    grid.log.clear();
    DoubleClick(grid, At(5, 0));
    for (const std::string& s : grid.log)
        EXPECT_EQ(s.find("dbl"), std::string::npos) << s;
}

// Column c starts at pixel c x 50 and row r at r x 20 until something is sized. A point a few
// pixels to either side of an edge counts as on the divider, but only within the headings.
TEST(GridMouse, DividerCursorsAndDragSizing)
{
    InputGrid grid;
    Hover(grid, QPoint(152, 10));  // 2 pixels right of column 3's left edge
    EXPECT_EQ(grid.GetMouseMode(), GRIDMOUSE_OVER_COL_DIVIDE);
    EXPECT_EQ(grid.viewport()->cursor().shape(), Qt::SizeHorCursor);
    Hover(grid, QPoint(175, 10));
    EXPECT_EQ(grid.GetMouseMode(), GRIDMOUSE_NOTHING);
    EXPECT_EQ(grid.viewport()->cursor().shape(), Qt::ArrowCursor);
    Hover(grid, QPoint(20, 41));  // just below row 2's top edge
    EXPECT_EQ(grid.GetMouseMode(), GRIDMOUSE_OVER_ROW_DIVIDE);
    EXPECT_EQ(grid.viewport()->cursor().shape(), Qt::SizeVerCursor);
    // The same x as the first hover, but y 50 lies in row 2, among the cells.
    Hover(grid, QPoint(152, 50));  // not in the headings: no divider
    EXPECT_EQ(grid.GetMouseMode(), GRIDMOUSE_NOTHING);

    // Pressed just right of column 3's left edge: column 2 is sized.
    Hover(grid, QPoint(152, 10));
    Press(grid, QPoint(152, 10));
    EXPECT_EQ(grid.GetMouseMode(), GRIDMOUSE_SIZING_COL);
    Drag(grid, QPoint(190, 10));
    // The dragged divider shows as an inverted band at the pointer.
    const QImage dragging = grid.viewport()->grab().toImage();
    // Pixels 190 and 191 lie in the band and 185 beside it, all inside column 3; y 150 is the
    // middle of row 7, away from the grid lines. Inverting makes each colour part 255 minus what
    // it was.
    EXPECT_NE(dragging.pixel(190, 150), dragging.pixel(185, 150));
    EXPECT_EQ(dragging.pixel(191, 150), dragging.pixel(190, 150));
    EXPECT_EQ(qRed(dragging.pixel(190, 150)), 255 - qRed(dragging.pixel(185, 150)));
    Release(grid, QPoint(210, 10));
    // The new width runs from the column's left edge to the release point: 210 - 100 = 110. How
    // far the pointer moved since the press plays no part.
    EXPECT_EQ(grid.GetColumnWidth(2), 110);
    EXPECT_EQ(grid.GetColumnWidth(3), 50);
    EXPECT_EQ(grid.GetMouseMode(), GRIDMOUSE_NOTHING);
    EXPECT_EQ(grid.GetSelectedCount(), 0u);

    // Released where pressed: the width stays.
    Hover(grid, QPoint(208, 10));
    Press(grid, QPoint(208, 10));
    Release(grid, QPoint(208, 10));
    // The divider is now at 210 and the press 2 pixels left of it. Measured to the pointer the
    // width would become 108, so a plain click must not size at all.
    EXPECT_EQ(grid.GetColumnWidth(2), 110);

    // Released left of the column's edge: an empty column, not a negative width.
    Hover(grid, QPoint(208, 10));
    Press(grid, QPoint(208, 10));
    Release(grid, QPoint(60, 10));
    // 60 - 100 would be -40, so the width is held at 0.
    EXPECT_EQ(grid.GetColumnWidth(2), 0);

    // A row divider: near row 3's bottom edge sizes row 3.
    Hover(grid, QPoint(20, 78));
    Press(grid, QPoint(20, 78));
    EXPECT_EQ(grid.GetMouseMode(), GRIDMOUSE_SIZING_ROW);
    Release(grid, QPoint(20, 100));
    // Row 3 starts at 60 and the release is at 100, which gives 40.
    EXPECT_EQ(grid.GetRowHeight(3), 40);

    // Scrolled so that column 4 follows the fixed column: the divider between
    // them sizes the fixed column, the one on screen, not hidden column 3.
    InputGrid scrolled;
    // 150 pixels are the width of columns 1 to 3, so these are scrolled out and column 4 starts at
    // 50, right after the fixed one.
    scrolled.SetScrollPos32(SB_HORZ, 150);
    ASSERT_EQ(scrolled.GetTopLeftNonFixedCell().col, 4);
    Hover(scrolled, QPoint(52, 10));
    Press(scrolled, QPoint(52, 10));
    Release(scrolled, QPoint(80, 10));
    // The fixed column starts at 0, so the release at 80 is its new width; the two columns below
    // must keep theirs.
    EXPECT_EQ(scrolled.GetColumnWidth(0), 80);
    EXPECT_EQ(scrolled.GetColumnWidth(3), 50);
    EXPECT_EQ(scrolled.GetColumnWidth(4), 50);
}

TEST(GridMouse, DividerDoubleClickAutoSizes)
{
    InputGrid grid;
    grid.SetCellText(0, 2, "name");
    grid.SetCellText(5, 2, "a longer text");  // 13 bytes
    grid.SetCellText(7, 3, "x");
    // Far above what any text here needs, so the limit has no part in the first result.
    grid.SetAutoSizeMaxWidth(1000);
    const int margin = grid.GetMargin();
    grid.log.clear();
    DoubleClick(grid, QPoint(148, 10));  // column 2's right edge
    // The longest text decides, 91 pixels plus four margins, while the 4 bytes of the heading
    // "name" need less.
    EXPECT_EQ(grid.GetColumnWidth(2), 13 * 7 + 4 * margin);
    EXPECT_EQ(grid.GetColumnWidth(3), 50);
    for (const std::string& s : grid.log)
        EXPECT_EQ(s.find("dbl"), std::string::npos) << s;

    // The same text needs at least 91 pixels, so the limit now decides.
    grid.SetAutoSizeMaxWidth(60);
    // Column 3 starts at 100 plus the current width of column 2, as the fixed column and column 1
    // take 50 each; 2 more is just right of that edge.
    DoubleClick(grid, QPoint(grid.GetColumnWidth(2) + 102, 10));  // column 3's left edge sizes column 2
    EXPECT_EQ(grid.GetColumnWidth(2), 60);

    grid.SetCellText(4, 0, "row");
    DoubleClick(grid, QPoint(20, 98));  // row 4's bottom edge
    // The height comes from the measured text, 12, with one margin above and one below.
    EXPECT_EQ(grid.GetRowHeight(4), 12 + 2 * margin);
}

TEST(GridMouse, AutoScrollWhileDraggingBelowTheGrid)
{
    InputGrid grid;
    Press(grid, At(2, 2));
    Drag(grid, At(14, 2));
    // 50 pixels below a viewport 300 high, at an x within column 2, so the selection has no reason
    // to widen.
    const QPoint below = grid.viewport()->mapToGlobal(QPoint(125, 350));
    QCursor::setPos(below);
    // The scrolling is tested with the real pointer position, which some platform plugins do not
    // let a program set.
    if (QCursor::pos() != below)
        GTEST_SKIP() << "this platform plugin cannot place the pointer";
    // The timer handler is called directly, so the test neither waits nor depends on the speed of
    // the machine.
    for (int i = 0; i < 5; ++i)
        grid.OnTimer(GRID_AUTOSCROLL_TIMER);
    EXPECT_GT(grid.GetTopLeftNonFixedCell().row, 1);
    const CGridCellPos focus = grid.GetFocusCell();
    // Row 14 was the last in view before, so the focus has moved on into rows that scrolled in.
    EXPECT_GT(focus.row, 14);
    EXPECT_TRUE(grid.IsCellVisible(focus.row, focus.col));
    const CGridCellRange sel = grid.GetSelectedCellRange();
    // The selection still begins at the cell pressed, though that row may have scrolled out of
    // view.
    EXPECT_EQ(sel.min_row, 2);
    EXPECT_EQ(sel.min_col, 2);
    EXPECT_EQ(sel.max_col, 2);
    EXPECT_GE(sel.max_row, focus.row);
    Release(grid, At(14, 2));
    EXPECT_EQ(grid.GetMouseMode(), GRIDMOUSE_NOTHING);
}

TEST(GridScroll, WheelMovesByTheSystemLines)
{
    // This setting belongs to the application, not to the grid, so it is fixed here to keep the
    // row numbers independent of the system.
    QApplication::setWheelScrollLines(3);
    InputGrid grid;
    Wheel(grid, -120);
    QApplication::processEvents();
    // One notch of 120 is 3 lines, from row 1 to row 4. The double step below adds 6 and gives 10,
    // and one notch back gives 7.
    EXPECT_EQ(grid.GetTopLeftNonFixedCell().row, 4);
    Wheel(grid, -240);
    QApplication::processEvents();
    EXPECT_EQ(grid.GetTopLeftNonFixedCell().row, 10);
    Wheel(grid, 120);
    QApplication::processEvents();
    EXPECT_EQ(grid.GetTopLeftNonFixedCell().row, 7);
    // 30 is a quarter of a notch, 0.75 of a line, so the view stays at row 7.
    Wheel(grid, 30);  // less than a line
    QApplication::processEvents();
    EXPECT_EQ(grid.GetTopLeftNonFixedCell().row, 7);
}

TEST(GridScroll, WheelPagesWhenTheSystemSaysSo)
{
    InputGrid grid;
    // -1 asks for a page for each notch instead of a number of lines, and is set on this grid
    // alone.
    grid.SetWheelScrollLines(-1);
    Wheel(grid, -120);
    QApplication::processEvents();
    // From row 1 a page of 14 gives 15; the notch back returns to row 1 exactly.
    EXPECT_EQ(grid.GetTopLeftNonFixedCell().row, 15);  // a page of 14 rows
    Wheel(grid, 120);
    QApplication::processEvents();
    EXPECT_EQ(grid.GetTopLeftNonFixedCell().row, 1);
}
