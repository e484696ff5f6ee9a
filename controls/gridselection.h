// The selected cells of a grid, kept so that selecting everything, clearing and
// asking about one cell cost the same at a hundred rows and at millions: a short
// list of cell ranges (their union is selected), a set of single cells selected
// besides them, and a set of cells inside the ranges taken out of the selection.
// The two sets stay small in practice: they hold cells selected or unselected one
// by one (Ctrl+clicks, SetItemState). Owned by CGridCtrl; UI thread only.
#pragma once

#include "controls/gridcellpos.h"
#include "controls/gridcellrange.h"
#include "controls/gridcellset.h"

#include <cstddef>
#include <vector>

class CGridSelection {
public:
    bool Contains(int row, int col) const;
    bool Empty() const;
    // The number of selected cells (overlapping ranges counted once).
    size_t Count() const;
    // The smallest range holding every selected cell; (-1,-1,-1,-1) when none is.
    CGridCellRange Bounds() const;

    // One cell in or out; false when it already was.
    bool Insert(int row, int col);
    bool Erase(int row, int col);
    // Adds every cell of range (both corners included; an inverted range adds nothing).
    void AddRange(const CGridCellRange& range);
    void Clear();
    // Drops every cell at or beyond rows or cols (the grid shrinks).
    void ClipTo(int rows, int cols);
    // Keeps only the cells of row 0 and column 0.
    void KeepFirstRowAndColumn();

    // Calls f(row, col) once for each selected cell: range by range, rows in
    // order within a range, then the single cells in no particular order.
    template <typename F>
    void ForEach(F&& f) const
    {
        for (size_t i = 0; i < m_ranges.size(); ++i) {
            const CGridCellRange& g = m_ranges[i];
            for (int r = g.min_row; r <= g.max_row; ++r)
                for (int c = g.min_col; c <= g.max_col; ++c)
                    if (!InRangesBefore(i, r, c) && !m_removed.Contains(r, c))
                        f(r, c);
        }
        m_added.ForEach([&f](const CGridCellPos& p) { f(p.row, p.col); });
    }

private:
    bool InRanges(int row, int col) const;
    bool InRangesBefore(size_t end, int row, int col) const;
    size_t RangeUnionArea() const;
    // The exceptions whose cell no range covers any more are dropped.
    void DropStaleRemoved();

    std::vector<CGridCellRange> m_ranges;
    CGridCellSet m_added;    // selected cells outside every range
    CGridCellSet m_removed;  // unselected cells inside some range
};
