// The program's MDI main window: menus, the main and database toolbars, the
// seven-pane status bar, the four docking panes (property pane, DB explorer and
// SQL explorer on the right, console at the bottom), the SQL trace window and the
// SQL windows in the MDI area.
//
// CQelApp creates it at start-up; it deletes itself when closed. It owns the
// panes, the toolbars and the trace window, and it holds the run state that the
// execution engine and the explorers share. Its close asks before a running
// statement is cancelled and waits for the worker, so no worker outlives it.
//
// Threads: everything is UI thread only, except the atomic run-state flags,
// which workers read and (m_executing) clear. A worker that changes the run
// state posts UpdateCommands to the UI thread, because Qt has no idle pass that
// would notice the change.
#pragma once

#include "app/commandtable.h"
#include "util/utility.h"

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CAppCommandLineInfo;
class CConsoleLogSink;
class CDbDriver;
struct CConnectParams;
class CConsoleBar;
class CDbExplorerBar;
class CGrepDlg;
class CPropertyBar;
class CSqlExplorerBar;
class CSqlExplorerFrameHost;
class CSearchReplaceDlg;
class CSqlTraceDlg;
class QLabel;
class QMdiArea;
class QMenu;
class QPrinter;
class QToolBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Status-bar panes, left to right.
    enum StatusPane {
        SBPANE_MESSAGE = 0,
        SBPANE_CONNECTION = 1,
        SBPANE_KANA = 2,
        SBPANE_CAPS = 3,
        SBPANE_NUM = 4,
        SBPANE_SCROLL = 5,
        SBPANE_CARET_LINE = 6,
        SBPANE_COUNT = 7,
    };

    // Makes the SQL window for a new script (`path` empty; `untitled` is its
    // number for the "新規SQLｽｸﾘﾌﾟﾄN" title) or for the script at `path` (internal
    // text; `untitled` 0); null when the file cannot be read, with the system
    // error set. The document classes install theirs; until then a plain text
    // window serves. A window without a title gets the document title.
    using SqlChildFactory =
        std::function<QMdiSubWindow*(CMainFrame& frame, const std::string& path, int untitled)>;
    static void SetSqlChildFactory(SqlChildFactory factory);

    CMainFrame();
    ~CMainFrame() override;

    // Builds toolbars, status bar, trace window and panes, restores the pane
    // layout and the window size. False when the frame could not be built.
    bool Create();
    // An empty SQL window, or the named file; false when the file cannot be opened.
    bool ProcessShellCommand(const CAppCommandLineInfo& cmd);
    // Where /p and /pt print: a PDF file instead of a printer (for tests); empty
    // gives the printer.
    static void SetCommandLinePrintFile(const QString& path);
    bool PrintFromCommandLine(const CAppCommandLineInfo& cmd);
    void ListOpenWindows(QMenu& menu);
    // The active SQL window is maximised when that was saved at the last close.
    void MaximizeActiveChildIfSaved();
    // Shown maximised when that was saved, otherwise as created.
    void ShowAtStart();

    QMdiSubWindow* NewSqlWindow();
    QMdiSubWindow* OpenDocumentFile(const std::string& path);
    QMdiSubWindow* ActiveSqlChild() const;

    // The caption becomes exactly `title`, whatever document is active.
    void SetFixedTitle(const std::string& title);

    // true: console log shown, grid hidden, m_grid_shown = 0; false: the reverse.
    void ShowConsoleLog(bool log);
    // Shows a hidden pane or toolbar, hides a visible one.
    void ToggleControlBar(QWidget* bar);
    // The help page of the database kind last connected (setting m_db_dbms).
    void SelectHelpFile();
    const std::string& HelpFile() const { return m_help_file; }
    // Activates the SQL window that ran the statement, or warns that it is gone.
    void ShowErrorPosition();
    void ActivateExecutingChild();
    void OnResetLayout();

    // The connect command: the connect dialog with the machine's ODBC data
    // sources; OK connects with its parameters.
    void OnConnect();
    // The settings command: the settings dialog with the machine's ODBC data sources.
    void OnSettings();
    // The connect flow for `params`: the driver pair of its kind gets the same
    // parameters (current first), both connect, and the connection is wired into
    // the console, status bar, DB explorer and help file. Failures are reported in
    // a box and leave nothing connected.
    void Connect(const CConnectParams& params);
    // The same with a given pair (Connect selects the pair of the kind first).
    void ConnectPair(const CConnectParams& params, CDbDriver& current, CDbDriver& companion);
    // Asks, cancels and waits for any running statement, then closes both sessions.
    void OnDisconnect();
    // The session's connection died under a call (posted by the driver): the
    // console and the status bar say so and Connect is offered again.
    void OnConnectionLost(CDbDriver* driver);
    // The key under which the favourites of this connection are kept.
    const std::string& ConnectionKey() const { return m_connection_key; }

    // Cancels the running statement and waits, dispatching events, until the
    // worker has ended. Returns at once when nothing runs.
    void CancelRunAndWait();

    // Enables and checks every command from the current state.
    void UpdateCommands();
    // UpdateCommands once the events in hand are done: many changes, one update.
    void RequestCommandUpdate();
    QAction* Action(int id) const;
    // The menu of a command table path ("menu" or "menu/submenu"), or null.
    QMenu* Menu(const std::string& path) const;

    // The printer of the run (page setup, print and preview share it).
    QPrinter& Printer();

    // The pane's caption is shown active, the others' inactive (null: none active).
    void SetActivePane(QWidget* pane);

    void SetStatusPaneText(int pane, const std::string& text);
    std::string GetStatusPaneText(int pane) const;

    // Run state, shared with the workers.
    std::atomic<uint8_t> m_executing{0};
    std::atomic<uint8_t> m_cancel_requested{0};
    QPointer<QMdiSubWindow> m_executing_child; // UI thread only
    std::atomic<int> m_exec_sel_start{0};
    std::atomic<uint8_t> m_error_pos_valid{0};
    std::atomic<int> m_has_result{0};
    std::atomic<int> m_grid_shown{0};

    CUtility m_util;
    std::string m_fixed_title;
    uint8_t m_has_fixed_title = 0;

    QMdiArea* m_mdi_area = nullptr;
    QToolBar* m_main_toolbar = nullptr;
    QToolBar* m_db_toolbar = nullptr;
    QLabel* m_status_panes[SBPANE_COUNT] = {};
    CSqlTraceDlg* m_sql_trace_dlg = nullptr;
    CGrepDlg* m_grep_dlg = nullptr;
    CSearchReplaceDlg* m_find_dlg = nullptr;
    CPropertyBar* m_property_bar = nullptr;
    CDbExplorerBar* m_db_explorer_bar = nullptr;
    CSqlExplorerBar* m_sql_explorer_bar = nullptr;
    CConsoleBar* m_console_bar = nullptr;

    // Profile section and key of the pane layout.
    static const char* const kLayoutSection;
    static const char* const kLayoutKey;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool CreateToolbars();
    void CreateStatusBar();
    void CreatePanes();
    void DockPanes();
    void TileRightRow();
    void CreateMenus();
    QAction* MakeAction(const CCommandTable::Entry& entry);
    void InstallHandlers();
    void Handle(int id, std::function<void()> handler);
    bool IsEnabledByRule(int id) const;

    bool RestoreLayout(); // false: no saved layout, the panes keep creation's
    void SaveLayout();
    void RestoreWindowSize();
    void SaveWindowSize();

    void OnSqlTraceCommand();
    void CreateGrepDlg();
    void CreateLhaCommands();
    void OnClearConsole();
    void OnHelp(const char* helpFile);
    void OnPrintSetup();
    void AddSqlChild(QMdiSubWindow* child);
    QString FrameTitle() const;
    void UpdateFrameTitle();
    void UpdateRecentFileMenu();
    void UpdateLockPanes(quint32 nativeModifiers);

    std::map<int, QAction*> m_actions;
    std::map<int, std::function<void()>> m_handlers;
    std::map<std::string, QMenu*> m_menus; // by command table path
    QMenu* m_edit_menu = nullptr;
    QMenu* m_file_menu = nullptr;
    QAction* m_recent_separator = nullptr;
    std::vector<QAction*> m_recent_actions;
    std::string m_help_file;
    std::string m_connection_key;
    std::unique_ptr<CConsoleLogSink> m_console_sink;
    int m_new_document_count = 0;
    bool m_closing = false;
    bool m_destroying = false;
    bool m_command_update_pending = false;
    bool m_tile_when_shown = false; // share the right row out once the frame has its size
    std::vector<QAction*> m_window_list_actions; // the Window menu's list of windows
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<CSqlExplorerFrameHost> m_sql_explorer_host;
};
