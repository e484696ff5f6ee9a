// Where the engine puts a result set: the names, then the rows in batches, then
// the end. The console pane's grid implements it (CConsoleGridSink), handing
// each step to the UI thread; engine tests record what arrives.
//
// Called from the run's thread only, in this order: Begin, then NextRow/Flush
// any number of times, then End (also after a failure or a cancel).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGridRowSink {
public:
    virtual ~CGridRowSink() = default;

    // A new result: the grid emptied, `names` as its heading (names[0] is the
    // marker column's), drawing held until End.
    virtual void Begin(const std::vector<std::string>& names) = 0;
    // The cells of the next row (as many as names), to be filled by the caller;
    // column 0 is the marker and stays empty. `data` is the row's number.
    virtual std::string* NextRow(std::intptr_t data) = 0;
    // True when the rows taken since the last Flush should be handed over.
    virtual bool Full() const = 0;
    // Hands the rows taken so far to the grid.
    virtual void Flush() = 0;
    // Sizes one column to its text (before End); one call per column so that a
    // cancel can come between.
    virtual void AutoSizeColumn(int col) = 0;
    // The last rows are in and the grid draws again (after a failure too).
    virtual void End() = 0;

    // Whether the user may edit the result's cells.
    virtual void SetEditable(bool editable) = 0;
    // Appends the row in which the user types a new record (">").
    virtual void AddNewRecordRow() = 0;
    // Brings the grid to the front of the console pane.
    virtual void Show() = 0;
};
