// The run kinds and the private messages (UM_*) through which the frame and the
// explorers drive the active SQL window's view (CQelView::SendMessage). Kept below
// the workspace so that the explorers name them without knowing the view.
#pragma once

enum : int {
    RUNKIND_BEGIN = 0,
    RUNKIND_COMMIT = 1,
    RUNKIND_ROLLBACK = 2,
    RUNKIND_EXECUTE = 3,
    RUNKIND_EXPLAIN = 4,
    RUNKIND_RERUN = 5,
};

// The private messages, each with a fixed id of its own.
enum : int {
    UM_SET_EXPORT_FORMAT = 9983,
    UM_SET_READ_ONLY = 9984,
    UM_SET_FIXED_TITLE = 9985,
    UM_CONNECT = 9986,
    UM_INSERT_TEXT = 9987,
    UM_SET_EXPORT_MODE = 9988,
    UM_FETCH_TABLE_DEF = 9989,
    UM_SHOW_ERROR_POS = 9991,
    UM_RUN_SCRIPT = 9992, // wParam: the script, a const std::string* (NULs and all)
    UM_IMPORT_CSV = 9993,
    UM_EXPORT_CSV = 9994,
    UM_SET_NEW_RECORD_ROW = 9995,
    UM_RUN = 9996,
    UM_APPLY_SETTINGS = 9997,
    UM_CANCEL_SQL = 9998,
    UM_FIND_REPLACE = 9999,
};
