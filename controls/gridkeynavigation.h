// Where a key takes a grid's focus and what it does to the selection, worked out
// from the focus cell, the key and the grid's extents alone. CGridCtrl carries the
// answer out (scrolls, runs the clipboard command, moves the focus, selects);
// keeping the rules here lets every key be checked without a widget.
//
// A page key scrolls the view before it moves the focus, and the focus goes as
// far as the view went: the grid asks ScrollBefore, scrolls, and hands the rows
// the view's top moved to Navigate.
//
// A plain value; any thread.
#pragma once

#include "controls/gridcellpos.h"

#include <Qt>

class CGridKeyNavigation {
public:
    struct Extents {
        int rows = 0;
        int cols = 0;
        int fixed_rows = 0;
        int fixed_cols = 0;
    };

    // The scroll of the view a key makes before the focus moves.
    enum class Scroll { None, PageDown, PageUp, Top, Bottom };

    enum class Action {
        Ignore,     // not the grid's key (Tab at the grid's end goes on to the focus chain)
        Stay,       // the grid's key, but the focus cannot go further
        Move,       // the focus goes to Step::cell
        SelectAll,  // Ctrl+A, C, V, X: the clipboard commands
        Copy,
        Paste,
        Cut,
        ClearCell,  // Delete: the focus cell is emptied when it is editable
    };

    // How the selection follows a move.
    enum class Selection {
        Restart,  // the new cell alone, and it becomes the anchor
        Extend,   // from the anchor to the new cell (Shift+arrow and page keys)
    };

    // The extra scroll when the new cell lies off screen, so that it does not sit
    // at the very edge: one line in the key's direction, or for a Tab that went to
    // the next (previous) row, one line down (up) and the row's start (end).
    enum class Reveal { None, Left, Right, Up, Down, NextRowStart, PreviousRowEnd };

    struct Step {
        Action action = Action::Ignore;
        CGridCellPos cell;
        Selection selection = Selection::Restart;
        Reveal reveal = Reveal::None;

        bool operator==(const Step& other) const = default;
    };

    explicit CGridKeyNavigation(const Extents& extents) : m_extents(extents) {}

    // The scroll key makes first; None when the focus is not a cell of the grid.
    Scroll ScrollBefore(CGridCellPos focus, int key) const;
    // What key does from focus. scrolled_rows: how many rows the view's top moved
    // by the scroll ScrollBefore asked for (0 when the view was at its end already).
    Step Navigate(CGridCellPos focus, int key, Qt::KeyboardModifiers modifiers, int scrolled_rows = 0) const;

private:
    bool Contains(CGridCellPos cell) const;
    Step Tab(CGridCellPos focus, bool forward) const;

    Extents m_extents;
};
