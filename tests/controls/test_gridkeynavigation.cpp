// The grid's key rules without a widget: every key from a focus cell of a grid of
// given extents, and the page keys with the rows the view scrolled.
#include "controls/gridkeynavigation.h"

#include <gtest/gtest.h>

#include <ostream>

using Nav = CGridKeyNavigation;
using Action = Nav::Action;
using Reveal = Nav::Reveal;
using Selection = Nav::Selection;

// Found by the test's printer through the step's namespace.
static std::ostream& operator<<(std::ostream& out, const Nav::Step& s)
{
    // The enums are printed as their numbers, enough to tell in a failed row which of the four
    // parts differs.
    return out << "{action " << int(s.action) << ", cell " << s.cell.row << "," << s.cell.col << ", selection "
               << int(s.selection) << ", reveal " << int(s.reveal) << "}";
}

namespace {

// Ten rows and five columns, one fixed row and one fixed column.
const Nav::Extents kGrid{10, 5, 1, 1};
// The extents are rows, columns, fixed rows and fixed columns. With one of each fixed the focus
// may be in rows 1 to 9 and columns 1 to 4; here row 0 and column 0 open up as well.
const Nav::Extents kNoFixed{10, 5, 0, 0};
// The first cell is also the last, so there is nowhere for Tab to go.
const Nav::Extents kOneCell{1, 1, 0, 0};

// The step of a key that moves the focus to the given cell. The selection restarts there unless a
// row says Extend, and the Shift+Tab rows rely on that default: going back with Shift held must
// not extend. The reveal has no default, so each row has to state it; it is None for the page
// keys, Home and End, the keys for which ScrollBefore names a scroll.
Nav::Step Move(int row, int col, Reveal reveal, Selection selection = Selection::Restart)
{
    return Nav::Step{Action::Move, CGridCellPos(row, col), selection, reveal};
}

// The step of a key that is taken but leaves the focus where it is, so the cell is the focus cell
// itself. Selection and reveal stay at the step's own defaults, and a stray value in either would
// fail the comparison.
Nav::Step At(Action action, int row, int col)
{
    return Nav::Step{action, CGridCellPos(row, col)};
}

} // namespace

// Two kinds of result without a move are kept apart. Stay means the grid takes the key though the
// focus is at its limit, as for Down in row 9. An empty step means the key is not the grid's, as
// for Tab on the last cell, so that others can have it.
TEST(GridKeyNavigation, KeysFromAFocusCellTable)
{
    const auto shift = Qt::ShiftModifier;
    const auto ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers none;
    struct Case {
        const char* name;
        Nav::Extents extents;
        // A cell outside the extents counts as no focus: -1,-1, but also row 10 of ten rows or
        // column 5 of five, as both count from 0.
        CGridCellPos focus;
        int key;
        Qt::KeyboardModifiers modifiers;
        // How many rows the view moved before the key is worked out; only the page keys use it.
        // From row 2 with 5 rows scrolled, Page Down gives 7; from row 8 it would give 13 and is
        // held at 9. Page Up from row 3 would give -2 and is held at 1, below the fixed row. 0
        // means the view was already at its end, and the focus then goes to the last or first row
        // instead of staying.
        int scrolled;
        Nav::Step expected;
    } cases[] = {
        {"down", kGrid, {1, 1}, Qt::Key_Down, none, 0, Move(2, 1, Reveal::Down)},
        {"up", kGrid, {5, 2}, Qt::Key_Up, none, 0, Move(4, 2, Reveal::Up)},
        {"right", kGrid, {5, 2}, Qt::Key_Right, none, 0, Move(5, 3, Reveal::Right)},
        {"left", kGrid, {5, 2}, Qt::Key_Left, none, 0, Move(5, 1, Reveal::Left)},
        {"down on the last row stays", kGrid, {9, 1}, Qt::Key_Down, none, 0, At(Action::Stay, 9, 1)},
        {"up stops below the fixed rows", kGrid, {1, 3}, Qt::Key_Up, none, 0, At(Action::Stay, 1, 3)},
        {"left stops right of the fixed columns", kGrid, {4, 1}, Qt::Key_Left, none, 0, At(Action::Stay, 4, 1)},
        {"right on the last column stays", kGrid, {4, 4}, Qt::Key_Right, none, 0, At(Action::Stay, 4, 4)},
        {"without fixed rows up reaches row 0", kNoFixed, {1, 0}, Qt::Key_Up, none, 0, Move(0, 0, Reveal::Up)},
        {"shift extends from the anchor", kGrid, {2, 2}, Qt::Key_Down, shift, 0,
         Move(3, 2, Reveal::Down, Selection::Extend)},
        {"ctrl with an arrow moves as the arrow does", kGrid, {2, 2}, Qt::Key_Right, ctrl, 0,
         Move(2, 3, Reveal::Right)},

        {"tab", kGrid, {2, 3}, Qt::Key_Tab, none, 0, Move(2, 4, Reveal::Right)},
        {"tab wraps to the next row's first cell", kGrid, {2, 4}, Qt::Key_Tab, none, 0,
         Move(3, 1, Reveal::NextRowStart)},
        {"tab on the last cell is not the grid's", kGrid, {9, 4}, Qt::Key_Tab, none, 0, Nav::Step{}},
        {"shift+tab goes back", kGrid, {3, 3}, Qt::Key_Backtab, shift, 0, Move(3, 2, Reveal::Left)},
        {"backtab without shift goes back", kGrid, {3, 3}, Qt::Key_Backtab, none, 0, Move(3, 2, Reveal::Left)},
        {"tab with shift goes back", kGrid, {3, 3}, Qt::Key_Tab, shift, 0, Move(3, 2, Reveal::Left)},
        {"shift+tab wraps to the previous row's end", kGrid, {3, 1}, Qt::Key_Backtab, shift, 0,
         Move(2, 4, Reveal::PreviousRowEnd)},
        {"shift+tab on the first cell is not the grid's", kGrid, {1, 1}, Qt::Key_Backtab, shift, 0, Nav::Step{}},
        {"tab in a one-cell grid is not the grid's", kOneCell, {0, 0}, Qt::Key_Tab, none, 0, Nav::Step{}},

        {"page down by the rows scrolled", kGrid, {2, 1}, Qt::Key_PageDown, none, 5, Move(7, 1, Reveal::None)},
        {"page down stops at the last row", kGrid, {8, 1}, Qt::Key_PageDown, none, 5, Move(9, 1, Reveal::None)},
        {"page down when the view could not move", kGrid, {2, 1}, Qt::Key_PageDown, none, 0,
         Move(9, 1, Reveal::None)},
        {"page up by the rows scrolled", kGrid, {8, 1}, Qt::Key_PageUp, none, 5, Move(3, 1, Reveal::None)},
        {"page up stops below the fixed rows", kGrid, {3, 1}, Qt::Key_PageUp, none, 5, Move(1, 1, Reveal::None)},
        {"page up when the view could not move", kGrid, {6, 2}, Qt::Key_PageUp, none, 0, Move(1, 2, Reveal::None)},
        {"shift+page down extends", kGrid, {2, 1}, Qt::Key_PageDown, shift, 3,
         Move(5, 1, Reveal::None, Selection::Extend)},
        {"page down on the last row stays", kGrid, {9, 1}, Qt::Key_PageDown, none, 0, At(Action::Stay, 9, 1)},
        {"home keeps the column", kGrid, {7, 3}, Qt::Key_Home, none, 0, Move(1, 3, Reveal::None)},
        {"end keeps the column", kGrid, {2, 3}, Qt::Key_End, none, 0, Move(9, 3, Reveal::None)},
        {"ctrl+home as home", kGrid, {7, 3}, Qt::Key_Home, ctrl, 0, Move(1, 3, Reveal::None)},
        {"shift+end extends", kGrid, {2, 3}, Qt::Key_End, shift, 0, Move(9, 3, Reveal::None, Selection::Extend)},
        {"home on the first row stays", kGrid, {1, 3}, Qt::Key_Home, none, 0, At(Action::Stay, 1, 3)},

        {"ctrl+a", kGrid, {2, 2}, Qt::Key_A, ctrl, 0, At(Action::SelectAll, 2, 2)},
        {"ctrl+c", kGrid, {2, 2}, Qt::Key_C, ctrl, 0, At(Action::Copy, 2, 2)},
        {"ctrl+shift+c copies too", kGrid, {2, 2}, Qt::Key_C, ctrl | shift, 0, At(Action::Copy, 2, 2)},
        {"ctrl+v", kGrid, {2, 2}, Qt::Key_V, ctrl, 0, At(Action::Paste, 2, 2)},
        {"ctrl+x", kGrid, {2, 2}, Qt::Key_X, ctrl, 0, At(Action::Cut, 2, 2)},
        {"a plain letter is typed, not the grid's", kGrid, {2, 2}, Qt::Key_A, none, 0, Nav::Step{}},
        {"ctrl with another letter is not the grid's", kGrid, {2, 2}, Qt::Key_B, ctrl, 0, Nav::Step{}},
        {"delete empties the focus cell", kGrid, {4, 2}, Qt::Key_Delete, none, 0, At(Action::ClearCell, 4, 2)},
        {"a function key is not the grid's", kGrid, {4, 2}, Qt::Key_F5, none, 0, Nav::Step{}},

        {"no focus cell: no move", kGrid, {-1, -1}, Qt::Key_Down, none, 0, Nav::Step{}},
        {"no focus cell: no clipboard command", kGrid, {-1, -1}, Qt::Key_A, ctrl, 0, Nav::Step{}},
        {"a focus past the grid's rows is none", kGrid, {10, 1}, Qt::Key_Up, none, 0, Nav::Step{}},
        {"a focus past the grid's columns is none", kGrid, {1, 5}, Qt::Key_Delete, none, 0, Nav::Step{}},
    };
    // The whole step is compared at once, so a right cell with a wrong selection or reveal fails
    // too. A navigator is built for each row from that row's extents, and nothing is carried from
    // one key to the next.
    for (const Case& c : cases)
        EXPECT_EQ(Nav(c.extents).Navigate(c.focus, c.key, c.modifiers, c.scrolled), c.expected) << c.name;
}

// ScrollBefore gives the scroll that comes first for a key, and Navigate is then told the rows it
// covered. Arrows and Tab get None here, as their step carries a reveal instead.
TEST(GridKeyNavigation, OnlyPageKeysScrollFirstAndOnlyFromACell)
{
    const Nav nav(kGrid);
    // The last two rows repeat scrolling keys from a focus outside the grid, none at all and one
    // row past the end: without a valid cell the view must not move either.
    struct Case { int key; CGridCellPos focus; Nav::Scroll expected; } cases[] = {
        {Qt::Key_PageDown, {2, 1}, Nav::Scroll::PageDown},
        {Qt::Key_PageUp, {2, 1}, Nav::Scroll::PageUp},
        {Qt::Key_Home, {2, 1}, Nav::Scroll::Top},
        {Qt::Key_End, {2, 1}, Nav::Scroll::Bottom},
        {Qt::Key_Down, {2, 1}, Nav::Scroll::None},
        {Qt::Key_Tab, {2, 1}, Nav::Scroll::None},
        {Qt::Key_PageDown, {-1, -1}, Nav::Scroll::None},
        {Qt::Key_End, {10, 1}, Nav::Scroll::None},
    };
    // The row is printed with the key because Page Down and End each appear twice, once from a
    // cell and once without one.
    for (const Case& c : cases)
        EXPECT_EQ(nav.ScrollBefore(c.focus, c.key), c.expected) << c.key << " from " << c.focus.row;
}
