// The SQL window's view: the editor in which the user writes SQL, and the run
// side of the window: the database commands, the starters that hand a statement
// to the current driver and start the worker, the cancel and its wait, the error
// position, the history, and the private messages (UM_*) through which the frame
// and the explorers drive the active SQL window.
//
// At most one run exists at a time in the whole program: CMainFrame::m_executing
// is the gate, taken by one compare-and-set in every starter and cleared by the
// worker as its last act. The worker (owned here, joined before the view goes)
// reads the run members below, which the UI thread sets before starting it.
// Everything else belongs to the UI thread.
#pragma once

#include "app/findrequest.h"
#include "app/kanaconverter.h"
#include "platform/workerthread.h"
#include "util/utility.h"
#include "util/viewmessages.h"

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CChildFrame;
class CDbDriver;
class CMainFrame;
class CQelDoc;
class CSyntaxColorEditor;
class QPrinter;
class QTextDocument;
class QKeyEvent;
class QPoint;

class CQelView : public QWidget {
    Q_OBJECT
public:
    explicit CQelView(QWidget* parent = nullptr);
    ~CQelView() override;

    CQelDoc* GetDocument() const { return m_doc; }
    CSyntaxColorEditor* Editor() const { return m_editor; }

    // The text interface (internal text; offsets are CP932 byte offsets of the
    // text as GetAllText gives it, lines ending CRLF).
    void GetAllText(std::string& out) const;
    void SetAllText(const std::string& text);
    void GetSel(long& start, long& end) const;
    void SetSel(long start, long end);
    void GetSelText(std::string& out) const;
    void InsertTextAtCaret(const std::string& text);
    void ClearUndo();
    bool IsModified() const;
    void SetModified(bool modified);

    // Prints the script on `printer` with half-inch margins: through the print
    // dialog, or shown in a print preview first.
    void Print(QPrinter& printer, bool preview);
    // Renders the script on `printer` as set up (no dialog).
    void PrintTo(QPrinter& printer);
    // The text to print (the selection, or all of it) in the editor's font, wrapping
    // at the page width: the editor itself never wraps, the printed page must.
    std::unique_ptr<QTextDocument> PrintDocument(bool selectionOnly) const;
    static constexpr double kPrintMarginInch = 0.5;

    // Run control.
    void StartRun(int kind);
    void StartBatch(const std::string& text);
    // The script command: asks for a file (ChooseScriptFile) and runs it.
    void OnScriptCommand();
    // Reads the script file whole and runs it as a batch; a file that cannot be
    // read, or holds a NUL byte (a UTF-16 file, say), is refused with the file
    // error box and nothing runs. False when refused.
    bool RunScriptFile(const std::string& path);
    // The open-file dialog of the script command; false when cancelled. Virtual
    // so that a test can answer in place of the user.
    virtual bool ChooseScriptFile(std::string& path);
    // The apply command (Ctrl+W): asks, then writes the grid's marked rows back.
    void OnApplyEdits();
    // UM_EXPORT_CSV / UM_IMPORT_CSV: the export (as m_export_mode and
    // m_export_format say; for modes 0 and 1 the SELECT is already in the current
    // driver) or the import of a CSV file into `table`, on the worker. False when
    // a run is active (nothing starts).
    bool StartExport(const std::string& table, const std::string& path);
    bool StartImport(const std::string& table, const std::string& path);
    // The file-output command (Ctrl+Shift+Enter): the window's statement straight
    // to a CSV file, with or without a heading line.
    void OnFileOutput();
    // The grid-to-file command: the fetched rows of the result grid to a CSV file
    // (no heading, no new-record row), on the UI thread. False when cancelled or failed.
    bool SaveResultToFile();
    // The save dialogs of the two commands; false when cancelled. `filter` gets
    // the chosen filter (1 CSV, 2 CSV with heading). Virtual so that a test can
    // answer in place of the user.
    virtual bool ChooseOutputFile(std::string& path, int& filter);
    virtual bool ChooseResultFile(std::string& path);
    // Safe when nothing runs (returns at once).
    void CancelRun();
    bool FetchTableDef();
    void AddHistory();
    void ShowErrorPosition();

    // A database command of the window (ids of app/resource.h), as the menus and
    // toolbars call it; and whether it is enabled now.
    void OnCommand(int id);
    bool IsCommandEnabled(int id) const;

    // A private message sent to this view; returns the handler's result.
    intptr_t SendMessage(int message, intptr_t wParam = 0, intptr_t lParam = 0);

    // Starts `job` on the view's worker behind the run gate. False (gate released,
    // nothing started) when a run is already active or the thread cannot start.
    bool StartWorker(const std::function<void()>& job);
    // A run started from this view is still on its worker.
    bool IsRunning() const { return m_worker.IsRunning(); }

    // Run members; the worker reads them (set before it starts).
    int m_run_kind = 0;
    std::atomic<uint8_t> m_new_record_request{0};
    std::string m_export_table;
    std::string m_export_path;
    std::string m_batch_sql;
    std::string m_last_sql;
    uint8_t m_rerun = 0;
    int m_export_mode = 0;
    std::atomic<uint8_t> m_read_only_request{0};
    uint8_t m_read_only_run = 0;
    int m_export_format = 1;

    // ---- Editing ----
    // The Edit-menu commands the view carries (ids of app/resource.h); OnCommand
    // and IsCommandEnabled hand them to the two functions below.
    static bool IsEditCommand(int id);
    void OnEditCommand(int id);
    bool IsEditCommandEnabled(int id) const;

    // Each command below that changes the text is one undo step. "The text" is
    // the selection, or the whole text when nothing is selected.

    // The text converted; a converted selection stays selected.
    void ConvertSelection(CKanaConverter::Mode mode);
    // Bytes or characters (a double-byte character counts one) of the text, in
    // an information box.
    void CountSelection(bool bytes);
    // A line break after every comma of the text outside string literals.
    void BreakAtCommas();
    // Tab (indent) and Shift+Tab: the selected lines one step in or out; within
    // one line one indentation step in place of the selection.
    void IndentBlock(bool indent);
    // The comment prefix put in front of, or taken from the start of, the lines
    // the selection touches (the caret's line without a selection).
    void CommentBlock(bool comment);
    // "<n>行目" of the selection start in the frame's caret-line pane.
    void ShowCaretLine();
    // Tab stops every `blanks` blanks (1 to 9; other values are brought into range).
    void SetTabStops(int blanks);
    // The editor settings of the application's settings, and their copies below.
    void ApplyEditorSettings();
    // The same, keeping the text, selection, scroll position and modified flag.
    void ReapplySettings();
    // The help page of the connected database kind at the selected word, or at
    // the word at the caret.
    void ShowHelpAtCaret();
    // The statement laid out over several lines by clause (CSqlFormatter).
    void FormatSql();
    // Find next, replace, replace all (UM_FIND_REPLACE); returns 1. The request's
    // text and options are kept for F3 (as a plain find).
    intptr_t OnFindReplace(const CFindRequest& request);
    // Moves the frame's find dialog off the selected match, above its line, or
    // below it when there is no room above.
    void MoveFindDialogAway();
    // The code-generation dialog; the text wrapped by its codes to the clipboard.
    void GenerateCode();

    // Copies of the editor settings (tab width kept in 1..9, prefix upper-cased).
    CUtility m_util;
    uint8_t m_tab_istab = 0;
    int m_tab_cnt = 4;
    std::string m_comment = "--";
    // The last find request (action 0 after the first, ACTION_NONE before it).
    CFindRequest m_find_request;

signals:
    // The text, the caret or the modified flag changed (the frame updates the
    // caret-line pane, the caption and the command states).
    void StateChanged();

protected:
    // The keys the view handles before the editor (F1, Tab, Insert, Ctrl+Enter)
    // and its context menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- Editing ----
    void InitEditing();
    bool PreTranslateKey(const QKeyEvent* e);
    // The frame's Edit menu at `global`; false (the editor's own menu) without a frame.
    bool OnContextMenu(const QPoint& global);
    bool HasText() const;
    // The selection and its bounds; the whole text (from 0) without a selection.
    bool GetSelectionOrAll(std::string& text, long& start, long& end) const;
    // Replaces [start, end) by `text` as one undo step and selects it.
    void ReplaceRange(long start, long end, const std::string& text);
    // The text replaced: in place of the selection (then selected), else all of it.
    void ReplaceSelectionOrAll(bool selected, long start, long end, const std::string& text);
    // Replace all of OnFindReplace, with its report.
    void ReplaceAll(const CFindRequest& request);

    CMainFrame* Frame() const;
    bool StartTransfer(const std::string& table, const std::string& path, const std::function<void()>& job);
    // The statement of a run as the editor gives it: the whole text when nothing is
    // selected; with a selection, the document's raw text and the selection's ends,
    // from which Text and StartOffset (any thread) take the selection and the byte
    // offset it starts at (0 for the whole text).
    struct CStatement {
        QString text;
        QString raw;
        int start_pos = 0;
        int end_pos = 0;
        QString Text() const;
        long StartOffset() const;
    };
    CStatement Statement() const;
    // The statement into the driver; the offset it starts at.
    long SetStatementIntoDriver(CDbDriver& driver);
    // As an execute: the run's window; the statement is returned for
    // SetExecuteStatement.
    CStatement PrepareExecute(CMainFrame& frame);
    // The statement converted and set into the driver, where its error position is
    // to be shown, then remembered and put in the history (those two on the UI
    // thread; the history's file is written on a thread of its own). Any thread:
    // the Execute command's worker does it first, so a text of many megabytes is
    // converted there.
    void SetExecuteStatement(CDbDriver& driver, CStatement statement);
    // The whole text and the selection in it, both ends clamped to the text.
    void GetTextAndSel(std::string& text, size_t& start, size_t& end) const;
    CDbDriver* Driver() const;
    CChildFrame* ChildFrame() const;
    bool AskOk(const char* text) const;

    CSyntaxColorEditor* m_editor = nullptr;
    CQelDoc* m_doc = nullptr;
    platform::CWorkerThread m_worker;
};
