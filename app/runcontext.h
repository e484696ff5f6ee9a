// What a run of the statement engine works with (CStatementRunner), handed in
// rather than found through the application object: the driver, the run-state
// flags of the frame, where console text and result rows go, and the settings
// that change what a run does. The documented engine functions (app/runengine.h)
// build it from the view and the frame; tests build it from a fake driver and
// recording sinks.
#pragma once

#include <atomic>
#include <cstdint>

class CConsoleSink;
class CDbDriver;
class CGridRowSink;

struct CRunContext {
    CDbDriver* driver = nullptr;
    // The frame's run state: a cancel asked for, an error position to show, a result
    // in the grid. The engine reads the first and sets the other two.
    std::atomic<uint8_t>* cancel_requested = nullptr;
    std::atomic<uint8_t>* error_pos_valid = nullptr;
    std::atomic<int>* has_result = nullptr;
    CConsoleSink* console = nullptr;
    CGridRowSink* grid = nullptr;
    // Settings: show the grid after a SELECT; the CREATE FUNCTION pre-step's drop
    // of an existing function and quoting of its body (PostgreSQL).
    bool show_grid_on_rows = false;
    bool auto_drop = false;
    bool auto_quote = false;
};
