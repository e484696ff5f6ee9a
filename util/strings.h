// The string table: texts of the workspace by their numeric id, as internal
// (CP932) text. Boxes that take an id (CQelApp::ErrorBoxID and its kin) read it
// here. Any thread; the table is constant.
#pragma once

#include <string>

enum : unsigned {
    IDS_APP_TITLE = 57344,
    IDS_DOC_TEMPLATE = 129,
    IDS_ASK_APPLY_EDITS = 144,
    IDS_ASK_APPLY_EDITS_CAPTION = 145,
    IDS_DISCONNECT_CONFIRM = 147,
    IDS_CONNECTED = 153,
    IDS_DISCONNECTED = 154,
    IDS_CLOSE_WHILE_EXECUTING = 159,
    IDS_LOAD_CLIENT_LIBRARY_FAILED = 162,
    IDS_CONNECT_FAILED = 163,
    IDS_CONFIRM_CLEAR_CONSOLE = 183,
    IDS_FILE_OPEN_ERROR = 257,
    IDS_FILE_WRITE_ERROR = 258,
    IDS_NO_EXECUTING_DOCUMENT = 261,
    IDS_ASK_TRACE_OFF = 285,
    IDS_ASK_TRACE_ON = 286,
};

// The text of `id`; empty when the table has no such entry.
std::string LoadStringId(unsigned id);
