/*
 * Turns a key into a step by narrowing cases in Navigate: a focus outside the grid yields Ignore,
 * then the Ctrl commands are tried, then Tab, then the keys that move or clear. Arrow and page
 * moves start from a copy of the focus and stop at the fixed rows and columns on one side and the
 * last ones on the other. Nothing is stored between calls, so the caller itself carries the
 * scrolled row count from ScrollBefore to Navigate.
 */
#include "controls/gridkeynavigation.h"

#include <algorithm>

bool CGridKeyNavigation::Contains(CGridCellPos cell) const
{
    // Fixed cells count as inside. An empty grid contains no cell, so past this check the last row
    // and column are at least 0.
    return cell.row >= 0 && cell.col >= 0 && cell.row < m_extents.rows && cell.col < m_extents.cols;
}

// Modifiers are not seen here, so a key held with Ctrl or Shift asks for the same scroll as the
// key alone.
CGridKeyNavigation::Scroll CGridKeyNavigation::ScrollBefore(CGridCellPos focus, int key) const
{
    if (!Contains(focus))
        return Scroll::None;
    switch (key) {
    case Qt::Key_PageDown: return Scroll::PageDown;
    case Qt::Key_PageUp: return Scroll::PageUp;
    case Qt::Key_Home: return Scroll::Top;
    case Qt::Key_End: return Scroll::Bottom;
    default: return Scroll::None;
    }
}

// Tab goes right and on to the next row's first cell, Shift+Tab back; at the
// grid's last (first) cell the key is not the grid's. Tab never extends.
CGridKeyNavigation::Step CGridKeyNavigation::Tab(CGridCellPos focus, bool forward) const
{
    const int last_row = m_extents.rows - 1;
    const int last_col = m_extents.cols - 1;
    Step step{Action::Move, focus, Selection::Restart, forward ? Reveal::Right : Reveal::Left};
    if (forward) {
        if (focus.col < last_col) {
            ++step.cell.col;
        } else if (focus.row < last_row) {
            // With 5 columns of which 1 is fixed, Tab from row 2, column 4 lands on row 3, column
            // 1.
            step.cell = CGridCellPos(focus.row + 1, m_extents.fixed_cols);
            step.reveal = Reveal::NextRowStart;
        } else {
            return Step{};
        }
    } else {
        if (focus.col > m_extents.fixed_cols) {
            --step.cell.col;
        } else if (focus.row > m_extents.fixed_rows) {
            step.cell = CGridCellPos(focus.row - 1, last_col);
            step.reveal = Reveal::PreviousRowEnd;
        } else {
            return Step{};
        }
    }
    return step;
}

CGridKeyNavigation::Step CGridKeyNavigation::Navigate(CGridCellPos focus, int key, Qt::KeyboardModifiers modifiers,
                                                      int scrolled_rows) const
{
    if (!Contains(focus))
        return Step{};
    if (modifiers & Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_A: return Step{Action::SelectAll, focus};
        case Qt::Key_C: return Step{Action::Copy, focus};
        case Qt::Key_V: return Step{Action::Paste, focus};
        case Qt::Key_X: return Step{Action::Cut, focus};
        default: break;  // Ctrl with any other key moves as the key alone does
        }
    }
    const bool shift = modifiers & Qt::ShiftModifier;
    // Backtab goes backward whether or not Shift is reported, and Tab does so with Shift.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return Tab(focus, key == Qt::Key_Tab && !shift);

    const int last_row = m_extents.rows - 1;
    const int last_col = m_extents.cols - 1;
    CGridCellPos n = focus;
    Reveal reveal = Reveal::None;
    switch (key) {
    case Qt::Key_Down:
        if (n.row < last_row)
            ++n.row;
        reveal = Reveal::Down;
        break;
    case Qt::Key_Up:
        if (n.row > m_extents.fixed_rows)
            --n.row;
        reveal = Reveal::Up;
        break;
    case Qt::Key_Right:
        if (n.col < last_col)
            ++n.col;
        reveal = Reveal::Right;
        break;
    case Qt::Key_Left:
        if (n.col > m_extents.fixed_cols)
            --n.col;
        reveal = Reveal::Left;
        break;
    // A page key moves the focus as far as the view went; when the view could
    // not move, to the grid's first (last) row.
    case Qt::Key_PageDown:
        // With 100 rows, the focus on row 90 and 20 rows scrolled, min(110, 99) gives row 99.
        n.row = scrolled_rows > 0 ? std::min(n.row + scrolled_rows, last_row) : last_row;
        break;
    case Qt::Key_PageUp:
        n.row = scrolled_rows > 0 ? std::max(n.row - scrolled_rows, m_extents.fixed_rows) : m_extents.fixed_rows;
        break;
    case Qt::Key_Home:
        n.row = m_extents.fixed_rows;
        break;
    case Qt::Key_End:
        n.row = last_row;
        break;
    case Qt::Key_Delete:
        return Step{Action::ClearCell, focus};
    default:
        return Step{};
    }
    // A move stopped at the border ends where it began; the reveal set above is then dropped, as
    // there is no new cell to show.
    if (n == focus)
        return Step{Action::Stay, focus};
    return Step{Action::Move, n, shift ? Selection::Extend : Selection::Restart, reveal};
}
