// What the SQL explorer needs of the workspace around it: the two settings it
// keeps, the current connection's state, the SQL windows, the error box and the
// folder dialog. The frame sets one implementation on the pane at start-up; tests
// set their own. Texts and paths are internal (CP932) text. UI thread only.
#pragma once

#include <string>

class QWidget;

class CSqlExplorerHost {
public:
    virtual ~CSqlExplorerHost() = default;

    // Setting m_sqlexp_rootdir (section "SqlExplorer").
    virtual std::string RootFolder() const = 0;
    virtual void SetRootFolder(const std::string& path) = 0;
    // Setting m_sqlexp_msg: ask before a file that is no text is opened outside.
    virtual bool ConfirmOpenBinary() const = 0;
    virtual void SetConfirmOpenBinary(bool on) = 0;

    // The current driver is connected.
    virtual bool IsConnected() const = 0;
    // Opens the script at `path` as an SQL document; false when it could not.
    virtual bool OpenDocument(const std::string& path) = 0;
    // An SQL window is active (the one a script run goes to).
    virtual bool HasActiveSqlWindow() const = 0;
    // A statement runs now.
    virtual bool IsExecuting() const = 0;
    // Cancels the running statement of the active window and returns when it ended.
    virtual void CancelRun() = 0;
    // Starts the batch run of `text` in the active SQL window.
    virtual void RunScript(const std::string& text) = 0;

    // The error box of the program (the text, then the system error code).
    virtual void ErrorBox(const std::string& text, int code) = 0;
    // The folder dialog; true with `path` set when the user chose one.
    virtual bool BrowseFolder(QWidget* owner, const std::string& title, std::string& path) = 0;
    // The SQL explorer pane becomes the active pane (its caption shown active).
    virtual void ActivatePane() = 0;
    // Hides the SQL explorer pane.
    virtual void HidePane() = 0;
};
