// What the explorers need of the workspace above them: the connection they browse,
// the favourites switch, the error report's wording, the active SQL window and the
// frame's property pane. The workspace installs its host once at start-up (before
// any explorer exists); until then, and in programs without a workspace, a host that
// answers "nothing" stands in (no connection, no favourites, no view, no pane).
//
// Threads: CompanionDriver and BuildErrorText are called from the explorers' fetch
// workers as well; the rest belongs to the UI thread.
#pragma once

#include <string>

class CDbDriver;
class CPropertyBar;

class CExplorerHost {
public:
    virtual ~CExplorerHost() = default;

    // The driver the explorers fetch with (the companion connection), or null.
    virtual CDbDriver* CompanionDriver() { return nullptr; }
    // Whether the DB explorer shows the favourites folder.
    virtual bool ShowsFavourites() { return false; }
    // The error report of a failed fetch, in the workspace's wording.
    virtual void BuildErrorText(const char* text, unsigned code, CDbDriver* driver, std::string& out)
    {
        out = text ? text : "";
    }
    // UM_INSERT_TEXT to the active SQL window's view, then the focus to it; nothing
    // without an active view.
    virtual void InsertTextIntoActiveView(const std::string& text) {}
    // The frame's property pane, or null.
    virtual CPropertyBar* PropertyBar() { return nullptr; }

    // The installed host; null puts the stand-in back.
    static void Set(CExplorerHost* host);
    static CExplorerHost& Get();
};
