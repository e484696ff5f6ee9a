// One worksheet of a workbook held in memory until the workbook is saved
// (CXlsxWorkbook): texts and numbers by cell, bold and alignment, column widths,
// the page header, and the lines between cells.
//
// Rows and columns are 0-based. A line lies on the edge between two cells, so
// the cells on either side of it always show the same line: HorizontalLine(r, c)
// is the edge above row r in column c, VerticalLine(r, c) the edge left of column
// c in row r. A line drawn later replaces the one it lies on.
//
// Texts are internal text (Shift-JIS); they are stored as values, never as
// formulas. One thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace platform {

enum class CellAlign : uint8_t { General, Left, Centre };
// Continuous thin, continuous medium, dotted thin.
enum class LineStyle : uint8_t { None, Thin, Medium, Dotted };
// The edges of a range that a line can be drawn along.
enum class RangeEdge : uint8_t { Left, Top, Bottom, Right, InsideVertical, InsideHorizontal };

class CWorkbookSheet {
public:
    struct Cell {
        enum class Kind : uint8_t { Empty, Text, Number };
        Kind kind = Kind::Empty;
        std::string text;
        double number = 0;
        bool bold = false;
        CellAlign align = CellAlign::General;
    };
    using Position = std::pair<int, int>; // (row, column)

    explicit CWorkbookSheet(std::string name = "") : m_name(std::move(name)) {}

    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& Name() const { return m_name; }
    // The page header, in the spreadsheet's header codes.
    void SetHeader(std::string header) { m_header = std::move(header); }
    const std::string& Header() const { return m_header; }
    void SetRowHeight(double points) { m_row_height = points; }
    double RowHeight() const { return m_row_height; }
    void SetFontSize(double points) { m_font_size = points; }
    double FontSize() const { return m_font_size; }

    // Columns first to last (inclusive) get `width` characters.
    void SetColumnWidth(int first, int last, double width);
    const std::map<int, double>& ColumnWidths() const { return m_widths; }

    void SetText(int row, int col, std::string text);
    void SetNumber(int row, int col, double number);
    void SetAlign(int row, int col, CellAlign align);
    void SetBold(int row, int col, bool bold = true);
    void SetBold(int row1, int col1, int row2, int col2);
    // The cell, or null when nothing was ever set in it.
    const Cell* CellAt(int row, int col) const;
    const std::map<Position, Cell>& Cells() const { return m_cells; }

    // The outline of the range r1..r2 x c1..c2 (inclusive).
    void DrawOutline(int row1, int col1, int row2, int col2, LineStyle style);
    // One edge of that range (the inside edges: every edge between two of its cells).
    void DrawEdge(int row1, int col1, int row2, int col2, RangeEdge edge, LineStyle style);
    LineStyle HorizontalLine(int row, int col) const;
    LineStyle VerticalLine(int row, int col) const;
    const std::map<Position, LineStyle>& HorizontalLines() const { return m_hlines; }
    const std::map<Position, LineStyle>& VerticalLines() const { return m_vlines; }

    // The last row holding a cell or touched by a line (-1 for an empty sheet).
    int LastRow() const;

private:
    Cell& At(int row, int col) { return m_cells[{row, col}]; }
    void Line(std::map<Position, LineStyle>& lines, int row, int col, LineStyle style);

    std::string m_name;
    std::string m_header;
    double m_row_height = 15;
    double m_font_size = 11;
    std::map<int, double> m_widths;
    std::map<Position, Cell> m_cells;
    std::map<Position, LineStyle> m_hlines;
    std::map<Position, LineStyle> m_vlines;
};

} // namespace platform
