/*
 * Keeps a cell selection as ranges plus two sets of exceptions, and answers questions about it
 * from those three alone. A cell is selected when it is in m_added, or when a range covers it and
 * m_removed does not hold it. The counting relies on m_added lying outside the ranges and
 * m_removed inside their union, so each change to the ranges also purges the two sets. Ranges may
 * overlap each other, which is why areas are taken over their union.
 */
#include "controls/gridselection.h"

#include <algorithm>
#include <climits>

namespace {

bool Inside(const CGridCellRange& outer, const CGridCellRange& inner)
{
    return inner.min_row >= outer.min_row && inner.max_row <= outer.max_row && inner.min_col >= outer.min_col &&
           inner.max_col <= outer.max_col;
}

// The cells of set for which drop(row, col) holds leave it.
template <typename Pred>
void EraseIf(CGridCellSet& set, Pred drop)
{
    // Collected first and erased afterwards, so that the set does not change while ForEach is
    // walking it.
    std::vector<CGridCellPos> gone;
    set.ForEach([&](const CGridCellPos& p) {
        if (drop(p.row, p.col))
            gone.push_back(p);
    });
    for (const CGridCellPos& p : gone)
        set.Erase(p.row, p.col);
}

} // namespace

bool CGridSelection::InRanges(int row, int col) const
{
    return InRangesBefore(m_ranges.size(), row, col);
}

// Looks only at the first end ranges. ForEach passes the index of the range it is in, and so skips
// cells that an earlier range already reported.
bool CGridSelection::InRangesBefore(size_t end, int row, int col) const
{
    for (size_t i = 0; i < end; ++i)
        if (m_ranges[i].Contains(row, col))
            return true;
    return false;
}

bool CGridSelection::Contains(int row, int col) const
{
    if (m_added.Contains(row, col))
        return true;
    return InRanges(row, col) && !m_removed.Contains(row, col);
}

// With no ranges the edge lists are empty and the result is 0. Example: rows and columns 0-2 plus
// rows and columns 1-3 give the edges 0, 1, 3, 4 both ways, and the covered pieces add up to 14,
// that is 9 + 9 less the 4 shared cells.
size_t CGridSelection::RangeUnionArea() const
{
    if (m_ranges.size() == 1) {
        const CGridCellRange& g = m_ranges[0];
        return size_t(g.max_row - g.min_row + 1) * size_t(g.max_col - g.min_col + 1);
    }
    // Cut the plane at every range edge; each piece is either wholly covered or not.
    std::vector<int> rows, cols;
    for (const CGridCellRange& g : m_ranges) {
        rows.push_back(g.min_row);
        // One past the last row, so that the difference of two neighbouring edges is a number of
        // rows.
        rows.push_back(g.max_row + 1);
        cols.push_back(g.min_col);
        cols.push_back(g.max_col + 1);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    size_t area = 0;
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        for (size_t j = 0; j + 1 < cols.size(); ++j)
            if (InRanges(rows[i], cols[j]))
                area += size_t(rows[i + 1] - rows[i]) * size_t(cols[j + 1] - cols[j]);
    return area;
}

bool CGridSelection::Empty() const
{
    // m_removed holds only cells of the union, so equal sizes mean that every covered cell was
    // taken out.
    return m_added.Empty() && (m_ranges.empty() || RangeUnionArea() == m_removed.Size());
}

size_t CGridSelection::Count() const
{
    return RangeUnionArea() - m_removed.Size() + m_added.Size();
}

CGridCellRange CGridSelection::Bounds() const
{
    if (Empty())
        return CGridCellRange();
    // Inverted on purpose: the first range or cell taken replaces all four edges.
    CGridCellRange b(INT_MAX, INT_MAX, -1, -1);
    auto take = [&b](int r1, int c1, int r2, int c2) {
        b.min_row = std::min(b.min_row, r1);
        b.min_col = std::min(b.min_col, c1);
        b.max_row = std::max(b.max_row, r2);
        b.max_col = std::max(b.max_col, c2);
    };
    for (const CGridCellRange& g : m_ranges)
        take(g.min_row, g.min_col, g.max_row, g.max_col);
    m_added.ForEach([&take](const CGridCellPos& p) { take(p.row, p.col, p.row, p.col); });
    if (m_removed.Empty())
        return b;
    // Cells taken out may empty an edge: move each edge in past rows or columns
    // with nothing selected.
    auto row_has = [&](int r) {
        for (int c = b.min_col; c <= b.max_col; ++c)
            if (Contains(r, c))
                return true;
        return false;
    };
    auto col_has = [&](int c) {
        for (int r = b.min_row; r <= b.max_row; ++r)
            if (Contains(r, c))
                return true;
        return false;
    };
    // Rows are trimmed first, over the full width. Once a row with a selected cell is found, the
    // three later loops are sure to stop at that cell or before it.
    while (b.min_row <= b.max_row && !row_has(b.min_row))
        ++b.min_row;
    if (b.min_row > b.max_row)
        return CGridCellRange();
    while (!row_has(b.max_row))
        --b.max_row;
    while (!col_has(b.min_col))
        ++b.min_col;
    while (!col_has(b.max_col))
        --b.max_col;
    return b;
}

bool CGridSelection::Insert(int row, int col)
{
    if (m_added.Contains(row, col))
        return false;
    // A covered cell is selected by cancelling its exception. Putting it into m_added as well
    // would make Count count it twice.
    if (InRanges(row, col))
        return m_removed.Erase(row, col);
    return m_added.Insert(row, col);
}

bool CGridSelection::Erase(int row, int col)
{
    if (m_added.Erase(row, col))
        return true;
    // A covered cell stays in its range and is only noted as an exception; a cell outside the
    // ranges has nothing to take out.
    return InRanges(row, col) && m_removed.Insert(row, col);
}

void CGridSelection::AddRange(const CGridCellRange& range)
{
    if (range.min_row < 0 || range.min_col < 0 || range.min_row > range.max_row || range.min_col > range.max_col)
        return;
    // A single cell goes through Insert, so that m_ranges does not grow by one for each cell.
    if (range.min_row == range.max_row && range.min_col == range.max_col) {
        Insert(range.min_row, range.min_col);
        return;
    }
    auto inside = [&range](int r, int c) { return range.Contains(r, c); };
    EraseIf(m_added, inside);
    // Exceptions inside the new range are forgotten, since the whole range is now selected, even
    // where an older range had cells taken out.
    EraseIf(m_removed, inside);
    std::erase_if(m_ranges, [&range](const CGridCellRange& g) { return Inside(range, g); });
    m_ranges.push_back(range);
}

void CGridSelection::Clear()
{
    m_ranges.clear();
    m_added.Clear();
    m_removed.Clear();
}

// Needed after ranges shrink or go: an exception left outside them would still be subtracted in
// Count and compared in Empty.
void CGridSelection::DropStaleRemoved()
{
    EraseIf(m_removed, [this](int r, int c) { return !InRanges(r, c); });
}

void CGridSelection::ClipTo(int rows, int cols)
{
    for (CGridCellRange& g : m_ranges) {
        g.max_row = std::min(g.max_row, rows - 1);
        g.max_col = std::min(g.max_col, cols - 1);
    }
    // A range that began beyond the new limits is now inverted and goes.
    std::erase_if(m_ranges, [](const CGridCellRange& g) { return g.min_row > g.max_row || g.min_col > g.max_col; });
    EraseIf(m_added, [rows, cols](int r, int c) { return r >= rows || c >= cols; });
    DropStaleRemoved();
}

void CGridSelection::KeepFirstRowAndColumn()
{
    std::vector<CGridCellRange> kept;
    for (const CGridCellRange& g : m_ranges) {
        if (g.min_row == 0)
            kept.emplace_back(0, g.min_col, 0, g.max_col);
        // Starts at row 1 because the piece above already holds the corner. Rows 0-5 by columns
        // 0-3 become row 0, columns 0-3, and column 0, rows 1-5.
        if (g.min_col == 0 && g.max_row >= 1)
            kept.emplace_back(std::max(g.min_row, 1), 0, g.max_row, 0);
    }
    m_ranges.swap(kept);
    EraseIf(m_added, [](int r, int c) { return r >= 1 && c >= 1; });
    DropStaleRemoved();
}
