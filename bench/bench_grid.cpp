// Grid benchmark: fills 1,000,000 rows x 10 text cells through the bulk path the
// engine uses (batches of 500 rows), reports the time and the peak memory, then
// paints the grid off-screen at the top and scrolled to the last row.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_grid [rows]
#include "controls/gridctrl.h"
#include "controls/gridrowblock.h"

#include <QApplication>
#include <QImage>
#include <QRect>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds since a start point. The steady clock never goes back, so a change of
// the system time can't distort a measurement.
double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
long StatusKb(const char* key)
{
    // The colon in the prefix makes the whole key match, not just its beginning. atol skips the
    // blanks after it and stops before "kB". Where the file or the key is missing the result is
    // -1, which callers print or subtract like any other number.
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

// Mean time of one full render into an off-screen image of the grid's size. The first render is
// left out of the mean.
double PaintMs(CGridCtrl& grid, int repeats)
{
    QImage image(grid.size(), QImage::Format_RGB32);
    grid.render(&image);  // warm up fonts and caches
    const auto start = Clock::now();
    for (int i = 0; i < repeats; ++i)
        grid.render(&image);
    return Ms(start) / repeats;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication is constructed, which picks the platform plugin then. A
    // value already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int cols = 10;
    const int batch = 500;

    CGridCtrl grid;
    grid.resize(1200, 800);
    grid.show();
    grid.SetColumnCount(cols);
    // The grid starts with just the heading row, fixed at index 0, so appended data rows begin at
    // index 1.
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    for (int c = 0; c < cols; ++c)
        grid.SetCellText(0, c, "COLUMN_" + std::to_string(c));

    // Texts like a result set: numbers, short names, a date.
    std::vector<std::string> storage(static_cast<size_t>(batch) * cols);
    // These views point into storage, which keeps its size for the whole fill. Only the strings
    // inside it are rewritten, batch after batch.
    std::vector<std::string_view> texts(storage.size());
    std::vector<std::intptr_t> markers(batch);
    long long text_bytes = 0;
    const long rss_before = StatusKb("VmRSS");
    const auto fill_start = Clock::now();
    // Redrawing stays off for the whole fill. The call that turns it back on falls inside the
    // timed span.
    grid.SetRedraw(false);
    // One more than the data rows, for the heading.
    grid.ReserveRows(rows + 1);
    for (int done = 0; done < rows; done += batch) {
        // The last batch may be short: 1,200 rows go in as 500, 500 and 200.
        const int n = std::min(batch, rows - done);
        for (int i = 0; i < n; ++i) {
            // Row 0 is the heading, so with done = 500 and i = 0 this is row 501.
            const int row = done + i + 1;
            markers[i] = row;
            for (int c = 0; c < cols; ++c) {
                std::string& s = storage[static_cast<size_t>(i) * cols + c];
                switch (c) {
                case 0: s.clear(); break;
                case 1: s = std::to_string(row); break;
                case 2: s = "name_" + std::to_string(row % 9973); break;
                // The day runs from 10 to 28, so it always has two digits and exists in December.
                case 3: s = "2026-12-" + std::to_string(10 + row % 19); break;
                // The LL suffix makes the product 64-bit: row 1,000,000 gives 7,919,000,000, too
                // large for a 32-bit int.
                default: s = std::to_string((row * 7919LL + c) % 1000003); break;
                }
                // Set after the assignment, because assigning can change the string's length and
                // move its buffer.
                texts[static_cast<size_t>(i) * cols + c] = s;
                text_bytes += static_cast<long long>(s.size());
            }
        }
        // The next batch overwrites storage and markers, so the grid must have taken what it needs
        // by the time this returns.
        grid.AppendRows(texts.data(), n, markers.data());
    }
    grid.SetRedraw(true, true);
    const double fill_ms = Ms(fill_start);
    // The peak covers the whole process and never falls, so it is read before the later steps and
    // the second grid can raise it.
    const long hwm = StatusKb("VmHWM");
    const long rss_after = StatusKb("VmRSS");

    const auto size_start = Clock::now();
    grid.AutoSizeColumns();
    const double size_ms = Ms(size_start);

    grid.verticalScrollBar()->setValue(0);
    const double top_ms = PaintMs(grid, 20);
    grid.EnsureVisible(grid.GetRowCount() - 1, 1);
    // Printed with the paint time, to show how far down the grid really was.
    const int top_row = grid.GetTopLeftNonFixedCell().row;
    const double bottom_ms = PaintMs(grid, 20);

    const int shown_rows = grid.GetRowCount() - 1;
    // Resident memory just before the selection. The difference taken afterwards is an estimate,
    // as it counts whatever else the process gained meanwhile.
    const long rss_before_select = StatusKb("VmRSS");
    const auto select_start = Clock::now();
    grid.SelectAllCells();
    const double select_ms = Ms(select_start);
    const long select_kb = StatusKb("VmRSS") - rss_before_select;
    const size_t selected = grid.GetSelectedCount();
    const auto reset_start = Clock::now();
    grid.ResetSelectedRange();
    const double reset_ms = Ms(reset_start);
    // A click on a cell after select-all: the focus moves and one cell is selected.
    grid.SelectAllCells();
    // The grid was left at the last row, so it scrolls back up to bring cell (2, 2) on screen
    // before its rectangle is asked for.
    grid.EnsureVisible(1, 1);
    QRect cell;
    grid.GetCellRect(2, 2, &cell);
    const auto click_start = Clock::now();
    // The handlers are called directly, so event delivery is not part of the click time.
    grid.OnLButtonDown(Qt::NoModifier, cell.center());
    grid.OnLButtonUp(cell.center());
    const double click_ms = Ms(click_start);
    const size_t after_click = grid.GetSelectedCount();
    // Drops the click's selection before the clock starts, so that work stays out of the clearing
    // time.
    grid.ResetSelectedRange();
    const auto clear_start = Clock::now();
    grid.SetRedraw(false);
    grid.SetRowCount(1);  // what a new run does to the previous result
    grid.SetRedraw(true, true);
    const double clear_ms = Ms(clear_start);
    // Read before the second grid exists, so that grid's rows can't add to the count.
    const long blocks_left = CGridRowBlock::Live();

    // The same texts cell by cell, on a tenth of the rows, for comparison.
    const int single_rows = std::max(1, rows / 10);
    CGridCtrl single;
    single.SetColumnCount(cols);
    const auto single_start = Clock::now();
    single.SetRedraw(false);
    // All rows are created first and then filled one cell at a time, unlike the bulk path. Row 0
    // stays empty, in place of the heading.
    single.SetRowCount(single_rows + 1);
    for (int r = 1; r <= single_rows; ++r) {
        // Column 0 gets the row number as data and no text, matching the markers and empty texts
        // of the bulk fill. The other columns use the same formulas.
        single.SetCellData(r, 0, r);
        single.SetCellText(r, 1, std::to_string(r));
        single.SetCellText(r, 2, "name_" + std::to_string(r % 9973));
        single.SetCellText(r, 3, "2026-12-" + std::to_string(10 + r % 19));
        for (int c = 4; c < cols; ++c)
            single.SetCellText(r, c, std::to_string((r * 7919LL + c) % 1000003));
    }
    single.SetRedraw(true, true);
    const double single_ms = Ms(single_start);

    std::printf("rows %d x %d columns\n", shown_rows, cols);
    std::printf("fill (bulk, batches of %d): %.0f ms\n", batch, fill_ms);
    std::printf("fill cell by cell (SetRowCount + SetCellText), %d rows: %.0f ms\n", single_rows, single_ms);
    std::printf("memory: VmHWM %ld kB; grid ~%ld kB (%.1f bytes a cell)\n", hwm, rss_after - rss_before,
                (rss_after - rss_before) * 1024.0 / (double(rows) * cols));
    // Growth in kB turned into bytes per row: 200,000 kB over 1,000,000 rows is 204.8 bytes.
    // Subtracting the mean text length leaves the overhead.
    const double row_bytes = (rss_after - rss_before) * 1024.0 / rows;
    std::printf("a row: ~%.0f bytes, of which text %.0f, the rest %.0f (its height included)\n", row_bytes,
                double(text_bytes) / rows, row_bytes - double(text_bytes) / rows);
    std::printf("autosize all columns: %.0f ms\n", size_ms);
    std::printf("paint at top: %.2f ms; at the last row (top row %d): %.2f ms\n", top_ms, top_row, bottom_ms);
    std::printf("select all: %.3f ms, ~%ld kB (%zu cells); clear it: %.3f ms; a click after select all: %.3f ms"
                " (%zu cell selected); target < 5 ms each\n",
                select_ms, select_kb, selected, reset_ms, click_ms, after_click);
    std::printf("back to the heading row: %.0f ms (row blocks left: %ld)\n", clear_ms, blocks_left);
    return 0;
}
