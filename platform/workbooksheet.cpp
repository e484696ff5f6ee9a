/*
 * Keeps a sheet sparsely, in ordered maps keyed by row and then column, so only positions that
 * were set take an entry. The cell setters go through At, which makes the cell on first use, while
 * the lookups use find and leave the maps as they are. Outlines and edges are broken down into
 * single keys of the horizontal or vertical line map, all stored through Line. LastRow relies on
 * the key order of the same maps.
 */
#include "platform/workbooksheet.h"

#include <algorithm>

namespace platform {

void CWorkbookSheet::SetColumnWidth(int first, int last, double width)
{
    for (int c = first; c <= last; ++c)
        m_widths[c] = width;
}

void CWorkbookSheet::SetText(int row, int col, std::string text)
{
    // Bold and alignment set earlier survive, because only the kind and the content change.
    Cell& cell = At(row, col);
    cell.kind = Cell::Kind::Text;
    cell.text = std::move(text);
}

void CWorkbookSheet::SetNumber(int row, int col, double number)
{
    Cell& cell = At(row, col);
    cell.kind = Cell::Kind::Number;
    cell.text.clear();
    cell.number = number;
}

void CWorkbookSheet::SetAlign(int row, int col, CellAlign align) { At(row, col).align = align; }

void CWorkbookSheet::SetBold(int row, int col, bool bold) { At(row, col).bold = bold; }

void CWorkbookSheet::SetBold(int row1, int col1, int row2, int col2)
{
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c)
            SetBold(r, c);
}

const CWorkbookSheet::Cell* CWorkbookSheet::CellAt(int row, int col) const
{
    // operator[] would add an empty cell here, and LastRow would then count it.
    auto it = m_cells.find({row, col});
    return it == m_cells.end() ? nullptr : &it->second;
}

void CWorkbookSheet::Line(std::map<Position, LineStyle>& lines, int row, int col, LineStyle style)
{
    // Erasing instead of storing None keeps a removed line from counting in LastRow.
    if (style == LineStyle::None)
        lines.erase({row, col});
    else
        lines[{row, col}] = style;
}

void CWorkbookSheet::DrawOutline(int row1, int col1, int row2, int col2, LineStyle style)
{
    for (RangeEdge edge : {RangeEdge::Left, RangeEdge::Top, RangeEdge::Bottom, RangeEdge::Right})
        DrawEdge(row1, col1, row2, col2, edge, style);
}

void CWorkbookSheet::DrawEdge(int row1, int col1, int row2, int col2, RangeEdge edge, LineStyle style)
{
    switch (edge) {
    case RangeEdge::Left:
    case RangeEdge::Right: {
        // The right edge is stored as the left edge of the next column: for columns 2 to 4, Left
        // uses key 2 and Right uses key 5.
        const int col = edge == RangeEdge::Left ? col1 : col2 + 1;
        for (int r = row1; r <= row2; ++r)
            Line(m_vlines, r, col, style);
        break;
    }
    case RangeEdge::Top:
    case RangeEdge::Bottom: {
        const int row = edge == RangeEdge::Top ? row1 : row2 + 1;
        for (int c = col1; c <= col2; ++c)
            Line(m_hlines, row, c, style);
        break;
    }
    // Starting at col1 + 1 leaves out the outer edge: columns 2 to 4 give keys 3 and 4, a single
    // column gives none.
    case RangeEdge::InsideVertical:
        for (int r = row1; r <= row2; ++r)
            for (int c = col1 + 1; c <= col2; ++c)
                Line(m_vlines, r, c, style);
        break;
    case RangeEdge::InsideHorizontal:
        for (int r = row1 + 1; r <= row2; ++r)
            for (int c = col1; c <= col2; ++c)
                Line(m_hlines, r, c, style);
        break;
    }
}

LineStyle CWorkbookSheet::HorizontalLine(int row, int col) const
{
    auto it = m_hlines.find({row, col});
    return it == m_hlines.end() ? LineStyle::None : it->second;
}

LineStyle CWorkbookSheet::VerticalLine(int row, int col) const
{
    auto it = m_vlines.find({row, col});
    return it == m_vlines.end() ? LineStyle::None : it->second;
}

int CWorkbookSheet::LastRow() const
{
    int last = -1;
    // Keys sort by row first, so the last entry of a map holds its highest row.
    if (!m_cells.empty())
        last = m_cells.rbegin()->first.first;
    if (!m_hlines.empty())
        last = std::max(last, m_hlines.rbegin()->first.first - 1); // the edge below the row before
    if (!m_vlines.empty())
        last = std::max(last, m_vlines.rbegin()->first.first);
    return last;
}

} // namespace platform
