// Rows laid out in shared blocks: they behave as rows of their own through every
// change, a block goes with its last row, and rows built on another thread join a
// grid as the grid's own bulk fill would make them.
#include "controls/gridctrl.h"
#include "controls/gridrow.h"
#include "controls/gridrowblock.h"
#include "controls/gridrowbuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// What a row should hold.
struct RowModel {
    // Parallel vectors, one entry per column, so their sizes change together. A meta word has the
    // state bits at the bottom and the format index from kFormatShift up.
    std::vector<std::string> texts;
    std::vector<std::uint32_t> metas;
    std::intptr_t data0 = 0;
    // Words of columns 1 and up; a column without an entry reads as 0. Column 0's word is only
    // ever in data0.
    std::map<int, std::intptr_t> data;
};

// Checks one row against its model. The ASSERT on the width comes first because the loop indexes
// the model's vectors by the row's own column count. A failed ASSERT leaves only this helper, so a
// caller that wants to stop must look at HasFailure itself.
void ExpectRow(const CGridRow& row, const RowModel& model, const std::string& step)
{
    ASSERT_EQ(row.Columns(), static_cast<int>(model.texts.size())) << step;
    for (int c = 0; c < row.Columns(); ++c) {
        EXPECT_EQ(row.Text(c), model.texts[c]) << step << " column " << c;
        EXPECT_EQ(row.State(c), model.metas[c] & CGridRow::kStateMask) << step << " column " << c;
        EXPECT_EQ(row.FormatIndex(c), model.metas[c] >> CGridRow::kFormatShift) << step << " column " << c;
        const auto it = model.data.find(c);
        EXPECT_EQ(row.Data(c), c == 0 ? model.data0 : (it == model.data.end() ? 0 : it->second)) << step;
    }
}

// The views point into the strings of texts, which must outlive them and stay unchanged while they
// are in use.
std::vector<std::string_view> Views(const std::vector<std::string>& texts)
{
    return std::vector<std::string_view>(texts.begin(), texts.end());
}

std::string RowText(int row, int col) { return "r" + std::to_string(row) + "c" + std::to_string(col); }

} // namespace

TEST(GridRowBlock, RowsInABlockChangeAsRowsOfTheirOwn)
{
    // Rows 0-3 share a block and its meta word set, row 4 has texts past 64 KiB
    // (wide offsets), row 5 is a row of its own. Seeded random changes, each
    // followed by a check of every row, so a change that leaks into a neighbour
    // sharing the set shows at once.
    const int cols = 4;
    std::vector<RowModel> models(6);
    std::vector<CGridRow> rows;
    CGridRowBuilder builder;
    // Neighbouring columns start with different words: plain, format 2, plain, read-only. A word
    // read from the wrong column therefore shows.
    const std::uint32_t base[] = {0, CGridRow::MakeMeta(0, 2), 0, CGridRow::MakeMeta(GRIDSTATE_READONLY, 0)};
    for (int r = 0; r < 6; ++r) {
        RowModel& m = models[r];
        for (int c = 0; c < cols; ++c)
            m.texts.push_back(RowText(r, c));
        if (r == 4)
            m.texts[2] = std::string(70000, 'w');
        m.metas.assign(base, base + cols);
        m.data0 = 100 + r;
        // Taken only once the model's texts are final: replacing or adding a string after this
        // could leave a view pointing at freed characters.
        const auto views = Views(m.texts);
        if (r < 5) {
            rows.push_back(builder.Build(views.data(), cols, m.data0, base));
        } else {
            rows.emplace_back(views.data(), base, cols);
            rows.back().SetData(0, m.data0);
        }
    }
    // Checks the setup itself. If rows 0 and 3 did not share a block, the random changes below
    // would prove nothing about sharing.
    ASSERT_NE(rows[0].Block(), nullptr);
    EXPECT_EQ(rows[0].Block(), rows[3].Block());
    EXPECT_EQ(rows[5].Block(), nullptr);
    builder.Close();

    std::uint32_t seed = 2718;
    // Linear congruential generator on wrapping unsigned arithmetic. The shift drops the low bits,
    // which repeat with short periods. The result lies in 0 to n - 1, and n must not be 0.
    auto next = [&seed](std::size_t n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint32_t>((seed >> 8) % n);
    };
    for (int step = 0; step < 3000; ++step) {
        const int r = static_cast<int>(next(6));
        RowModel& m = models[r];
        CGridRow& row = rows[r];
        const int width = static_cast<int>(m.texts.size());
        if (width == 0)
            continue;
        const int c = static_cast<int>(next(width));
        // Read before the change, so the cases below can tell whether the change itself moved the
        // row out of its block.
        const bool was_in_block = row.Block() != nullptr;
        std::string what;
        switch (next(9)) {
        case 0: case 1: { // shorter or empty text: stays where it is
            // The + 1 lets the full length be drawn too: for \"r2c1\", next(5) gives 0 to 4, from
            // an emptied text to an unchanged one.
            const std::string text = m.texts[c].substr(0, next(m.texts[c].size() + 1));
            row.SetText(c, text);
            m.texts[c] = text;
            what = "shorter text";
            EXPECT_EQ(row.Block() != nullptr, was_in_block);
            break;
        }
        case 2: { // longer text
            const std::string text = m.texts[c] + std::string(1 + next(5), char('a' + next(26)));
            row.SetText(c, text);
            m.texts[c] = text;
            what = "longer text";
            // Holds even where the new text would fit the room the first one had: \"r1c2\" cut to
            // \"r\" and then grown to \"rab\" has only three characters, yet the row is expected
            // to have left its block.
            EXPECT_EQ(row.Block(), nullptr);
            break;
        }
        case 3: case 4: { // state bits, often back to what they were
            // Half the time no state at all, otherwise exactly one of the four lowest bits. The
            // new state replaces the old one whole, while the format index in the same word must
            // survive, as the model's mask shows.
            const std::uint32_t state = next(2) ? 0 : (1u << next(4));
            row.SetState(c, state);
            m.metas[c] = (m.metas[c] & ~CGridRow::kStateMask) | state;
            what = "state";
            EXPECT_EQ(row.Block() != nullptr, was_in_block);
            break;
        }
        case 5: {
            // Formats 0 to 3, the mirror of the state case: here the state bits must survive and
            // the index is replaced.
            const std::uint32_t index = next(4);
            row.SetFormatIndex(c, index);
            m.metas[c] = (m.metas[c] & CGridRow::kStateMask) | (index << CGridRow::kFormatShift);
            what = "format";
            break;
        }
        case 6: case 7: {
            // A third of the draws are 0, so words are often set back to the value that the model
            // keeps as no entry. The others lie between -500 and 499.
            const std::intptr_t value = next(3) == 0 ? 0 : std::intptr_t(next(1000)) - 500;
            row.SetData(c, value);
            if (c == 0)
                m.data0 = value;
            else if (value == 0)
                m.data.erase(c);
            else
                m.data[c] = value;
            what = "data";
            break;
        }
        default: { // another width, rarely
            // Reached by one step in nine and passed by one in ten of those, so about 33 of the
            // 3000 steps change a width. The continue goes on to the next step of the outer loop
            // and skips the checks, as nothing has changed.
            if (next(10) != 0)
                continue;
            // One column more or less, but never below one, so next(width) above has no zero to
            // divide by. A one-column row asked to shrink keeps its width.
            const int to = std::max(1, width + (next(2) ? 1 : -1));
            // Meta words for the added columns, the first for the first new column. Growth is by
            // one, so only more[0] reaches the model; the new column starts with an empty text and
            // a data word of 0.
            const std::uint32_t more[] = {CGridRow::MakeMeta(GRIDSTATE_MODIFIED, 1), 0};
            row.Resize(to, more);
            for (int k = width; k < to; ++k) {
                m.texts.emplace_back();
                m.metas.push_back(more[k - width]);
            }
            m.texts.resize(size_t(to));
            m.metas.resize(size_t(to));
            // Forgets the words of the lost columns. Otherwise a column that is dropped and later
            // added again would be expected to have its old word instead of 0.
            std::erase_if(m.data, [to](const auto& p) { return p.first >= to; });
            what = "width";
            break;
        }
        }
        for (int k = 0; k < 6; ++k)
            ExpectRow(rows[k], models[k], "step " + std::to_string(step) + " (" + what + " of row " +
                                              std::to_string(r) + ") row " + std::to_string(k));
        // Stops at the first step that went wrong, since the models and rows would stay apart and
        // every later step would report it again.
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(GridRowBlock, ABlockGoesWithItsLastRowAndALargeRowStandsAlone)
{
    // Later counts are compared with this number, not with zero, so blocks alive before the test
    // do not matter.
    const long before = CGridRowBlock::Live();
    std::vector<CGridRow> rows;
    {
        // The builder has to be gone before the counts below: they expect exactly the blocks that
        // rows refer to, and a live builder holds one of its own.
        CGridRowBuilder builder;
        // 300 characters in each of 10000 rows make 3 million, enough to spread the rows over
        // several blocks.
        const std::string pad(300, 'p');
        for (int r = 0; r < 10000; ++r) {
            const std::string a = std::to_string(r);
            const std::string_view texts[] = {a, pad, "x"};
            rows.push_back(builder.Build(texts, 3, r));
        }
        // Ten characters more than a whole block's size, so this row cannot go into any block.
        const std::string huge(CGridRowBlock::kBytes + 10, 'h');
        const std::string_view texts[] = {"big", huge, ""};
        rows.push_back(builder.Build(texts, 3, -1));
        EXPECT_EQ(rows.back().Block(), nullptr);
        EXPECT_EQ(rows.back().Text(1), huge);
        EXPECT_EQ(rows.back().Data(0), -1);
        // The builder holds its open block even when no row of it is left.
        const std::string_view one[] = {"a"};
        CGridRow lone = builder.Build(one, 1, 0);
        // Counted while lone still exists. An equal count after its release shows that the
        // builder, not the row, keeps the block.
        const long with_lone = CGridRowBlock::Live();
        lone = CGridRow();
        EXPECT_EQ(CGridRowBlock::Live(), with_lone);
    }
    std::set<CGridRowBlock*> blocks;
    // Leaves out the last row, the huge one, whose Block() is null.
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        blocks.insert(rows[i].Block());
        ASSERT_EQ(rows[i].Text(0), std::to_string(i));
        ASSERT_EQ(rows[i].Data(0), static_cast<std::intptr_t>(i));
    }
    EXPECT_EQ(blocks.count(nullptr), 0u);
    EXPECT_GE(blocks.size(), 3u);
    // Exactly one live block for each distinct one found in the rows: none was left behind when
    // the builder was destroyed.
    EXPECT_EQ(CGridRowBlock::Live(), before + static_cast<long>(blocks.size()));
    // All rows of the first block but its last: the block stays, then goes.
    CGridRowBlock* first = rows[0].Block();
    size_t last_of_first = 0;
    // Counts on the rows of a block being neighbours, as they were built in order. The huge row at
    // the end has no block, so the loop stops before the index passes the end.
    while (rows[last_of_first + 1].Block() == first)
        ++last_of_first;
    // Releases rows 0 to last_of_first - 1. The one row left must keep both the block and its
    // readable text, and only its own release lowers the count by one.
    for (size_t i = 0; i < last_of_first; ++i)
        rows[i] = CGridRow();
    EXPECT_EQ(CGridRowBlock::Live(), before + static_cast<long>(blocks.size()));
    EXPECT_EQ(rows[last_of_first].Text(0), std::to_string(last_of_first));
    rows[last_of_first] = CGridRow();
    EXPECT_EQ(CGridRowBlock::Live(), before + static_cast<long>(blocks.size()) - 1);
    rows.clear();
    EXPECT_EQ(CGridRowBlock::Live(), before);
}

TEST(GridRowBlock, RowsBuiltOnAWorkerJoinTheGridAsItsOwnFillMakesThem)
{
    const long before = CGridRowBlock::Live();
    const int cols = 3, count = 12000;
    std::vector<std::string> texts(size_t(count) * cols);
    std::vector<std::intptr_t> data0(count);
    for (int r = 0; r < count; ++r) {
        data0[r] = r + 1;
        // 12000 rows share 1009 possible keys, about twelve rows to a key, so the sort below meets
        // many ties and both grids must order them alike. Column 0 stays empty.
        texts[size_t(r) * cols + 1] = std::to_string((r * 7919) % 1009);
        // Lengths run from 0 to 96, so every 97th row has an empty text here as well.
        texts[size_t(r) * cols + 2] = std::string(size_t(r % 97), char('a' + r % 26));
    }
    std::vector<CGridRow> built;
    std::thread worker([&] {
        // Lives inside the thread's function, so its hold on the open block has ended by the time
        // join returns. The main thread reads built only after that join.
        CGridRowBuilder builder;
        for (int r = 0; r < count; ++r) {
            const std::vector<std::string_view> views(texts.begin() + r * cols, texts.begin() + (r + 1) * cols);
            built.push_back(builder.Build(views.data(), cols, data0[r]));
        }
    });
    worker.join();

    CGridCtrl own, handed;
    for (CGridCtrl* g : {&own, &handed}) {
        g->SetColumnCount(cols);
        g->SetRowCount(1);
        g->SetFixedRowCount(1);
        g->SetFixedColumnCount(1);
        g->SetCellText(0, 1, "N");
    }
    const auto views = Views(texts);
    // Row 0 is the header, so the appended rows begin at index 1 by either way of filling.
    EXPECT_EQ(own.AppendRows(views.data(), count, data0.data()), 1);
    EXPECT_EQ(handed.AppendRows(std::move(built)), 1);
    EXPECT_TRUE(built.empty());

    // Compares row counts first, so the cell loops stay within both grids. A failed ASSERT returns
    // from this lambda only, and the test goes on to its next stage.
    auto expect_same = [&](const std::string& step) {
        ASSERT_EQ(handed.GetRowCount(), own.GetRowCount()) << step;
        for (int r = 0; r < own.GetRowCount(); ++r)
            for (int c = 0; c < cols; ++c) {
                ASSERT_EQ(handed.GetCellText(r, c), own.GetCellText(r, c)) << step << " " << r << "," << c;
                ASSERT_EQ(handed.GetCellData(r, c), own.GetCellData(r, c)) << step << " " << r << "," << c;
                ASSERT_EQ(handed.GetItemState(r, c), own.GetItemState(r, c)) << step << " " << r << "," << c;
                ASSERT_EQ(handed.GetItemFormat(r, c), own.GetItemFormat(r, c)) << step << " " << r << "," << c;
            }
    };
    expect_same("appended");
    for (CGridCtrl* g : {&own, &handed}) {
        // The edits come before the sort, while row numbers still match the source: row 5 came
        // from r = 4 with four characters here, so its text grows, and row 6 loses its five. The
        // deletion and insertion then work on the sorted order.
        g->SetCellText(5, 2, "a text longer than any of the fetched ones");
        g->SetCellText(6, 2, "");
        g->SetModified(true, 7, 1);
        g->SetItemState(8, 2, GRIDSTATE_READONLY);
        g->SetCellData(9, 2, 42);
        g->SetFocusCell(10, 1);
        g->SortColumn(1, false, true);
        g->DeleteRow(3);
        g->InsertRow("+", 4);
    }
    expect_same("edited, sorted, a row deleted and one inserted");
    for (CGridCtrl* g : {&own, &handed}) {
        g->SetModified(false);
        g->SetColumnCount(cols + 1);
        g->SetCellText(2, cols, "new column");
    }
    expect_same("modified marks cleared and a column added");
    std::string own_text, handed_text;
    own.SelectAllCells();
    handed.SelectAllCells();
    ASSERT_TRUE(own.GetSelectionText(&own_text));
    ASSERT_TRUE(handed.GetSelectionText(&handed_text));
    // A plain comparison, as EXPECT_EQ would print both texts of some 12000 rows on failure.
    EXPECT_TRUE(handed_text == own_text);
    own.SetRowCount(1);
    handed.SetRowCount(1);
    EXPECT_EQ(CGridRowBlock::Live(), before);
}

namespace {

// A grid whose cells can own an object of the subclass's (its address in the
// cell data), freed when the grid clears the cell, as a subclass with resources
// of its own per cell would do.
class EntryGrid : public CGridCtrl {
public:
    static inline int live = 0;
    struct Entry {
        Entry() { ++live; }
        ~Entry() { --live; }
    };
    // Frees the entry already there before storing a new one; deleting null does nothing, so a
    // word of 0 is fine. Every data word in this grid must be 0 or the address of an Entry.
    void Attach(int row, int col)
    {
        delete reinterpret_cast<Entry*>(GetCellData(row, col));
        SetCellData(row, col, reinterpret_cast<std::intptr_t>(new Entry));
    }

protected:
    void ClearCellEntry(int row, int col) override
    {
        delete reinterpret_cast<Entry*>(GetCellData(row, col));
        // Zeroed after the delete, so a second clearing of the same cell finds null and not a
        // freed address.
        SetCellData(row, col, 0);
        CGridCtrl::ClearCellEntry(row, col);
    }
};

} // namespace

TEST(GridRowBlock, EmptyingLetsBlocksGoAndStillClearsASubclasssCells)
{
    const long before = CGridRowBlock::Live();
    const int cols = 3, count = 30000;
    std::vector<std::string> texts(size_t(count) * cols);
    for (int r = 0; r < count; ++r) {
        texts[size_t(r) * cols + 1] = std::to_string(r + 1);
        texts[size_t(r) * cols + 2] = std::string(100, char('a' + r % 26));
    }
    const auto views = Views(texts);
    CGridCtrl plain;
    EntryGrid with_entries;
    // The cast gives both list elements the same type, which a braced list in a range-based for
    // needs.
    for (CGridCtrl* grid : {&plain, static_cast<CGridCtrl*>(&with_entries)}) {
        const bool entries = grid == &with_entries;
        const std::string which = entries ? "with entries" : "plain";
        // Expects a grid with at most its header row, so that the append lands at 1. On the second
        // call row 0 still has its entry from the first, which Attach frees before putting in a
        // new one.
        auto fill = [&] {
            grid->SetColumnCount(cols);
            grid->SetRowCount(1);
            grid->SetFixedRowCount(1);
            ASSERT_EQ(grid->AppendRows(views.data(), count), 1);
            ASSERT_GT(CGridRowBlock::Live(), before + 2) << which;
            // Rows edited out of their block, with texts and data of their own.
            grid->SetCellText(7, 2, std::string(300, 'L'));
            grid->SetCellText(count - 1, 1, std::string(300, 'M'));
            // Only the plain grid gets a bare number as cell data; the other would later delete it
            // as a pointer.
            if (!entries) {
                grid->SetCellData(9, 2, 9);
                return;
            }
            // In the blocks' column-0 words, in rows of their own and in row 0.
            for (int r = 0; r <= count; r += 1000)
                with_entries.Attach(r, 0);
            with_entries.Attach(9, 2);
            with_entries.Attach(count - 1, 1);
        };
        fill();
        const int kept = count / 2 + 17;  // a cut inside a block
        grid->SetRowCount(kept);
        ASSERT_EQ(grid->GetRowCount(), kept);
        EXPECT_GT(CGridRowBlock::Live(), before) << which;
        // Samples every 331st row. Row r came from source row r - 1, as the header takes index 0.
        for (int r = 1; r < kept; r += 331) {
            ASSERT_EQ(grid->GetCellText(r, 1), texts[size_t(r - 1) * cols + 1]) << which << " row " << r;
            ASSERT_EQ(grid->GetCellText(r, 2), r == 7 ? std::string(300, 'L') : texts[size_t(r - 1) * cols + 2]);
        }
        EXPECT_EQ(grid->GetCellText(kept - 1, 1), std::to_string(kept - 1));
        EXPECT_NE(grid->GetCellData(9, 2), 0);
        if (entries) {
            // With kept = 15017, rows 0, 1000 up to 15000 have 16 entries and cell (9, 2) one
            // more: 15016 / 1000 + 2 = 17. The entries past the cut must have been freed.
            EXPECT_EQ(EntryGrid::live, (kept - 1) / 1000 + 2);  // rows 0, 1000, ... and (9, 2)
        }
        grid->SetRowCount(1);
        EXPECT_EQ(CGridRowBlock::Live(), before) << which;
        if (entries) {
            EXPECT_EQ(EntryGrid::live, 1) << "row 0's";
        }
        fill();
        // Unlike SetRowCount(1), this also clears row 0, so its entry goes too and the count
        // reaches 0.
        grid->DeleteAllItems();
        EXPECT_EQ(CGridRowBlock::Live(), before) << which;
        EXPECT_EQ(EntryGrid::live, 0) << which;
    }
}
