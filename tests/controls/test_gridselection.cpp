// Tests of the grid's selection (ranges plus single cells in and out) against a
// plain set of cells doing the same operations on a small grid.
#include "controls/gridctrl.h"
#include "controls/gridselection.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Bounds for the randomly drawn cells. Ranges may reach past them, to row 11 and column 7 at most,
// which is why ExpectSame looks four rows and columns further.
constexpr int kRows = 9;
constexpr int kCols = 6;

// The same operations on a set of every selected cell.
struct Oracle {
    std::set<std::pair<int, int>> cells;

    void AddRange(const CGridCellRange& g)
    {
        // Without this, a range of -1 to -1 would insert the cell (-1, -1). An inverted range
        // needs no test, since its loops never run.
        if (g.min_row < 0 || g.min_col < 0)
            return;
        for (int r = g.min_row; r <= g.max_row; ++r)
            for (int c = g.min_col; c <= g.max_col; ++c)
                cells.insert({r, c});
    }
    void ClipTo(int rows, int cols)
    {
        std::erase_if(cells, [&](const auto& p) { return p.first >= rows || p.second >= cols; });
    }
    void KeepFirstRowAndColumn()
    {
        // A cell goes only if it is off both the first row and the first column: (0, 5) and (4, 0)
        // stay, (4, 4) goes.
        std::erase_if(cells, [](const auto& p) { return p.first >= 1 && p.second >= 1; });
    }
    CGridCellRange Bounds() const
    {
        if (cells.empty())
            return CGridCellRange();
        // Starts inverted, so the first cell sets all four edges: after (3, 2) alone the bounds
        // are 3, 2, 3, 2.
        CGridCellRange b(INT_MAX, INT_MAX, -1, -1);
        for (const auto& [r, c] : cells) {
            b.min_row = std::min(b.min_row, r);
            b.min_col = std::min(b.min_col, c);
            b.max_row = std::max(b.max_row, r);
            b.max_col = std::max(b.max_col, c);
        }
        return b;
    }
};

// Applies each operation to the selection under test and to the plain set, so the two can be
// compared at any point.
struct Both {
    CGridSelection sel;
    Oracle plain;

    void Range(int r1, int c1, int r2, int c2)
    {
        sel.AddRange(CGridCellRange(r1, c1, r2, c2));
        plain.AddRange(CGridCellRange(r1, c1, r2, c2));
    }
    // insert().second is true only for a cell that was not there yet, so Insert must report
    // whether it changed anything. Erase is held to the same rule below.
    void In(int r, int c) { EXPECT_EQ(sel.Insert(r, c), plain.cells.insert({r, c}).second) << r << "," << c; }
    void Out(int r, int c) { EXPECT_EQ(sel.Erase(r, c), plain.cells.erase({r, c}) == 1) << r << "," << c; }
    void Clip(int rows, int cols)
    {
        sel.ClipTo(rows, cols);
        plain.ClipTo(rows, cols);
    }
    void KeepFirst()
    {
        sel.KeepFirstRowAndColumn();
        plain.KeepFirstRowAndColumn();
    }
    void Clear()
    {
        sel.Clear();
        plain.cells.clear();
    }

    // Asks the same question in several ways, because membership, count, bounds and iteration
    // could each go wrong alone.
    void ExpectSame(const std::string& step) const
    {
        for (int r = 0; r < kRows + 4; ++r)
            for (int c = 0; c < kCols + 4; ++c)
                ASSERT_EQ(sel.Contains(r, c), plain.cells.count({r, c}) == 1) << step << " at " << r << "," << c;
        EXPECT_EQ(sel.Count(), plain.cells.size()) << step;
        EXPECT_EQ(sel.Empty(), plain.cells.empty()) << step;
        EXPECT_EQ(sel.Bounds(), plain.Bounds()) << step;
        // Counts visits per cell, since a set alone would hide a cell that ForEach visits twice,
        // such as one covered by two ranges.
        std::map<std::pair<int, int>, int> visits;
        sel.ForEach([&visits](int r, int c) { ++visits[{r, c}]; });
        std::set<std::pair<int, int>> visited;
        for (const auto& [cell, n] : visits) {
            EXPECT_EQ(n, 1) << step << " visits " << cell.first << "," << cell.second;
            visited.insert(cell);
        }
        EXPECT_EQ(visited, plain.cells) << step;
    }
};

} // namespace

TEST(GridSelection, AgreesWithAPlainSet)
{
    struct Case {
        const char* name;
        std::function<void(Both&)> run;
    };
    const Case cases[] = {
        {"nothing", [](Both&) {}},
        {"one range", [](Both& b) { b.Range(1, 1, 8, 5); }},
        {"one cell as a range", [](Both& b) { b.Range(3, 2, 3, 2); }},
        {"inverted and negative ranges add nothing",
         [](Both& b) {
             b.Range(5, 1, 4, 3);
             b.Range(-1, -1, -1, -1);
         }},
        {"overlapping ranges counted once",
         [](Both& b) {
             // The ranges have 15, 24 and 6 cells. The first two share 6 and the first and third
             // share 2, so 37 cells are selected, not 45.
             b.Range(1, 1, 5, 3);
             b.Range(3, 2, 8, 5);
             b.Range(0, 0, 2, 1);
         }},
        {"a range inside another", [](Both& b) {
             b.Range(2, 2, 3, 3);
             b.Range(1, 1, 6, 4);
             b.Range(2, 2, 4, 4);
         }},
        {"cells in and out of a range",
         [](Both& b) {
             b.Range(1, 1, 4, 4);
             b.Out(2, 2);
             b.Out(2, 2);  // twice: already out
             b.In(1, 1);   // already in
             b.In(7, 5);
             b.In(7, 5);
             b.Out(8, 0);  // never selected
         }},
        {"a removed cell comes back with a new range",
         [](Both& b) {
             b.Range(1, 1, 4, 4);
             b.Out(2, 2);
             b.Out(3, 3);
             // Covers the removed (2, 2) but not (3, 3), so the first must come back and the
             // second stay out.
             b.Range(2, 2, 2, 5);
         }},
        {"single cells swallowed by a range",
         [](Both& b) {
             b.In(2, 2);
             b.In(6, 1);
             b.Range(1, 1, 3, 3);
             // This cell was put in singly and then covered by a range; one removal must be enough
             // for both.
             b.Out(2, 2);
         }},
        {"an emptied edge moves the bounds in",
         [](Both& b) {
             // With row 1 and column 3 taken out, rows 2 to 3 and columns 1 to 2 remain, so the
             // bounds must follow the cells and not the range added.
             b.Range(1, 1, 3, 3);
             for (int c = 1; c <= 3; ++c)
                 b.Out(1, c);
             for (int r = 2; r <= 3; ++r)
                 b.Out(r, 3);
         }},
        {"everything taken out one by one",
         [](Both& b) {
             b.Range(1, 1, 2, 2);
             for (int r = 1; r <= 2; ++r)
                 for (int c = 1; c <= 2; ++c)
                     b.Out(r, c);
         }},
        {"clip drops rows and columns beyond",
         [](Both& b) {
             b.Range(0, 0, 8, 5);
             b.Out(2, 4);
             b.Out(7, 1);
             b.In(8, 5);
             // Leaves 6 rows by 4 columns. The removed cell (7, 1) lies beyond the cut, and its
             // removal must not be remembered: the next range covers it and has to select it.
             b.Clip(6, 4);
             b.Range(7, 0, 8, 1);  // ranges added after a clip still count
             b.Clip(8, 6);
         }},
        {"clip to nothing", [](Both& b) {
             b.Range(1, 1, 3, 3);
             b.In(5, 5);
             b.Clip(0, 0);
         }},
        {"keep the first row and column",
         [](Both& b) {
             b.Range(0, 0, 8, 5);
             b.Out(0, 3);
             b.Out(4, 0);
             b.Out(4, 4);
             b.In(0, 5);
             // Row 0 keeps 5 cells and column 0 another 7 below it: the removals of (0, 3) and (4,
             // 0) must outlast the cut.
             b.KeepFirst();
         }},
        {"keep the first row and column of ranges off them",
         [](Both& b) {
             b.Range(0, 2, 3, 4);
             b.Range(2, 0, 5, 1);
             b.Range(3, 3, 6, 5);
             b.In(1, 1);
             // Only the parts on row 0 and column 0 remain: three cells of the first range, four
             // of the second and none of the third.
             b.KeepFirst();
         }},
        {"clear forgets ranges and single cells",
         [](Both& b) {
             b.Range(0, 0, 8, 5);
             b.Out(1, 1);
             b.In(9, 6);
             b.Clear();
             // Taken out before the Clear, so it also shows that removals are forgotten along with
             // the ranges.
             b.In(1, 1);
         }},
    };
    for (const Case& c : cases) {
        Both b;
        c.run(b);
        b.ExpectSame(c.name);
    }
}

TEST(GridSelection, AgreesWithAPlainSetThroughRandomOperations)
{
    std::uint32_t seed = 271828;
    auto next = [&seed](int n) { return static_cast<int>((seed = seed * 1664525u + 1013904223u) >> 8) % n; };
    for (int round = 0; round < 40; ++round) {
        Both b;
        for (int step = 0; step < 30; ++step) {
            // Of 20 draws, six each add a range, insert a cell or erase one, and one each clips or
            // keeps the first row and column. The last two drop many cells at once, so they are
            // kept rare.
            const int op = next(20);
            if (op < 6) {
                const int r = next(kRows), c = next(kCols);
                b.Range(r, c, r + next(4), c + next(3));
            } else if (op < 12) {
                b.In(next(kRows), next(kCols));
            } else if (op < 18) {
                b.Out(next(kRows), next(kCols));
            } else if (op == 18) {
                // Limits go from 0 up to the full size; a 0 in either empties the selection.
                b.Clip(next(kRows + 1), next(kCols + 1));
            } else {
                b.KeepFirst();
            }
        }
        // The full comparison waits for the end of a round, but In and Out have already compared
        // their results at each step.
        b.ExpectSame("round " + std::to_string(round));
    }
}

TEST(GridSelection, TheGridReportsAndCutsALargeSelectionByItsRanges)
{
    constexpr int rows = 300000;
    CGridCtrl grid;
    grid.SetColumnCount(3);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    std::vector<std::string_view> texts(size_t(rows - 1) * 3, "v");
    grid.AppendRows(texts.data(), rows - 1);
    grid.SetItemState(7, 2, GRIDSTATE_READONLY);

    grid.SelectAllCells();
    // The fixed row and column are left out: 299999 rows by 2 columns.
    EXPECT_EQ(grid.GetSelectedCount(), size_t(rows - 1) * 2);
    EXPECT_TRUE(grid.GetItemState(rows - 1, 2) & GRIDSTATE_SELECTED);
    EXPECT_EQ(grid.GetItemState(7, 2), GRIDSTATE_READONLY | GRIDSTATE_SELECTED);
    EXPECT_FALSE(grid.IsCellSelected(0, 1));
    // Clearing the selected bit through the item state takes the one cell out of the selection.
    // The bounds below stay the same, as other cells still reach every edge.
    grid.SetItemState(5, 1, grid.GetItemState(5, 1) & ~GRIDSTATE_SELECTED);
    EXPECT_EQ(grid.GetItemState(5, 1), 0u);
    EXPECT_EQ(grid.GetSelectedCount(), size_t(rows - 1) * 2 - 1);
    EXPECT_EQ(grid.GetSelectedCellRange(), CGridCellRange(1, 1, rows - 1, 2));

    // Cut empties every selected editable cell once; the read-only one stays selected.
    int edits = 0;
    // Set only now, so that nothing done to the grid before the cut is counted.
    grid.SetNotifyHandler([&edits](const GRIDNOTIFY& n) {
        edits += n.hdr.code == LVN_ENDLABELEDIT;
        return std::intptr_t(0);
    });
    grid.CutSelection();
    // Two fewer than all 599998 cells: (5, 1) is no longer selected and (7, 2) is read-only.
    EXPECT_EQ(edits, (rows - 1) * 2 - 2);
    EXPECT_EQ(grid.GetCellText(rows - 1, 1), "");
    EXPECT_EQ(grid.GetCellText(5, 1), "v");
    EXPECT_EQ(grid.GetCellText(7, 2), "v");
    EXPECT_EQ(grid.GetSelectedCount(), 1u);
    EXPECT_TRUE(grid.IsCellSelected(7, 2));

    // A shrinking grid drops the cells it loses from the selection.
    grid.SelectAllCells();
    grid.SetRowCount(10);
    // Rows 1 to 9 in two columns. Dropping column 2 next leaves column 1 of the same rows.
    EXPECT_EQ(grid.GetSelectedCount(), 18u);
    grid.SetColumnCount(2);
    EXPECT_EQ(grid.GetSelectedCellRange(), CGridCellRange(1, 1, 9, 1));
}
