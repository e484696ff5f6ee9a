// Tests of the grid's clipboard commands and column sort: the text a selection
// copies as, how pasted text is cut into cells, what cut clears, and the order
// (and the whole rows) a sort leaves.
#include "controls/gridctrl.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <string>
#include <vector>

namespace {

// rows x cols cells "rNcM" under one fixed row and column.
void Fill(CGridCtrl& grid, int rows, int cols)
{
    // The sizes come before the fixed counts. With one row only the heading is left, and SetColumn
    // adds the data rows under it.
    grid.SetRowCount(rows);
    grid.SetColumnCount(cols);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid.SetCellText(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
}

// The clipboard holds Unicode, so its text is converted back to the program's bytes before it is
// compared.
std::string ClipboardText()
{
    return platform::FromQt(QGuiApplication::clipboard()->text());
}

// Starts at row 1, which leaves out the heading.
std::vector<std::string> Column(const CGridCtrl& grid, int col)
{
    std::vector<std::string> texts;
    for (int r = 1; r < grid.GetRowCount(); ++r)
        texts.push_back(grid.GetCellText(r, col));
    return texts;
}

// Sets column 1 (and the row names into column 2) from values, one row each.
void SetColumn(CGridCtrl& grid, const std::vector<std::string>& values)
{
    // One row more than there are values, for the heading in row 0.
    grid.SetRowCount(static_cast<int>(values.size()) + 1);
    for (size_t i = 0; i < values.size(); ++i) {
        grid.SetCellText(static_cast<int>(i) + 1, 1, values[i]);
        // The names A, B, C and so on travel with their rows, so reading column 2 after a sort
        // spells out the new order.
        grid.SetCellText(static_cast<int>(i) + 1, 2, std::string(1, char('A' + i)));
    }
}

} // namespace

TEST(GridClipboard, CopyTextTable)
{
    struct Case {
        const char* name;
        CGridCellRange range;
        std::string expected;
    };
    // The range decides whether the heading is copied: rows 1 to 3 are all the rows below it, rows
    // 1 to 2 are not. Cell (3,2) is emptied below, so the whole-column text ends in a blank.
    const Case cases[] = {
        {"a block: no heading, no final line feed", {1, 1, 2, 2}, "r1c1\tr1c2\nr2c1\tr2c2"},
        {"a whole column: its heading first", {1, 2, 3, 2}, "r0c2\nr1c2\nr2c2\n "},
        {"an empty cell copies as a blank", {3, 1, 3, 3}, "r3c1\t \tr3c3"},
    };
    for (const Case& c : cases) {
        CGridCtrl grid;
        Fill(grid, 4, 4);
        grid.SetCellText(3, 2, "");
        grid.SetSelectedRange(c.range);
        std::string text;
        ASSERT_TRUE(grid.GetSelectionText(&text)) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
    CGridCtrl none;
    Fill(none, 4, 4);
    // Without a selection there is no clipboard data at all, not an empty text.
    EXPECT_EQ(none.CopySelection(), nullptr);
    EXPECT_FALSE(none.CanCopy());
}

TEST(GridClipboard, CopyGoesToTheClipboardAsCp932Text)
{
    CGridCtrl grid;
    Fill(grid, 3, 3);
    // The second byte of ソ is 5C, so this text also shows that no byte is treated as a backslash
    // on the way to the clipboard and back.
    grid.SetCellText(1, 1, "表ソ");
    grid.SetSelectedRange(1, 1, 1, 2);
    grid.OnEditCopy();
    EXPECT_EQ(ClipboardText(), "表ソ\tr1c2");
}

TEST(GridClipboard, PasteTable)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> row1, row2;  // columns 1 to 3 of rows 1 and 2 afterwards
    };
    // Lines go down from the target cell and values go right. Cells for which the text has no
    // value keep their old text, which is why the expected rows still hold names such as "r1c3".
    const Case cases[] = {
        {"two lines of two values", "a\tb\nc\td", {"a", "b", "r1c3"}, {"c", "d", "r2c3"}},
        {"a comma separates too", "a,b", {"a", "b", "r1c3"}, {"r2c1", "r2c2", "r2c3"}},
        {"two tabs count as one", "a\t\tb", {"a", "b", "r1c3"}, {"r2c1", "r2c2", "r2c3"}},
        {"values past the last column are dropped", "a\tb\tc\td", {"a", "b", "c"}, {"r2c1", "r2c2", "r2c3"}},
        {"CRLF lines are trimmed", " a \r\nb\r\n", {"a", "r1c2", "r1c3"}, {"b", "r2c2", "r2c3"}},
        {"an empty line empties its first cell", "\nb", {"", "r1c2", "r1c3"}, {"b", "r2c2", "r2c3"}},
        {"a read-only cell inside the block stays", "a\tRO\tc", {"a", "r1c2", "c"}, {"r2c1", "r2c2", "r2c3"}},
    };
    for (const Case& c : cases) {
        CGridCtrl grid;
        Fill(grid, 3, 4);
        // Cell (1,2) keeps this state only in the case whose name contains "read-only"; the next
        // lines lift it for the others.
        grid.SetItemState(1, 2, GRIDSTATE_READONLY);
        if (std::string(c.name).find("read-only") == std::string::npos)
            grid.SetItemState(1, 2, 0);
        ASSERT_TRUE(grid.PasteString(1, 1, c.text)) << c.name;
        EXPECT_EQ((std::vector<std::string>{grid.GetCellText(1, 1), grid.GetCellText(1, 2), grid.GetCellText(1, 3)}),
                  c.row1) << c.name;
        EXPECT_EQ((std::vector<std::string>{grid.GetCellText(2, 1), grid.GetCellText(2, 2), grid.GetCellText(2, 3)}),
                  c.row2) << c.name;
        // The old text "r1c2" means that nothing was written to the cell, either because the line
        // was too short or because the cell is read-only. It must then not be marked as modified.
        EXPECT_EQ(grid.GetItemState(1, 2) & GRIDSTATE_MODIFIED, c.row1[1] == "r1c2" ? 0u : GRIDSTATE_MODIFIED)
            << c.name;
    }
    // A read-only target or grid takes nothing.
    CGridCtrl grid;
    Fill(grid, 3, 3);
    // A single read-only target makes the paste report failure, whereas in the block above the
    // paste succeeded around one.
    grid.SetItemState(1, 1, GRIDSTATE_READONLY);
    EXPECT_FALSE(grid.PasteString(1, 1, "x"));
    grid.SetEditable(false);
    EXPECT_FALSE(grid.PasteString(2, 2, "x"));
    EXPECT_EQ(grid.GetCellText(2, 2), "r2c2");
}

TEST(GridClipboard, CutClearsEditableSelectedCellsOnly)
{
    CGridCtrl grid;
    Fill(grid, 3, 3);
    grid.SetItemState(1, 2, GRIDSTATE_READONLY);
    grid.SetSelectedRange(1, 1, 1, 2);
    grid.OnEditCut();
    // The copy takes both cells, including the read-only one that the cut then leaves as it was.
    EXPECT_EQ(ClipboardText(), "r1c1\tr1c2");
    EXPECT_EQ(grid.GetCellText(1, 1), "");
    EXPECT_TRUE(grid.GetItemState(1, 1) & GRIDSTATE_MODIFIED);
    EXPECT_EQ(grid.GetCellText(1, 2), "r1c2");

    CGridCtrl read_only;
    Fill(read_only, 3, 3);
    read_only.SetEditable(false);
    read_only.SetSelectedRange(1, 1, 2, 2);
    // A known text is put on the clipboard first, so that a refused cut which still copied would
    // show.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    EXPECT_FALSE(read_only.CanCut());
    read_only.OnEditCut();
    EXPECT_EQ(ClipboardText(), "before");
    EXPECT_EQ(read_only.GetCellText(1, 1), "r1c1");
    EXPECT_FALSE(read_only.GetModified());
}

TEST(GridClipboard, SelectAllThenCopyTakesEveryRow)
{
    CGridCtrl grid;
    grid.SetColumnCount(3);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    grid.SetCellText(0, 1, "a");
    grid.SetCellText(0, 2, "b");
    // More rows than 16 bits can count, so a selection keyed by a shortened row number would lose
    // some.
    const int rows = 70000;
    std::vector<std::string> texts;
    std::vector<std::string_view> views;
    for (int r = 0; r < rows; ++r)
        for (const std::string& t : {std::string(), std::to_string(r), std::string("x")})
            texts.push_back(t);
    // The views are taken only when the list of texts is complete, because its growth moves the
    // strings and would leave earlier views dangling.
    for (const std::string& t : texts)
        views.push_back(t);
    grid.AppendRows(views.data(), rows);
    grid.OnEditSelectAll();
    grid.OnEditCopy();
    const std::string text = ClipboardText();
    // Heading and rows make 70,001 lines, which have 70,000 line feeds between them and none at
    // the end.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), rows);  // the heading and every row
    EXPECT_EQ(text.substr(0, 10), "a\tb\n0\tx\n1\t");
    EXPECT_EQ(text.substr(text.size() - 7), "69999\tx");
}

TEST(GridSort, OrderTable)
{
    struct Case {
        const char* name;
        std::vector<std::string> values;
        bool ascending, numeric;
        std::string order;  // the row names afterwards
    };
    // In the signs case -12 comes first, then -0 and 0 as equals in their old order, then +7 and
    // 007 likewise: D, B, E, A, C.
    const Case cases[] = {
        {"text ascending: 10 before 9", {"9", "10"}, true, false, "BA"},
        {"numbers ascending: 9 before 10", {"10", "9"}, true, true, "BA"},
        {"equal keys keep their order", {"2", "1", "2"}, true, false, "BAC"},
        {"equal keys keep their order descending", {"2", "1", "2"}, false, true, "ACB"},
        {"bigint values never wrap", {"3000000000", "10", "-5", "9"}, true, true, "CDBA"},
        {"signs and leading zeros", {"+7", "-0", "007", "-12", "0"}, true, true, "DBEAC"},
        {"text descending, byte order", {"b", "ア", "a"}, false, false, "BAC"},
    };
    for (const Case& c : cases) {
        CGridCtrl grid;
        Fill(grid, 1, 3);
        SetColumn(grid, c.values);
        ASSERT_TRUE(grid.SortColumn(1, c.ascending, c.numeric)) << c.name;
        std::string order;
        for (const std::string& name : Column(grid, 2))
            order += name;
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST(GridSort, NumericSortOfANonIntegerRefusesWithTheMessage)
{
    CGridCtrl grid;
    Fill(grid, 1, 3);
    SetColumn(grid, {"2", "1.5", "1"});
    std::string shown;
    // Starts as a kind that is not expected, so the check below proves that the hook was called.
    platform::BoxKind kind = platform::BoxKind::Error;
    auto old = platform::SetMessageBoxHook([&](platform::BoxKind k, const std::string& text, const std::string&) {
        kind = k;
        shown = text;
        return platform::BoxAnswer::Ok;
    });
    EXPECT_FALSE(grid.SortColumn(1, true, true));
    platform::SetMessageBoxHook(old);
    EXPECT_EQ(shown, "指定された列には数値でない値が含まれているため、並べ替えをすることはできません。");
    EXPECT_EQ(kind, platform::BoxKind::Plain);
    // A refused sort must leave the rows in their old order.
    EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"2", "1.5", "1"}));
}

TEST(GridSort, RowsMoveWholeAndTheNewRecordRowStaysLast)
{
    CGridCtrl grid;
    Fill(grid, 1, 3);
    // The last row is empty, so an ascending text sort would put it first if it took part.
    SetColumn(grid, {"c", "a", "b", ""});
    const int last = grid.GetRowCount() - 1;
    grid.SetCellText(last, 0, ">");
    grid.SetCellData(last, 0, -1);
    // Marker, data, modified flag and height are all set on the row "c", which moves from row 1 to
    // row 3. The checks then look for each of them there.
    grid.SetCellText(1, 0, "*");
    grid.SetCellData(1, 0, 1);
    grid.SetModified(true, 1, 1);
    grid.SetRowHeight(1, 33);
    grid.SetCellData(2, 0, 2);
    ASSERT_TRUE(grid.SortColumn(1, true, false));
    EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"a", "b", "c", ""}));
    EXPECT_EQ(grid.GetCellText(3, 0), "*");
    EXPECT_EQ(grid.GetCellData(3, 0), 1);
    EXPECT_TRUE(grid.GetItemState(3, 1) & GRIDSTATE_MODIFIED);
    EXPECT_EQ(grid.GetRowHeight(3), 33);
    EXPECT_EQ(grid.GetCellData(1, 0), 2);
    EXPECT_EQ(grid.GetCellText(4, 0), ">");
    EXPECT_EQ(grid.GetCellData(4, 0), -1);
}
