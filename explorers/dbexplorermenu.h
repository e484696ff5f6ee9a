// The DB explorer's context menu (menu 166): its items in resource order and how
// they are trimmed for the clicked item (connection, level, object kind, database
// kind, the favourites setting), with the separators and check marks the menu
// gets while it is built. Widget-free, so a table of cases checks it; the tree
// turns the result into a menu and runs the chosen command.
#pragma once

#include <vector>

class CDbExplorerMenu {
public:
    enum : int {
        ID_CONNECT = 32847,
        ID_OPEN_ALL = 32874,
        ID_OPEN_WITH_CONDITION = 32911,
        ID_NEW_RECORD = 32883,
        ID_OPEN_ALL_READ_ONLY = 32926,
        ID_OPEN_WITH_CONDITION_READ_ONLY = 32927,
        ID_EXPORT_ALL = 32884,
        ID_EXPORT_WITH_CONDITION = 32912,
        ID_IMPORT = 32885,
        ID_COPY_NAME = 32816,
        ID_LOB_OPEN = 32851,
        ID_LOB_NEW = 32852,
        ID_LOB_DELETE = 32853,
        ID_LOB_SAVE = 32854,
        ID_DISCONNECT = 32800,
        ID_FLUSH_PRIVILEGES = 32921,
        ID_KILL_PROCESS = 32879,
        ID_KILL_SESSION = 32900,
        ID_REFRESH = 32801,
        ID_OUTPUT_DEFINITION = 32898,
        ID_OUTPUT_DEFINITIONS = 32899,
        ID_OUTPUT_CHOSEN_DEFINITIONS = 32920,
        ID_SHOW_SYSTEM_OBJECTS = 32873,
        ID_TRACE_SQL = 32919,
        ID_ADD_FAVOURITE = 32923,
        ID_REMOVE_FAVOURITE = 32924,
        ID_CLEAR_FAVOURITES = 32925,
        ID_TOGGLE_DOCKING = 32812,
        ID_HIDE_PANE = 32813,
    };

    // Commands that another part of the explorer carries out; each group's items
    // are in the menu and stay disabled until that part is wired in.
    enum class Group { None, Csv, Condition, LargeObject, Definition };

    // What the menu is built for.
    struct Context {
        bool connected = false;
        int level = 0;     // 0 root, 1 folder, 2 object
        int kind = -1;     // the folder's kind, or the object's kind
        bool in_favourites = false; // an object of the favourites folder
        int db_kind = 0;   // DBKIND_* of the current driver
        bool favourites = false;    // setting m_db_bookmark
        bool show_system = false;   // show-system-objects of the connected kind
        bool trace = false;         // setting m_db_trace
        bool docking = false;       // the pane may dock
    };

    struct Item {
        int id = 0; // 0: a separator
        bool checked = false;
    };

    // The items in resource order, separators as id 0 (one before 32812).
    static std::vector<int> Resource();
    // The menu for `context`, as the right click builds it.
    static std::vector<Item> Build(const Context& context);
    static const char* Text(int id);
    static Group GroupOf(int id);
    // Object kinds with data commands, and those among them that take new rows.
    static bool IsDataKind(int kind);
    static bool IsWritableKind(int kind);
};
