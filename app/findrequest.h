// One find or replace request of the find/replace dialog, sent with
// UM_FIND_REPLACE (by pointer, synchronously: the sender owns it for the call)
// to the active SQL view, or handed to the console pane's column search. The
// view keeps a copy of the last one for F3.
#pragma once

#include <cstdint>
#include <string>

struct CFindRequest {
    enum : int { ACTION_NONE = -1, ACTION_FIND = 0, ACTION_REPLACE = 1, ACTION_REPLACE_ALL = 2 };
    // Indices of the dialog's direction list.
    enum : int { DIR_DOWN = 0, DIR_UP = 1, DIR_WHOLE = 2 };

    int action = ACTION_NONE; // a receiver's stored copy holds ACTION_NONE until its first request
    std::string find_text;    // internal text
    std::string replace_text;
    int direction = DIR_WHOLE;
    uint8_t match_case = 0;
    uint8_t whole_word = 0;
    uint8_t in_selection = 0; // replace all only
};
