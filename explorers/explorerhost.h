// What the explorers need of the workspace above them: the connection they browse,
// the favourites switch and store, the error report's wording, the active SQL
// window (driven by the view messages of util/viewmessages.h), the frame's property
// pane and the few frame commands the DB explorer's menu offers. The workspace installs its host once at start-up (before
// any explorer exists); until then, and in programs without a workspace, a host that
// answers "nothing" stands in (no connection, no favourites, no view, no pane).
//
// Threads: CompanionDriver and BuildErrorText are called from the explorers' fetch
// workers as well; the rest belongs to the UI thread.
#pragma once

#include <cstdint>
#include <string>

class CBookMarkStore;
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
    // The texts of a definition document's header block (the "ExcelPrint"
    // settings: system, sub-system, author, approver); left untouched without them.
    virtual void DefinitionHeaderTexts(std::string& system, std::string& subSystem, std::string& maker,
                                       std::string& approver)
    {
    }

    // The driver that runs the user's SQL (the current connection), or null.
    virtual CDbDriver* CurrentDriver() { return nullptr; }
    // The favourites of the connection, or null.
    virtual CBookMarkStore* Bookmarks() { return nullptr; }
    // An SQL window is active, and whether a statement runs now.
    virtual bool HasActiveView() { return false; }
    virtual bool IsExecuting() { return false; }
    // A view message (UM_*) sent to the active SQL window's view; 0 without one.
    virtual intptr_t SendToActiveView(int message, intptr_t wParam = 0, intptr_t lParam = 0) { return 0; }
    // The frame's connect and disconnect commands (with their own dialogs).
    virtual void Connect() {}
    virtual void Disconnect() {}
    // Setting m_db_trace; setting it on also switches both drivers' tracing and
    // shows the SQL trace window (off hides and empties it).
    virtual bool TracesSql() { return false; }
    virtual void SetTraceSql(bool on) {}
    // The show-system-objects setting of the connected database kind.
    virtual bool ShowsSystemObjects() { return false; }
    virtual void SetShowSystemObjects(bool on) {}
    // Hides the DB explorer pane as the View menu does.
    virtual void HideDbExplorer() {}

    // The search-condition dialog's modes and width (section "DesignSetting").
    struct DesignSetting {
        bool print = false;  // output mode
        bool order = false;  // order mode
        bool detail = false; // order detail mode
        int width = 350;
    };
    virtual DesignSetting GetDesignSetting() { return {}; }
    virtual void SetDesignSetting(const DesignSetting& setting) {}

    // The installed host; null puts the stand-in back.
    static void Set(CExplorerHost* host);
    static CExplorerHost& Get();
};
