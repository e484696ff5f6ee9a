// Tests of the grid control: the cell model, selection and focus states, sizing,
// geometry and painting. Sizes come from a measurer of fixed widths, so no result
// depends on the fonts installed.
#include "controls/gridctrl.h"
#include "controls/gridcellset.h"
#include "controls/gridrow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// 7 pixels a byte (8 in a bold font), lines 12 high plus 2 of leading.
class FixedMeasurer : public CGridTextMeasurer {
public:
    // The width counts bytes, so a double-byte character is 14 pixels wide. The height ignores the
    // font.
    QSize TextExtent(const QFont& font, std::string_view text) const override
    {
        return QSize(static_cast<int>(text.size()) * (font.bold() ? 8 : 7), 12);
    }
    int AverageCharWidth(const QFont&) const override { return 7; }
    // It differs from the text height of 12, so a default row (14 + 14 = 28) can be told from a
    // row fitted to its text (12 + 14 = 26).
    int LineHeight(const QFont&) const override { return 14; }
};

// A grid with the fixed measurer that records its notifications and opens its
// protected cell hooks.
class TestGrid : public CGridCtrl {
public:
    TestGrid()
    {
        // The measurer is set before there are any rows or columns, so every size in a test comes
        // from the fixed widths.
        SetTextMeasurer(std::make_unique<FixedMeasurer>());
        // Each notification is copied, so a test can check number, order and content after the
        // call that sent it.
        SetNotifyHandler([this](const GRIDNOTIFY& n) {
            notes.push_back(n);
            return std::intptr_t(0);
        });
    }
    using CGridCtrl::ClearCellEntry;
    std::vector<GRIDNOTIFY> notes;
};

// Shown without frame or scroll bars, so the client area is exactly w x h.
void Show(CGridCtrl& grid, int w = 400, int h = 300)
{
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.resize(w, h);
    grid.show();
    // The viewport gets its size from the pending layout events, so they must run before it is
    // checked.
    QApplication::processEvents();
    ASSERT_EQ(grid.viewport()->size(), QSize(w, h));
    // The scroll range depends on the client size, so it is set up anew for the size just reached.
    grid.ResetScrollBars();
}

// No fixed rows or columns are made here; tests that need them add them afterwards.
void Fill(CGridCtrl& grid, int rows, int cols)
{
    grid.SetRowCount(rows);
    grid.SetColumnCount(cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid.SetCellText(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
}

std::vector<std::string> Column(const CGridCtrl& grid, int col)
{
    std::vector<std::string> texts;
    for (int r = 0; r < grid.GetRowCount(); ++r)
        texts.push_back(grid.GetCellText(r, col));
    return texts;
}

// Every selected cell is in the map and nothing else; only the focus cell is focused.
void ExpectStateInvariants(const CGridCtrl& grid, const std::string& step)
{
    // The selected cells are counted from the states of the cells themselves, independently of the
    // grid's own count.
    size_t selected = 0;
    const CGridCellPos focus = grid.GetFocusCell();
    for (int r = 0; r < grid.GetRowCount(); ++r) {
        for (int c = 0; c < grid.GetColumnCount(); ++c) {
            const unsigned state = grid.GetItemState(r, c);
            if (state & GRIDSTATE_SELECTED)
                ++selected;
            const bool is_focus = focus == CGridCellPos(r, c);
            EXPECT_EQ((state & GRIDSTATE_FOCUSED) != 0, is_focus) << step << " at " << r << "," << c;
        }
    }
    // This also catches entries left behind for cells that no longer exist, which the walk over
    // the grid cannot meet.
    EXPECT_EQ(grid.GetSelectedCount(), selected) << step;
}

} // namespace

TEST(GridModel, OutOfRangeGettersAreEmptyAndSettersFail)
{
    // A grid without any cell must answer for (0,0) as for a cell outside.
    TestGrid empty;
    EXPECT_EQ(empty.GetRowCount(), 0);
    EXPECT_EQ(empty.GetColumnCount(), 0);
    EXPECT_EQ(empty.GetCellText(0, 0), "");
    EXPECT_FALSE(empty.SetCellText(0, 0, "x"));

    TestGrid grid;
    Fill(grid, 5, 3);
    // The list has negative indexes, the first row and column past the end, and values far beyond
    // the grid.
    const CGridCellPos outside[] = {{-1, 0}, {0, -1}, {5, 0}, {0, 3}, {-1, -1}, {1000000, 1000000}};
    for (const CGridCellPos& p : outside) {
        SCOPED_TRACE(std::to_string(p.row) + "," + std::to_string(p.col));
        EXPECT_EQ(grid.GetCellText(p.row, p.col), "");
        EXPECT_EQ(grid.GetCellData(p.row, p.col), 0);
        EXPECT_EQ(grid.GetItemState(p.row, p.col), 0u);
        EXPECT_EQ(grid.GetItemFormat(p.row, p.col), 0u);
        EXPECT_EQ(grid.GetItemImage(p.row, p.col), -1);
        // The font getter still returns a font for a cell outside, the grid's own, so its result
        // can be dereferenced here.
        EXPECT_EQ(*grid.GetItemFont(p.row, p.col), grid.font());
        EXPECT_FALSE(grid.IsCellSelected(p.row, p.col));
        EXPECT_FALSE(grid.IsCellEditable(p.row, p.col));
        EXPECT_FALSE(grid.SetCellText(p.row, p.col, "x"));
        EXPECT_FALSE(grid.SetCellData(p.row, p.col, 7));
        EXPECT_FALSE(grid.SetItemState(p.row, p.col, GRIDSTATE_SELECTED));
        QFont f;
        EXPECT_FALSE(grid.SetItemFont(p.row, p.col, &f));
        GRIDITEMINFO info;
        info.row = p.row;
        info.col = p.col;
        info.mask = GRIDMASK_TEXT;
        EXPECT_FALSE(grid.GetCellInfo(&info));
        if (p.IsSet() || p.row >= 0 || p.col >= 0)
            grid.SetModified(true, p.row, p.col);  // (-1,-1) would mean the whole grid
    }
    // The flag for the whole grid must stay down too, not only those of cells.
    EXPECT_FALSE(grid.GetModified());
    EXPECT_EQ(grid.GetSelectedCount(), 0u);
    // A size can be 0 for a hidden row, so -1 is the answer for one that does not exist.
    EXPECT_EQ(grid.GetRowHeight(5), -1);
    EXPECT_EQ(grid.GetColumnWidth(-1), -1);
    EXPECT_FALSE(grid.SetRowHeight(5, 10));
    EXPECT_FALSE(grid.SetColumnWidth(3, 10));
    EXPECT_FALSE(grid.SetColumnWidth(0, -1));
    EXPECT_FALSE(grid.SetRowCount(-1));
    EXPECT_FALSE(grid.SetFixedColumnCount(-2));
    EXPECT_FALSE(grid.DeleteRow(5));
    EXPECT_FALSE(grid.AutoSizeColumn(3));
    EXPECT_FALSE(grid.AutoSizeRow(-1));
    EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"r0c0", "r1c0", "r2c0", "r3c0", "r4c0"}));
}

TEST(GridModel, NewCellsHaveDefaultSizesAndValues)
{
    TestGrid grid;
    grid.SetRowCount(5);
    grid.SetColumnCount(3);
    // Fixed measurer: blank 7 wide, line 14 high.
    EXPECT_EQ(grid.GetMargin(), 7);
    EXPECT_EQ(grid.GetDefaultRowHeight(), 14 + 2 * 7);
    // 2 x (7 + 42) = 98 pixels, the width used in the total below.
    EXPECT_EQ(grid.GetDefaultColumnWidth(), 2 * (7 + 6 * 7));
    int cells = 0;
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(grid.GetRowHeight(r), grid.GetDefaultRowHeight());
        for (int c = 0; c < 3; ++c, ++cells) {
            EXPECT_TRUE(grid.IsValid(r, c));
            EXPECT_EQ(grid.GetItemImage(r, c), -1);
            EXPECT_EQ(grid.GetItemState(r, c), 0u);
        }
    }
    EXPECT_EQ(cells, 15);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(grid.GetColumnWidth(c), grid.GetDefaultColumnWidth());
    // The virtual size is the sum of all rows or columns: 5 x 28 = 140 high and 3 x 98 = 294 wide.
    EXPECT_EQ(grid.GetVirtualHeight(), 5 * 28);
    EXPECT_EQ(grid.GetVirtualWidth(), 3 * 98);
}

TEST(GridModel, StructureChangesTable)
{
    struct Case {
        const char* name;
        // The change runs on a fresh grid and may check its own return value before the common
        // checks follow.
        std::function<void(TestGrid&)> change;
        int rows, cols, fixed_rows, fixed_cols;
        std::vector<std::string> column0;
    };
    // Every case starts from 3 rows x 2 columns, texts rNcM, 1 fixed row.
    const std::vector<std::string> start = {"r0c0", "r1c0", "r2c0"};
    const std::vector<Case> cases = {
        {"fixed rows grow the grid", [](TestGrid& g) { g.SetFixedRowCount(4); }, 4, 2, 4, 0, {"r0c0", "r1c0", "r2c0", ""}},
        {"fixed columns grow the grid", [](TestGrid& g) { g.SetFixedColumnCount(3); }, 3, 3, 1, 3, start},
        {"shrinking clips the fixed count", [](TestGrid& g) { g.SetFixedRowCount(2); g.SetRowCount(1); }, 1, 2, 1, 0, {"r0c0"}},
        {"shrinking to nothing", [](TestGrid& g) { g.SetRowCount(0); }, 0, 2, 0, 0, {}},
        {"insert at the row count fails", [](TestGrid& g) { EXPECT_EQ(g.InsertRow("x", 3), -1); }, 3, 2, 1, 0, start},
        {"insert -1 appends", [](TestGrid& g) { EXPECT_EQ(g.InsertRow("head", -1), 3); }, 4, 2, 1, 0, {"r0c0", "r1c0", "r2c0", "head"}},
        {"insert before row 1 moves rows down", [](TestGrid& g) { EXPECT_EQ(g.InsertRow("mid", 1), 1); }, 4, 2, 1, 0, {"r0c0", "mid", "r1c0", "r2c0"}},
        {"delete a row moves rows up", [](TestGrid& g) { EXPECT_TRUE(g.DeleteRow(1)); }, 2, 2, 1, 0, {"r0c0", "r2c0"}},
        {"delete a fixed row lowers the fixed count", [](TestGrid& g) { EXPECT_TRUE(g.DeleteRow(0)); }, 2, 2, 0, 0, {"r1c0", "r2c0"}},
        {"fewer columns keep the rest", [](TestGrid& g) { g.SetColumnCount(1); }, 3, 1, 1, 0, start},
        {"more columns add empty cells", [](TestGrid& g) { g.SetColumnCount(4); EXPECT_EQ(g.GetCellText(2, 3), ""); EXPECT_EQ(g.GetCellText(2, 1), "r2c1"); }, 3, 4, 1, 0, start},
        {"delete all", [](TestGrid& g) { EXPECT_TRUE(g.DeleteAllItems()); }, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGrid grid;
        Fill(grid, 3, 2);
        grid.SetFixedRowCount(1);
        // Every row carries its old number as data, so a row that moved without its data is
        // noticed.
        for (int r = 0; r < 3; ++r)
            grid.SetCellData(r, 0, 100 + r);
        c.change(grid);
        EXPECT_EQ(grid.GetRowCount(), c.rows);
        EXPECT_EQ(grid.GetColumnCount(), c.cols);
        EXPECT_EQ(grid.GetFixedRowCount(), c.fixed_rows);
        EXPECT_EQ(grid.GetFixedColumnCount(), c.fixed_cols);
        EXPECT_EQ(Column(grid, 0), c.column0);
        // The data moves with its row.
        for (int r = 0; r < grid.GetRowCount(); ++r) {
            const std::string t = grid.GetCellText(r, 0);
            // Only texts of the form "rNcM" belong to the starting rows: "r2c0" must still have
            // 102 as data. Inserted and empty cells are passed over.
            if (t.size() == 4 && t[0] == 'r') {
                EXPECT_EQ(grid.GetCellData(r, 0), 100 + (t[1] - '0')) << t;
            }
        }
        // The total is added up from the row heights, since every change of structure must bring
        // it up to date.
        EXPECT_EQ(grid.GetVirtualHeight(), [&] {
            int sum = 0;
            for (int r = 0; r < grid.GetRowCount(); ++r)
                sum += grid.GetRowHeight(r);
            return sum;
        }());
    }
}

TEST(GridModel, InsertedRowHeightIsTheBoldHeadingHeight)
{
    TestGrid grid;
    // Without a position the row goes to the end, which is row 0 in an empty grid.
    EXPECT_EQ(grid.InsertRow("heading"), 0);
    EXPECT_EQ(grid.GetColumnCount(), 1);  // a grid without columns gets one
    EXPECT_EQ(grid.GetCellText(0, 0), "heading");
    // The inserted row is fitted to its text, 12 + 14 = 26, instead of getting the default height
    // of 28.
    EXPECT_EQ(grid.GetRowHeight(0), 12 + 2 * 7);
    // The heading has 7 letters at 8 pixels in bold, plus a margin on either side: 56 + 14 = 70.
    EXPECT_EQ(grid.GetTextExtent("heading", true), QSize(7 * 8 + 14, 12 + 14));
}

TEST(GridModel, NewCellTakesTheFormatOfTheCellAbove)
{
    // Row 4's cells are right-aligned; every row made below it inherits that.
    class FormatGrid : public TestGrid {
    protected:
        CGridCellEntry NewCellEntry(int row, int col) override
        {
            // The base makes the new cell with the format of the one above; only row 4 then
            // overrides it, and the rows below pick that up.
            CGridCellEntry e = CGridCtrl::NewCellEntry(row, col);
            if (row == 4)
                e.format = DT_RIGHT;
            return e;
        }
    };
    FormatGrid grid;
    grid.SetColumnCount(2);
    // Rows 5 and 6 can inherit only because the rows are made from the top down.
    grid.SetRowCount(7);
    EXPECT_EQ(grid.GetItemFormat(3, 1), 0u);
    EXPECT_EQ(grid.GetItemFormat(4, 1), DT_RIGHT);
    EXPECT_EQ(grid.GetItemFormat(5, 1), DT_RIGHT);
    EXPECT_EQ(grid.GetItemFormat(6, 0), DT_RIGHT);
    // The texts are listed row after row: "a" and "b" fill row 7, "c" and "d" row 8.
    const std::string_view texts[] = {"a", "b", "c", "d"};
    const int first = grid.AppendRows(texts, 2);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(grid.GetItemFormat(8, 1), DT_RIGHT);
    EXPECT_EQ(grid.InsertRow("x", 1), 1);
    EXPECT_EQ(grid.GetItemFormat(1, 0), 0u);  // from row 0
    grid.SetColumnCount(3);
    EXPECT_EQ(grid.GetItemFormat(9, 2), DT_RIGHT);  // new column: row 5 (now 6) and below
    EXPECT_EQ(grid.GetItemFormat(2, 2), 0u);
}

TEST(GridModel, ShrinkingBelowTheFocusClearsItAndNotifies)
{
    TestGrid grid;
    grid.Create(QRect(0, 0, 200, 100), nullptr, 9998, GRID_STYLE_CHILD);
    Fill(grid, 6, 3);
    grid.SetFocusCell(4, 1);
    // A move of the focus from no cell to a cell sends one notification, for the cell that gets
    // it.
    ASSERT_EQ(grid.notes.size(), 1u);
    EXPECT_EQ(grid.notes[0].hdr.code, LVN_ITEMCHANGED);
    EXPECT_EQ(grid.notes[0].hdr.idFrom, 9998u);
    EXPECT_EQ(grid.notes[0].hdr.hwndFrom, &grid);
    grid.notes.clear();
    // Row 4 goes away with the focus in it. The single notification still names the old cell, and
    // afterwards no cell has the focus.
    grid.SetRowCount(3);
    ASSERT_EQ(grid.notes.size(), 1u);
    EXPECT_EQ(grid.notes[0].hdr.code, LVN_ITEMCHANGING);
    EXPECT_EQ(grid.notes[0].row, 4);
    EXPECT_EQ(grid.notes[0].col, 1);
    EXPECT_EQ(grid.GetFocusCell(), CGridCellPos());
    // Refocusing the focus cell changes nothing and says nothing.
    grid.SetFocusCell(1, 1);
    grid.notes.clear();
    // The call returns the cell that had the focus before, here the same one.
    EXPECT_EQ(grid.SetFocusCell(1, 1), CGridCellPos(1, 1));
    EXPECT_TRUE(grid.notes.empty());
}

TEST(GridModel, ModifiedFlagFollowsCellsAndClearsAll)
{
    TestGrid grid;
    Fill(grid, 4, 4);
    grid.SetModified(true, 1, 1);
    grid.SetModified(true, 2, 3);
    EXPECT_TRUE(grid.GetModified());
    EXPECT_TRUE(grid.GetItemState(1, 1) & GRIDSTATE_MODIFIED);
    // The selection overlaps a modified cell, so clearing the flags by overwriting the whole state
    // would show.
    grid.SetSelectedRange(1, 1, 2, 2);
    // Without a row and column the call covers the whole grid, the cells as well as the grid's own
    // flag.
    grid.SetModified(false);
    EXPECT_FALSE(grid.GetModified());
    EXPECT_FALSE(grid.GetItemState(2, 3) & GRIDSTATE_MODIFIED);
    EXPECT_TRUE(grid.IsCellSelected(1, 1));  // only the modified bit went
    ExpectStateInvariants(grid, "after SetModified(false)");
}

TEST(GridSelection, StatesStayConsistentThroughEveryChange)
{
    TestGrid grid;
    Fill(grid, 8, 6);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    // The steps run one after another on the same grid, so each starts from the selection and
    // focus the one before it left. Changing their order changes what they test.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"range", [&] { grid.SetSelectedRange(1, 1, 3, 3); }},
        {"focus", [&] { grid.SetFocusCell(2, 2); }},
        {"other range", [&] { grid.SetSelectedRange(2, 2, 6, 5); }},
        {"state by hand", [&] { grid.SetItemState(0, 0, GRIDSTATE_SELECTED | GRIDSTATE_READONLY); }},
        {"clear entry", [&] {
             // The cell lies in the range selected above, so clearing it must also take it off the
             // list of selected cells.
             grid.ClearCellEntry(3, 3);
             EXPECT_FALSE(grid.IsCellSelected(3, 3));
             EXPECT_EQ(grid.GetCellText(3, 3), "");
         }},
        {"clear selected state", [&] {
             grid.SetSelectedRange(0, 0, 4, 4);
             // Only the scrollable cells are unselected, and the focus stays where it was.
             grid.ClearSelectedState();
             EXPECT_TRUE(grid.IsCellSelected(0, 3));  // row 0 and column 0 stay selected
             EXPECT_TRUE(grid.IsCellSelected(4, 0));
             EXPECT_FALSE(grid.IsCellSelected(4, 4));
             EXPECT_EQ(grid.GetFocusCell(), CGridCellPos(2, 2));
         }},
        {"select all", [&] {
             // Select all leaves out the fixed row and column, so the 8 x 6 grid gives rows 1 to 7
             // and columns 1 to 5.
             grid.SelectAllCells();
             EXPECT_EQ(grid.GetSelectedCellRange(), CGridCellRange(1, 1, 7, 5));
         }},
        {"fewer rows", [&] { grid.SetRowCount(5); }},
        {"fewer columns", [&] { grid.SetColumnCount(4); }},
        {"focus on the last cell", [&] { grid.SetFocusCell(4, 3); }},
        {"insert row", [&] { grid.SelectAllCells(); grid.InsertRow("n", 2); }},
        {"delete row", [&] { grid.SelectAllCells(); grid.SetFocusCell(1, 1); grid.DeleteRow(1); }},
        {"reset", [&] { grid.SelectAllCells(); grid.ResetSelectedRange(); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        ExpectStateInvariants(grid, name);
    }
    EXPECT_EQ(grid.GetSelectedCount(), 0u);
    // With nothing selected the range is inside out: its minimum is the row and column count and
    // its maximum -1. IsValid turns it down.
    EXPECT_EQ(grid.GetSelectedCellRange(), CGridCellRange(grid.GetRowCount(), grid.GetColumnCount(), -1, -1));
    EXPECT_FALSE(grid.IsValid(grid.GetSelectedCellRange()));
}

TEST(GridSelection, SelectAllKeepsRowsThatAre65536Apart)
{
    TestGrid grid;
    grid.SetColumnCount(3);
    grid.SetRowCount(70000);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    // Row 65,537 is 1 + 65,536, so the two would share a key if the row were cut to 16 bits.
    EXPECT_NE(CGridCtrl::CellKey(1, 1), CGridCtrl::CellKey(65537, 1));
    EXPECT_NE(CGridCtrl::CellKey(0, 1), CGridCtrl::CellKey(65536, 1));
    grid.SelectAllCells();
    // 69,999 rows below the heading times the two columns right of the fixed one.
    EXPECT_EQ(grid.GetSelectedCount(), size_t(69999) * 2);
    EXPECT_EQ(grid.GetSelectedCellRange(), CGridCellRange(1, 1, 69999, 2));
    for (int row : {1, 2, 65535, 65536, 65537, 65538, 69999})
        EXPECT_TRUE(grid.IsCellSelected(row, 2)) << row;
    // Unselecting one row far down leaves its partner 65,536 rows up alone.
    grid.SetItemState(65537, 1, 0);
    EXPECT_TRUE(grid.IsCellSelected(1, 1));
    EXPECT_FALSE(grid.IsCellSelected(65537, 1));
    EXPECT_EQ(grid.GetSelectedCount(), size_t(69999) * 2 - 1);
    grid.ClearSelectedState();
    EXPECT_EQ(grid.GetSelectedCount(), 0u);
}

TEST(GridSizing, AutoSizeColumnTable)
{
    struct Case {
        const char* name;
        std::vector<std::string> texts;  // row 0 (fixed) first
        int cap;
        int expected;
    };
    const std::string long_text(72, 'x');  // 504 pixels
    // The cap applies to the finished width, padding included. The long text needs 504 + 28 = 532
    // pixels, so it is cut to 100 but fits under 1000.
    const std::vector<Case> cases = {
        {"short texts: widest plus four blanks", {"id", "ab", "abcd"}, 100, 4 * 7 + 4 * 7},
        {"a 500-pixel text is capped", {"id", long_text, "a"}, 100, 100},
        {"a raised cap gives the widest text", {"id", long_text, "a"}, 1000, 504 + 28},
        {"the column name in the fixed row counts", {"a_long_column_name", "1", "2"}, 1000, 18 * 7 + 28},
        {"empty texts: four blanks", {"", "", ""}, 100, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGrid grid;
        grid.SetColumnCount(2);
        grid.SetRowCount(static_cast<int>(c.texts.size()));
        grid.SetFixedRowCount(1);
        for (size_t r = 0; r < c.texts.size(); ++r)
            grid.SetCellText(static_cast<int>(r), 1, c.texts[r]);
        grid.SetAutoSizeMaxWidth(c.cap);
        EXPECT_TRUE(grid.AutoSizeColumn(1));
        EXPECT_EQ(grid.GetColumnWidth(1), c.expected);
    }
}

// The fixed measurer counting the texts it measures.
class CountingMeasurer : public FixedMeasurer {
public:
    QSize TextExtent(const QFont& font, std::string_view text) const override
    {
        // The interface is const, so the counter has to be mutable.
        ++calls;
        return FixedMeasurer::TextExtent(font, text);
    }
    mutable int calls = 0;
};

TEST(GridSizing, WidthsMeasuredInBatchesAreThoseOfAFullMeasure)
{
    // Column 1: the heading is widest; 2: the widest text in the last batch; 3: a
    // text past the cap in the middle one; 4: empty texts only.
    const std::vector<std::vector<std::string>> rows = {
        {"", "a_long_heading", "b", "c", ""},  {"", "1", "bb", "cc", ""},
        {"", "22", "bbb", std::string(30, 'c'), ""}, {"", "", "b", "c", ""},
        {"", "4", std::string(12, 'b'), "c", ""},
    };
    for (const int cap : {100, 1000}) {
        SCOPED_TRACE(cap);
        TestGrid grid;
        grid.SetColumnCount(5);
        grid.SetRowCount(1);
        grid.SetFixedRowCount(1);
        for (int c = 0; c < 5; ++c)
            grid.SetCellText(0, c, rows[0][c]);
        grid.SetAutoSizeMaxWidth(cap);
        // The measure builds up over several calls. Each batch must start at the row where the
        // last one ended: 0 to 1, then 1 to 3, then 3 to 5, the end not included.
        CGridCtrl::MeasuredWidths measured;
        // The heading is measured before any row is appended, as when rows arrive in parts.
        grid.MeasureRows(0, 1, measured);
        grid.AppendRows({rows[1], rows[2]});
        grid.MeasureRows(1, 3, measured);
        grid.AppendRows({rows[3], rows[4]});
        grid.MeasureRows(3, 5, measured);
        // Sizing from the measure measures no text again.
        auto counting = std::make_unique<CountingMeasurer>();
        // The grid owns the measurer after the move; the plain pointer stays good as long as the
        // grid keeps it.
        const CountingMeasurer* measurer = counting.get();
        grid.SetTextMeasurer(std::move(counting));  // takes its metrics anew
        // Read after the measurer is installed, since the grid takes its metrics at that point.
        const int before = measurer->calls;
        std::vector<int> widths;
        for (int c = 0; c < 5; ++c) {
            EXPECT_TRUE(grid.AutoSizeColumn(c, measured));
            widths.push_back(grid.GetColumnWidth(c));
        }
        EXPECT_EQ(measurer->calls, before);
        grid.AutoSizeColumns();
        // The full measure must raise the count, which shows that the counter really works.
        EXPECT_GT(measurer->calls, before);
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(widths[c], grid.GetColumnWidth(c)) << c;
        // The heading has 14 letters: 98 pixels would fit under 100, but with the padding of 28 it
        // is 126 and gets cut to the cap.
        EXPECT_EQ(widths[1], std::min(cap, 14 * 7 + 28));
        EXPECT_EQ(widths[2], std::min(cap, 12 * 7 + 28));
        EXPECT_EQ(widths[3], std::min(cap, 30 * 7 + 28));
        EXPECT_EQ(widths[4], 28);
    }

    // A measure the grid has moved away from is not used: rows added after it, a
    // new cap, another font in the column, a batch out of order.
    struct Case {
        const char* name;
        std::function<void(CGridCtrl&, CGridCtrl::MeasuredWidths&)> change;
    } cases[] = {
        {"a row added", [](CGridCtrl& g, CGridCtrl::MeasuredWidths&) { g.AppendRows({{"", "ten chars!"}}); }},
        {"a new cap", [](CGridCtrl& g, CGridCtrl::MeasuredWidths&) { g.SetAutoSizeMaxWidth(40); }},
        {"another font", [](CGridCtrl& g, CGridCtrl::MeasuredWidths&) {
             QFont bold;
             bold.setBold(true);
             g.SetItemFont(0, 1, &bold);
         }},
        {"a batch out of order", [](CGridCtrl& g, CGridCtrl::MeasuredWidths& m) {
             // The longer text replaces one that is already measured. The batch then repeats row 1
             // instead of going on at row 2, so the whole measure has to be given up.
             g.SetCellText(1, 1, "longer text");
             g.MeasureRows(1, 2, m);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGrid grid;
        grid.SetColumnCount(2);
        grid.SetRowCount(2);
        grid.SetFixedRowCount(1);
        grid.SetCellText(1, 1, "abc");
        CGridCtrl::MeasuredWidths measured;
        grid.MeasureRows(0, 2, measured);
        c.change(grid, measured);
        // The call still succeeds with an outdated measure, because it measures the column afresh.
        ASSERT_TRUE(grid.AutoSizeColumn(1, measured));
        const int width = grid.GetColumnWidth(1);
        grid.AutoSizeColumn(1);
        EXPECT_EQ(width, grid.GetColumnWidth(1));
        // 49 pixels is what "abc" had in the old measure, so this width would mean that the
        // outdated result was used.
        EXPECT_NE(width, 3 * 7 + 28);
    }
}

TEST(GridSizing, AutoSizeColumnsAndRows)
{
    TestGrid grid;
    Fill(grid, 3, 3);  // every text "rNcM": 4 bytes
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    // Every column gets 28 + 28 = 56 pixels; the fixed cells count with the width of the plain
    // font here.
    grid.AutoSizeColumns();
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(grid.GetColumnWidth(c), 4 * 7 + 28);
    // Cells in a fixed row or column are measured bold (8 a byte).
    EXPECT_EQ(grid.MeasureCell(0, 1), QSize(4 * 8 + 28, 12 + 14));
    EXPECT_EQ(grid.MeasureCell(1, 0), QSize(4 * 8 + 28, 12 + 14));
    EXPECT_EQ(grid.MeasureCell(1, 1), QSize(4 * 7 + 28, 12 + 14));
    EXPECT_TRUE(grid.AutoSizeRow(1));
    // Fitting a row replaces the default height of 28 by 26.
    EXPECT_EQ(grid.GetRowHeight(1), 12 + 14);
}

namespace {

// 20 rows x 6 columns, 1 fixed row (25 high) and 1 fixed column (40 wide);
// other rows 20 high, other columns 50 wide.
void MakeHitGrid(TestGrid& grid)
{
    // The columns add up to 40 + 5 x 50 = 290 pixels and the rows to 25 + 19 x 20 = 405. In a
    // client area of 400 x 300 only the rows need scrolling.
    Fill(grid, 20, 6);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    for (int r = 0; r < 20; ++r)
        grid.SetRowHeight(r, r == 0 ? 25 : 20);
    for (int c = 0; c < 6; ++c)
        grid.SetColumnWidth(c, c == 0 ? 40 : 50);
}

} // namespace

TEST(GridGeometry, CellFromPointTable)
{
    TestGrid grid;
    MakeHitGrid(grid);
    Show(grid);
    struct Case {
        int scroll_y;
        QPoint point;
        bool allow_fixed;
        CGridCellPos expected;
    };
    // The points sit on the edges of cells: (39,24) is the last pixel of the corner cell and
    // (40,25) the first of cell (1,1). At y = 299 the row is 1 + (299 - 25) / 20 = 14. Each
    // coordinate is judged on its own, so a point may have a row but no column.
    const std::vector<Case> cases = {
        {0, {0, 0}, true, {0, 0}},
        {0, {39, 24}, true, {0, 0}},
        {0, {40, 25}, true, {1, 1}},
        {0, {89, 44}, true, {1, 1}},
        {0, {90, 45}, true, {2, 2}},
        {0, {289, 299}, true, {14, 5}},
        {0, {290, 30}, true, {1, -1}},   // right of the last column
        {0, {-1, 30}, true, {1, -1}},
        {0, {10, 10}, false, {-1, -1}},  // fixed cells not allowed
        {0, {45, 10}, false, {-1, 1}},
        {40, {45, 26}, true, {3, 1}},    // scrolled two rows
        {40, {45, 10}, true, {0, 1}},    // the fixed row does not scroll
        {50, {45, 26}, true, {4, 1}},    // a position inside a row shows the next row at the top
    };
    for (const Case& c : cases) {
        grid.verticalScrollBar()->setValue(c.scroll_y);
        // The bar limits its value to the range, here 405 - 300 = 105, so a position it did not
        // accept would test the wrong row.
        ASSERT_EQ(grid.verticalScrollBar()->value(), c.scroll_y);
        EXPECT_EQ(grid.GetCellFromPt(c.point, c.allow_fixed), c.expected)
            << c.scroll_y << " " << c.point.x() << "," << c.point.y();
    }
}

TEST(GridGeometry, CellRectAndVisibleRanges)
{
    TestGrid grid;
    MakeHitGrid(grid);
    Show(grid);
    struct Case {
        int scroll_y;
        CGridCellPos cell;
        bool ok;
        QRect rect;
    };
    // A cell below the client area still has a rectangle: row 19 starts at 25 + 18 x 20 = 385. A
    // cell scrolled away above has none, and neither has one outside the grid.
    const std::vector<Case> cases = {
        {0, {0, 0}, true, QRect(0, 0, 40, 25)},
        {0, {1, 1}, true, QRect(40, 25, 50, 20)},
        {0, {19, 5}, true, QRect(240, 385, 50, 20)},
        {40, {3, 2}, true, QRect(90, 25, 50, 20)},
        {40, {0, 2}, true, QRect(90, 0, 50, 25)},
        {40, {2, 2}, false, QRect()},  // scrolled away above
        {40, {2, 0}, false, QRect()},
        {0, {20, 0}, false, QRect()},
    };
    for (const Case& c : cases) {
        grid.verticalScrollBar()->setValue(c.scroll_y);
        QRect rect;
        EXPECT_EQ(grid.GetCellRect(c.cell.row, c.cell.col, &rect), c.ok) << c.cell.row << "," << c.cell.col;
        if (c.ok) {
            EXPECT_EQ(rect, c.rect) << c.cell.row << "," << c.cell.col;
            // QRect's right edge is the last pixel inside, one less than left plus width.
            EXPECT_EQ(rect.right(), c.rect.x() + c.rect.width() - 1);  // last pixel included
        }
    }
    grid.verticalScrollBar()->setValue(0);
    QRect vis;
    // 25 + 14 x 20 = 305 reaches the client height of 300 at row 14.
    EXPECT_EQ(grid.GetVisibleNonFixedCellRange(&vis), CGridCellRange(1, 1, 14, 5));
    // The rectangle starts at the origin and so covers the fixed cells too, and it ends with the
    // last column at 290.
    EXPECT_EQ(vis, QRect(0, 0, 290, 300));
    // Row 13 ends at 25 + 13 x 20 = 285 and is seen whole; row 14 is cut off and does not count
    // here.
    EXPECT_EQ(grid.GetUnobstructedNonFixedCellRange(), CGridCellRange(1, 1, 13, 5));
    EXPECT_TRUE(grid.IsCellVisible(14, 5));
    EXPECT_FALSE(grid.IsCellVisible(15, 5));
    grid.EnsureVisible(19, 5);
    EXPECT_TRUE(grid.IsCellVisible(19, 5));
    QRect last;
    ASSERT_TRUE(grid.GetCellRect(19, 5, &last));
    // The last pixel row of the client area is 299, so the cell must have been scrolled in
    // completely.
    EXPECT_LE(last.bottom(), 299);
    grid.EnsureVisible(1, 1);
    EXPECT_EQ(grid.GetTopLeftNonFixedCell(), CGridCellPos(1, 1));
}

TEST(GridGeometry, ScrollRangeReachesTheLastRowExactly)
{
    TestGrid grid;
    MakeHitGrid(grid);
    grid.resize(400, 300);
    grid.show();
    QApplication::processEvents();
    QScrollBar* bar = grid.verticalScrollBar();
    // The scroll bars are allowed here, so the height is taken from the viewport. The fixed row is
    // taken off because it does not scroll.
    const int page = grid.viewport()->height() - 25;
    EXPECT_EQ(bar->pageStep(), page);
    // 19 scrolling rows of 20: the last position shows the last row at the bottom.
    EXPECT_EQ(bar->maximum(), 19 * 20 - page);
    EXPECT_TRUE(bar->isVisible());
    grid.OnVScroll(SB_BOTTOM);
    EXPECT_TRUE(grid.IsCellVisible(19, 1));
    EXPECT_EQ(grid.GetVisibleNonFixedCellRange().max_row, 19);
    grid.OnVScroll(SB_TOP);
    EXPECT_EQ(grid.GetTopLeftNonFixedCell(), CGridCellPos(1, 1));
    // One line is one row, so the first visible row goes from 1 to 2 whatever its height.
    grid.OnVScroll(SB_LINEDOWN);
    EXPECT_EQ(grid.GetTopLeftNonFixedCell(), CGridCellPos(2, 1));
    grid.OnVScroll(SB_LINEUP);
    EXPECT_EQ(bar->value(), 0);

    // Rows that all fit: no bar, and no range left over from before.
    grid.SetRowCount(5);
    QApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(bar->isVisible());
    grid.SetRowCount(1);  // only the fixed row
    EXPECT_EQ(bar->maximum(), 0);
}

TEST(GridGeometry, PositionsMatchPlainSumsAfterSizeChanges)
{
    TestGrid grid;
    const int rows = 3000;
    grid.SetColumnCount(4);
    grid.SetRowCount(rows);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    Show(grid);
    // Every seventh row gets a height from 5 to 27, so a position worked out from one common row
    // height would be wrong.
    for (int r = 0; r < rows; r += 7)
        grid.SetRowHeight(r, 5 + r % 23);
    grid.SetColumnWidth(2, 333);
    // Inserting, deleting and hiding a row each shift all the positions below, so sums kept from
    // before would be out of date.
    grid.InsertRow("x", 10);
    grid.DeleteRow(500);
    grid.SetRowHeight(2500, 0);
    grid.ResetScrollBars();
    // The plain way: sums from row 0.
    auto row_top = [&](int tl, int row) {
        // Counts from the first row in view, which stands directly under the fixed row.
        int y = grid.GetFixedRowHeight();
        for (int r = tl; r < row; ++r)
            y += grid.GetRowHeight(r);
        return y;
    };
    for (int scroll : {0, 1, 999, 20000, 40000, grid.verticalScrollBar()->maximum()}) {
        grid.verticalScrollBar()->setValue(scroll);
        const CGridCellPos tl = grid.GetTopLeftNonFixedCell();
        int expected_tl = 1, sum = 0;
        // A position inside a row leads to the next row at the top, hence the loop goes on until
        // the sum reaches it. It stops at the last row at the latest.
        while (sum < grid.verticalScrollBar()->value() && expected_tl < grid.GetRowCount() - 1)
            sum += grid.GetRowHeight(expected_tl++);
        ASSERT_EQ(tl.row, expected_tl) << scroll;
        // Checks a dozen rows from the top, or fewer at the end of the grid.
        for (int row = tl.row; row < std::min(tl.row + 12, grid.GetRowCount()); ++row) {
            QRect rect;
            ASSERT_TRUE(grid.GetCellRect(row, 2, &rect));
            EXPECT_EQ(rect.top(), row_top(tl.row, row)) << scroll << " row " << row;
            // A hidden row has no pixel to hit, and a point below the client height of 300 is not
            // tested. For the others the middle of the rectangle must lead back to the same cell.
            if (rect.height() > 0 && rect.top() < 300) {
                EXPECT_EQ(grid.GetCellFromPt(QPoint(rect.left() + 1, rect.top() + rect.height() / 2)),
                          CGridCellPos(row, 2));
            }
        }
    }
}

namespace {

QImage Render(CGridCtrl& grid)
{
    QImage image(grid.size(), QImage::Format_RGB32);
    // Magenta is not a colour the tests expect, so a pixel that was never painted fails the
    // comparison.
    image.fill(Qt::magenta);
    grid.render(&image);
    return image;
}

// Pixels of the rectangle that differ from the colour.
int CountOther(const QImage& image, const QRect& rect, QRgb color)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) != (color & 0xFFFFFF);
    // The top byte is masked off, so that only the colour is compared and not the alpha value.
    return n;
}

QRgb Rgb(GridColor c)
{
    // A GridColor has red in its lowest byte and a QRgb has blue there, so the parts are taken out
    // singly.
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

TEST(GridPaint, DrawingOffPaintsBackgroundsAndLinesButNoText)
{
    TestGrid grid;
    MakeHitGrid(grid);
    grid.SetCellText(1, 1, "WWWWWW");
    grid.SetTextBkColor(GridRgb(255, 255, 255));
    grid.SetTextColor(GridRgb(0, 0, 0));
    Show(grid);
    QRect cell;
    ASSERT_TRUE(grid.GetCellRect(1, 1, &cell));
    // The grid lines lie on the last column and row of pixels of a cell.
    const QRect inside = cell.adjusted(0, 0, -1, -1);  // without the grid lines

    grid.SetRedraw(false);
    QImage off = Render(grid);
    // The text of wide letters would leave black pixels here if it were drawn.
    EXPECT_EQ(CountOther(off, inside, qRgb(255, 255, 255)), 0);
    EXPECT_EQ(off.pixel(cell.right(), cell.top() + 5) & 0xFFFFFF, 0xC0C0C0u);  // vertical grid line
    EXPECT_EQ(off.pixel(cell.left() + 5, cell.bottom()) & 0xFFFFFF, 0xC0C0C0u);
    // The columns end at 290, so x = 395 lies on the grid's own background.
    EXPECT_EQ(off.pixel(395, 100) & 0xFFFFFF, Rgb(grid.GetGridBkColor()) & 0xFFFFFF);  // right of the last column

    grid.SetRedraw(true);
    QImage on = Render(grid);
    EXPECT_GT(CountOther(on, inside, qRgb(255, 255, 255)), 0);
    // Off-screen buffering or not, the picture is the same.
    grid.SetDoubleBuffering(false);
    EXPECT_EQ(Render(grid), on);
}

TEST(GridPaint, FocusCellIsNotHighlightedEvenWhenSelected)
{
    TestGrid grid;
    MakeHitGrid(grid);
    // The texts are emptied so that the pixel at the centre of a cell shows its background and no
    // letter.
    for (int r = 1; r < 4; ++r)
        for (int c = 1; c < 4; ++c)
            grid.SetCellText(r, c, "");
    const GridColor bk = GridRgb(250, 240, 200);
    grid.SetTextBkColor(bk);
    Show(grid);
    // The focus goes into the selected range, so the cell has both states when it is painted.
    grid.SetSelectedRange(1, 1, 2, 2);
    grid.SetFocusCell(1, 1);
    ASSERT_TRUE(grid.IsCellSelected(1, 1));
    const QImage image = Render(grid);
    QRect focus, selected, plain;
    ASSERT_TRUE(grid.GetCellRect(1, 1, &focus));
    ASSERT_TRUE(grid.GetCellRect(2, 2, &selected));
    ASSERT_TRUE(grid.GetCellRect(3, 3, &plain));
    EXPECT_EQ(image.pixel(focus.center()) & 0xFFFFFF, Rgb(bk) & 0xFFFFFF);
    EXPECT_EQ(image.pixel(selected.center()), grid.palette().color(QPalette::Highlight).rgb());
    EXPECT_EQ(image.pixel(plain.center()) & 0xFFFFFF, Rgb(bk) & 0xFFFFFF);
    // The dotted focus frame runs along the cell's top edge.
    const QRect top_edge(focus.left(), focus.top(), focus.width() - 1, 1);
    EXPECT_GT(CountOther(image, top_edge, Rgb(bk)), 4);
    // Fewer differences from black than pixels means that some are black, while the line before
    // wants more than four that are not background.
    EXPECT_LT(CountOther(image, top_edge, qRgb(0, 0, 0)), top_edge.width());
}

TEST(GridPaint, RedrawCellOnlyForCellsInView)
{
    TestGrid grid;
    MakeHitGrid(grid);
    Show(grid);
    // The cells are drawn with a painter on this image, so what a call draws can be compared
    // without a repaint of the widget.
    QImage image(grid.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    EXPECT_TRUE(grid.RedrawCell(1, 1, &painter));
    EXPECT_TRUE(grid.RedrawCell(0, 0, &painter));
    EXPECT_TRUE(grid.RedrawRow(2));
    EXPECT_FALSE(grid.RedrawCell(18, 1, &painter));  // below the client area
    EXPECT_FALSE(grid.RedrawCell(20, 1));
    grid.verticalScrollBar()->setValue(60);
    // Kept to show that a refused call draws nothing.
    const QImage before = image;
    EXPECT_FALSE(grid.RedrawCell(2, 1, &painter));  // scrolled away above
    EXPECT_EQ(image, before);
    // Row 5 is in view at this position, so only the switched-off drawing can make the calls fail.
    grid.SetRedraw(false);
    EXPECT_FALSE(grid.RedrawCell(5, 1, &painter));
    EXPECT_FALSE(grid.InvalidateCellRect(CGridCellPos(5, 1)));
}

TEST(GridPaint, SystemColourChangeKeepsOwnerColours)
{
    TestGrid grid;
    const GridColor own = GridRgb(10, 20, 30);
    // This colour is set by hand, so the palette change below must leave it; the others have not
    // been set and follow the palette.
    grid.SetTextColor(own);
    QPalette p = grid.palette();
    p.setColor(QPalette::Text, QColor(1, 2, 3));
    p.setColor(QPalette::Base, QColor(4, 5, 6));
    p.setColor(QPalette::Dark, QColor(7, 8, 9));
    p.setColor(QPalette::Button, QColor(11, 12, 13));
    grid.setPalette(p);
    EXPECT_EQ(grid.GetTextColor(), own);
    EXPECT_EQ(grid.GetFixedTextColor(), GridRgb(1, 2, 3));
    EXPECT_EQ(grid.GetTextBkColor(), GridRgb(4, 5, 6));
    EXPECT_EQ(grid.GetGridBkColor(), GridRgb(7, 8, 9));
    EXPECT_EQ(grid.GetFixedBkColor(), GridRgb(11, 12, 13));
}

TEST(GridRedraw, ScrollBarsWaitUntilDrawingIsBackOn)
{
    // Counts the paints that reach the grid.
    class CountingGrid : public TestGrid {
    public:
        void DrawGrid(QPainter* dc) override
        {
            ++paints;
            CGridCtrl::DrawGrid(dc);
        }
        int paints = 0;
    };
    CountingGrid grid;
    grid.SetColumnCount(3);
    grid.SetRowCount(2);
    grid.resize(300, 200);
    grid.show();
    QApplication::processEvents();
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0);
    // The paints of the first showing are left out of the count.
    grid.paints = 0;
    grid.SetRedraw(false);
    for (int i = 0; i < 50; ++i)
        grid.InsertRow("row");
    grid.SetRowCount(100);
    grid.AutoSizeColumns();
    // There are more than enough rows to scroll by now, but the range must stay at 0 until drawing
    // is back on.
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0);
    QApplication::processEvents();
    grid.SetRedraw(true, true);
    EXPECT_GT(grid.verticalScrollBar()->maximum(), 0);
    QApplication::processEvents();
    // All the changes made while drawing was off lead to one paint.
    EXPECT_EQ(grid.paints, 1);

    // The scoped form turns drawing back on however the scope is left.
    auto fill = [&grid](bool fail) {
        // The guard's destructor turns drawing back on, also on the early return below.
        CGridCtrl::CRedrawOff off(grid);
        EXPECT_FALSE(grid.IsRedrawAllowed());
        if (fail)
            return;
        grid.SetRowCount(300);
    };
    fill(true);
    EXPECT_TRUE(grid.IsRedrawAllowed());
    fill(false);
    EXPECT_TRUE(grid.IsRedrawAllowed());
}

TEST(GridBulk, AppendRowsGivesWhatSetCellTextGives)
{
    // The third row is one text short; the missing cell must come out empty. ソ ends in the byte 5C
    // and is followed by a real backslash, so the two bytes must both survive.
    const std::vector<std::vector<std::string>> data = {
        {"", "表", "ソ\\"}, {"1", "", "long text with blanks"}, {"2", "x"}, {"3", "y", "z"}};
    TestGrid bulk, single;
    for (TestGrid* g : {&bulk, &single}) {
        g->SetColumnCount(3);
        g->SetRowCount(1);
        g->SetFixedRowCount(1);
        g->SetCellText(0, 1, "name");
    }
    // The result is the index of the first row added, 1 below the heading and 5 in the next call.
    EXPECT_EQ(bulk.AppendRows(data), 1);
    // One number for each row, stored as the data of its cell in column 0.
    const std::intptr_t markers[] = {7, 8};
    const std::string_view more[] = {"a", "b", "c", "d", "e", "f"};
    EXPECT_EQ(bulk.AppendRows(more, 2, markers), 5);
    // The heading, four rows from the first call and two from the second.
    single.SetRowCount(7);
    for (size_t r = 0; r < data.size(); ++r)
        for (size_t c = 0; c < data[r].size(); ++c)
            single.SetCellText(int(r) + 1, int(c), data[r][c]);
    for (int i = 0; i < 6; ++i)
        single.SetCellText(5 + i / 3, i % 3, more[i]);
    single.SetCellData(5, 0, 7);
    single.SetCellData(6, 0, 8);
    ASSERT_EQ(bulk.GetRowCount(), single.GetRowCount());
    for (int r = 0; r < bulk.GetRowCount(); ++r) {
        EXPECT_EQ(bulk.GetRowHeight(r), single.GetRowHeight(r));
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(bulk.GetCellText(r, c), single.GetCellText(r, c)) << r << "," << c;
            EXPECT_EQ(bulk.GetCellData(r, c), single.GetCellData(r, c));
            EXPECT_EQ(bulk.GetItemFormat(r, c), single.GetItemFormat(r, c));
        }
    }
    EXPECT_EQ(bulk.GetCellText(1, 2), "ソ\\");
    // A negative count is refused, and so are missing texts when rows are wanted. No rows is a
    // valid request and returns the index the next row would get, 7.
    EXPECT_EQ(bulk.AppendRows(nullptr, -1), -1);
    EXPECT_EQ(bulk.AppendRows(nullptr, 1), -1);
    EXPECT_EQ(bulk.AppendRows(nullptr, 0), 7);
}

TEST(GridRow, ChangingOneTextLeavesTheOthers)
{
    // (column, new text) applied in turn to a row of four texts.
    const std::vector<std::pair<int, std::string>> changes = {
        {1, ""}, {0, "longer than before"}, {3, "d"}, {1, "bb"}, {2, ""}, {0, ""}, {3, "表示"}, {2, "ccc"},
    };
    const std::string_view initial[] = {"a", "bbbb", "cc", "dddddd"};
    const std::uint32_t metas[] = {1, 2, 3, 4};
    CGridRow row(initial, metas, 4);
    std::vector<std::string> expected(std::begin(initial), std::end(initial));
    for (const auto& [col, text] : changes) {
        row.SetText(col, text);
        expected[col] = text;
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(row.Text(c), expected[c]) << "after column " << col << " got \"" << text << "\"";
            // A new text must not touch the state of any column.
            EXPECT_EQ(row.State(c), metas[c]);
        }
    }
    row.SetData(2, 99);
    // The cut drops column 2 with its data. When the row grows again, the new column must start at
    // 0 and not find the old 99.
    row.Resize(2, nullptr);
    EXPECT_EQ(row.Data(2), 0);
    // State and format index share one number; the two checks below read each part back.
    const std::uint32_t more[] = {CGridRow::MakeMeta(GRIDSTATE_READONLY, 5)};
    row.Resize(3, more);
    EXPECT_EQ(row.Text(1), expected[1]);
    EXPECT_EQ(row.Text(2), "");
    EXPECT_EQ(row.State(2), GRIDSTATE_READONLY);
    EXPECT_EQ(row.FormatIndex(2), 5u);
    EXPECT_EQ(row.Data(2), 0);
}

TEST(GridCellSet, AgreesWithAPlainSetThroughInsertsAndErases)
{
    // Rows 65,536 apart and columns side by side collide in a 16-bit key.
    CGridCellSet set;
    std::set<std::pair<int, int>> plain;
    // A fixed seed repeats the same sequence in every run, and the unsigned arithmetic wraps in a
    // defined way.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 20000; ++i) {
        // 8 x 50 rows and 4 columns give 1,600 possible cells for 20,000 steps, so repeated
        // inserts and erases of absent cells are frequent.
        const int row = static_cast<int>(next() % 8) * 65536 + static_cast<int>(next() % 50);
        const int col = static_cast<int>(next() % 4);
        if (next() % 3 == 0) {
            // Both calls report whether they changed the set, so a duplicate insert and an erase
            // of a missing cell return false.
            EXPECT_EQ(set.Erase(row, col), plain.erase({row, col}) == 1);
        } else {
            EXPECT_EQ(set.Insert(row, col), plain.insert({row, col}).second);
        }
        ASSERT_EQ(set.Size(), plain.size());
    }
    for (int row : {0, 65536, 131072})
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(set.Contains(row + 7, col), plain.count({row + 7, col}) == 1);
    std::set<std::pair<int, int>> listed;
    // The cells are gathered in an ordered set, so the comparison does not depend on the order in
    // which they are listed.
    for (const CGridCellPos& p : set.Cells())
        listed.insert({p.row, p.col});
    EXPECT_EQ(listed, plain);
    // Erasing the rest one by one shows that each remaining cell can still be found after all the
    // changes.
    for (const auto& [row, col] : plain)
        EXPECT_TRUE(set.Erase(row, col));
    EXPECT_TRUE(set.Empty());
    EXPECT_FALSE(set.Contains(0, 0));
}
