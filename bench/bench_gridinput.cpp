// Grid input benchmark: on a 1,000,000-row result, the cost of a Down key press,
// a Page Down and a wheel notch at the top and deep in the result (they must be
// the same), and of a Shift+click that selects 100,000 rows at once.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_gridinput [rows]
#include "controls/gridctrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds; the callers below multiply by 1,000 to get microseconds.
double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Loads numeric texts in batches through AppendRows, below one fixed heading row that is left
// blank.
void Fill(CGridCtrl& grid, int rows, int cols)
{
    grid.SetColumnCount(cols);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    const int batch = 500;
    std::vector<std::string> storage(static_cast<size_t>(batch) * cols);
    std::vector<std::string_view> texts(storage.size());
    // A scoped object, in effect until Fill returns, so it spans every batch.
    CGridCtrl::CRedrawOff off(grid);
    grid.ReserveRows(rows + 1);
    for (int done = 0; done < rows; done += batch) {
        const int n = std::min(batch, rows - done);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < cols; ++c) {
                // Different for each row: done = 500, i = 2, c = 3 gives 502 * 31 + 3 = 15565. A
                // million rows reach about 31 million, well within int.
                storage[static_cast<size_t>(i) * cols + c] = std::to_string((done + i) * 31 + c);
                texts[static_cast<size_t>(i) * cols + c] = storage[static_cast<size_t>(i) * cols + c];
            }
        // The strings are reused by the next batch, so the views are good only during this call.
        grid.AppendRows(texts.data(), n);
    }
}

// Microseconds per key press, the focus starting at row.
double KeyUs(CGridCtrl& grid, int row, int key, int presses)
{
    // Focus and scroll position are set before the clock starts, so the jump to the row is not
    // counted.
    grid.SetFocusCell(row, 1);
    grid.EnsureVisible(row, 1);
    const auto start = Clock::now();
    for (int i = 0; i < presses; ++i) {
        // A new event for each press, since handling one changes its accepted flag. sendEvent
        // delivers it at once and does not take ownership, so it can live on the stack.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&grid, &event);
    }
    // Run once after the loop but inside the timing, so repaints still pending are shared among
    // all presses.
    QApplication::processEvents();
    return Ms(start) * 1000.0 / presses;
}

// Microseconds per wheel notch. Unlike KeyUs, it processes events after each notch, so repaints
// are not left to pile up until the end.
double WheelUs(CGridCtrl& grid, int row, int notches)
{
    // Going to the top first gives each run the same starting point, whatever the previous one
    // left.
    grid.SetScrollPos32(SB_VERT, 0);
    grid.EnsureVisible(row, 1);
    const QPoint p(100, 100);
    const auto start = Clock::now();
    for (int i = 0; i < notches; ++i) {
        // An angle delta of 120 is one notch of a standard wheel; the minus sign scrolls down.
        QWheelEvent event(QPointF(p), QPointF(grid.viewport()->mapToGlobal(p)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid.viewport(), &event);
        QApplication::processEvents();
    }
    return Ms(start) * 1000.0 / notches;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    CGridCtrl grid;
    grid.resize(1200, 800);
    grid.show();
    Fill(grid, rows, 10);
    QApplication::processEvents();
    // 900,000 for a million rows, which leaves 100,000 rows below for the key presses and notches
    // to move through.
    const int deep = rows - rows / 10;

    std::printf("rows %d\n", rows);
    // C++ does not fix the order in which the two calls run. That does no harm, because each sets
    // its own focus and scroll position.
    std::printf("Down key       top %8.2f us  deep %8.2f us\n", KeyUs(grid, 1, Qt::Key_Down, 2000),
                KeyUs(grid, deep, Qt::Key_Down, 2000));
    std::printf("Page Down      top %8.2f us  deep %8.2f us\n", KeyUs(grid, 1, Qt::Key_PageDown, 200),
                KeyUs(grid, deep, Qt::Key_PageDown, 200));
    std::printf("wheel notch    top %8.2f us  deep %8.2f us\n", WheelUs(grid, 1, 200), WheelUs(grid, deep, 200));

    // Shift+click from the focus cell to a cell 100,000 rows further down.
    const int span = std::min(100000, rows - 1);
    // For a million rows this is 900,000 - 100,000 = 800,000. The lower bound of 1 keeps small
    // grids off the heading row.
    const int from = std::max(1, deep - span);
    grid.SetFocusCell(from, 1);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, 40), QPointF(60, 40), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    grid.EnsureVisible(from, 1);
    QApplication::sendEvent(grid.viewport(), &press);  // anchors the selection at the focus cell
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 40), QPointF(60, 40), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &release);
    // Read back from the grid, because the cell under (60, 40) after scrolling need not be in row
    // from.
    const CGridCellPos anchor = grid.GetFocusCell();
    // The target has to be on screen before its rectangle can be clicked. This scrolling is done
    // before the clock starts.
    grid.EnsureVisible(anchor.row + span, 1);
    QRect rect;
    grid.GetCellRect(anchor.row + span, 5, &rect);
    const auto start = Clock::now();
    QMouseEvent shift_press(QEvent::MouseButtonPress, QPointF(rect.center()), QPointF(rect.center()),
                            Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(grid.viewport(), &shift_press);
    QMouseEvent shift_release(QEvent::MouseButtonRelease, QPointF(rect.center()), QPointF(rect.center()),
                              Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    QApplication::sendEvent(grid.viewport(), &shift_release);
    // Still inside the timing, so a repaint queued by the selection counts too.
    QApplication::processEvents();
    const double shift_ms = Ms(start);
    // Both end rows count, so a click 100,000 rows below the anchor reports 100,001 rows.
    std::printf("Shift+click    %d rows x 5 columns selected (%zu cells) in %.1f ms\n",
                grid.GetSelectedCellRange().max_row - grid.GetSelectedCellRange().min_row + 1,
                grid.GetSelectedCount(), shift_ms);
    return 0;
}
