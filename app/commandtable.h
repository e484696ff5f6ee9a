// The frame's commands as one table: for each its id, the menu it sits in and its
// place there (table order), its text, shortcut keys, icon, toolbar button, who
// carries it and how its enabled state is found. The frame builds its menus, its
// two toolbars and its shortcuts from the table alone; the handlers stay with the
// frame (CMainFrame::Handle).
//
// Plain constant data: any thread may read it.
#pragma once

#include <span>

class CCommandTable {
public:
    enum class Bar : unsigned char { None, Main, Database };

    // Who runs the command: the frame's handler, the active SQL window's view (the
    // frame's handler when the active window has none), or a focused grid first
    // and then the view.
    enum class Target : unsigned char { Frame, View, GridOrView };

    // When the frame enables the command (the view or the grid decide instead for
    // their targets, while they are there): when it has a handler, with an SQL
    // window, with a script document, connected, not connected, or by a rule of
    // its own in CMainFrame::UpdateCommands.
    enum class State : unsigned char { Handler, SqlWindow, Document, Connected, NotConnected, Rule };

    // The menus the frame adds to at run time (recent files, open windows) or shows
    // and hides.
    static constexpr const char* kFileMenu = "ﾌｧｲﾙ(&F)";
    static constexpr const char* kEditMenu = "編集(&E)";
    static constexpr const char* kWindowMenu = "ｳｨﾝﾄﾞｳ(&W)";

    // Slots the frame fills at run time, marked by a separator's id.
    static constexpr int kRecentFilesSlot = -1;

    struct Entry {
        int id = 0;              // 0 or a slot: a separator
        const char* menu = "";   // "menu" or "menu/submenu" (Shift-JIS); null: in no menu
        const char* text = "";   // Shift-JIS; null for a separator
        int keys[2] = {0, 0};    // QKeyCombination::toCombined() values, 0: none
        const char* icon = "";   // icon name (see CMainFrame's icon lookup), "" for none
        Bar bar = Bar::None;     // the toolbar that shows it as a button
        int group = 0;           // toolbar group: a separator stands between groups
        Target target = Target::Frame;
        State state = State::Handler;
        bool checkable = false;

        bool IsSeparator() const { return text == nullptr; }
    };

    static std::span<const Entry> Entries();
    // The entry of a command id, or null.
    static const Entry* Find(int id);
    // Splits "menu/submenu" at '/' (never a trail byte of a Shift-JIS character).
    static constexpr char kMenuPathSeparator = '/';
};
