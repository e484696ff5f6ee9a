/*
 * Connects one SQL editor window to the database session: it takes the statement or script from
 * the editor, hands it to the driver and starts the work on a worker thread. Commands arrive
 * through OnCommand or SendMessage, pass the enabling checks and reach StartRun, StartBatch or
 * StartTransfer, which set their inputs in members before StartWorker takes the run gate. The main
 * frame's atomic m_executing tells the UI thread that a run is on, and CancelRun waits for it to
 * fall to zero. The second half edits the text as bytes, with selections given as byte offsets: a
 * command reads the text, builds the new one aside and puts it back as one undo step.
 */
#include "app/qelview.h"

#include "app/appsettings.h"
#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qeldoc.h"
#include "app/resource.h"
#include "app/runengine.h"
#include "app/rungate.h"
#include "app/searchreplacedlg.h"
#include "app/codegendlg.h"
#include "app/sqlformatter.h"
#include "app/sqlhistorydlg.h"
#include "app/syntaxcoloreditor.h"
#include "app/consolebar.h"
#include "app/csvrecord.h"
#include "app/csvtransfer.h"
#include "controls/filedialogex.h"
#include "controls/gridctrl.h"
#include "drivers/dbdriver.h"
#include "platform/fileaccess.h"
#include "platform/safefilewriter.h"
#include "platform/sjistext.h"
#include "platform/textpositionmap.h"
#include "platform/ui/helpviewer.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/waitcursor.h"
#include "platform/uicall.h"
#include "util/strings.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextOption>
#include <QTextCursor>
#include <QTextDocument>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

using platform::CWaitCursor;

CQelView::CQelView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The editor has to exist first: the focus proxy, the three connections and InitEditing all
    // use it.
    m_editor = new CSyntaxColorEditor(this);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    m_doc = new CQelDoc(this);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &CQelView::StateChanged);
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, &CQelView::StateChanged);
    connect(m_editor, &QPlainTextEdit::modificationChanged, this, &CQelView::StateChanged);
    InitEditing();
}

CQelView::~CQelView()
{
    // The editor outlives this body: its last signals and events must not reach
    // the editing handlers of a view being destroyed.
    m_editor->removeEventFilter(this);
    disconnect(m_editor, nullptr, this, nullptr);
    // A run of this window must not outlive it: cancel and wait (events keep being
    // served, so the worker can finish its sent calls), then join.
    if (m_worker.IsRunning())
        CancelRun();
    // CancelRun waits for the frame's executing flag, not for the thread itself, which may still
    // be in its closing steps. This join covers that gap, and also a worker whose run had already
    // ended.
    m_worker.Wait();
    // CQelDoc is not a QObject, so Qt's parent ownership does not reach it and it is deleted by
    // hand. The editor is a child widget and is left to Qt.
    delete m_doc;
}

// Frame and driver are looked up at each call instead of being stored, so a changed current driver
// is seen at once. The run methods test both for null before using them.
CMainFrame* CQelView::Frame() const { return theApp.GetMainFrame(); }
CDbDriver* CQelView::Driver() const { return theApp.m_current_driver; }

CChildFrame* CQelView::ChildFrame() const
{
    // The view may sit at some depth inside its window, so the search climbs parent by parent. The
    // result is null when no CChildFrame is among them.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* child = qobject_cast<CChildFrame*>(w)) return child;
    return nullptr;
}

// ---- text interface ----

void CQelView::GetAllText(std::string& out) const { m_editor->GetAllText(out); }
void CQelView::SetAllText(const std::string& text) { m_editor->SetAllText(text); }
void CQelView::GetSel(long& start, long& end) const { m_editor->GetSel(start, end); }
void CQelView::SetSel(long start, long end) { m_editor->SetSel(start, end); }
void CQelView::GetSelText(std::string& out) const { m_editor->GetSelText(out); }
void CQelView::InsertTextAtCaret(const std::string& text) { m_editor->InsertText(text); }
void CQelView::ClearUndo() { m_editor->ClearUndo(); }
bool CQelView::IsModified() const { return m_editor->document()->isModified(); }
void CQelView::SetModified(bool modified) { m_editor->document()->setModified(modified); }

// ---- printing ----

void CQelView::Print(QPrinter& printer, bool preview)
{
    // The preview asks for its pages through a signal, which can come again when the user changes
    // the page setup, so the rendering is a function that builds its document afresh for each
    // request.
    auto render = [this](QPrinter* target) { PrintTo(*target); };
    if (preview) {
        QPrintPreviewDialog dialog(&printer, this);
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this, render);
        dialog.exec();
        return;
    }
    QPrintDialog dialog(&printer, this);
    // Printing the selection is offered only when there is one. The user's choice comes back in
    // the printer's print range, where PrintTo reads it.
    if (m_editor->textCursor().hasSelection())
        dialog.setOption(QAbstractPrintDialog::PrintSelection);
    if (dialog.exec() == QDialog::Accepted)
        render(&printer);
}

void CQelView::PrintTo(QPrinter& printer)
{
    printer.setPageMargins(QMarginsF(kPrintMarginInch, kPrintMarginInch, kPrintMarginInch, kPrintMarginInch),
                           QPageLayout::Inch);
    printer.setDocName(platform::ToQt(m_doc->GetTitle()));
    PrintDocument(printer.printRange() == QPrinter::Selection)->print(&printer);
}

std::unique_ptr<QTextDocument> CQelView::PrintDocument(bool selectionOnly) const
{
    // A separate document is laid out for paper, so the page's wrapping does not disturb the
    // editor. It takes the editor's font and tab distance, but plain text only, without the
    // colouring. With selectionOnly set and nothing selected, the whole text is used.
    auto doc = std::make_unique<QTextDocument>();
    const QTextCursor cursor = m_editor->textCursor();
    // The selection's own text has U+2029 for its line ends.
    QString text = selectionOnly && cursor.hasSelection() ? cursor.selectedText() : m_editor->toPlainText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    doc->setDefaultFont(m_editor->font());
    QTextOption option = doc->defaultTextOption();
    // A line wider than the page breaks between words where it can, and inside a word where it
    // cannot, so that nothing runs off the paper.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(m_editor->tabStopDistance());
    doc->setDefaultTextOption(option);
    doc->setPlainText(text);
    return doc;
}

// ---- run control ----

bool CQelView::StartWorker(const std::function<void()>& job)
{
    CMainFrame* frame = Frame();
    if (!frame)
        return false;
    // A null gate means the run is refused. The caller gets false and no thread is started.
    std::shared_ptr<CRunGate> gate = CRunGate::Take(*frame);
    if (!gate)
        return false;
    // The gate was free, so an earlier job of this view has only its last steps
    // left: let it end rather than refuse the new run.
    if (m_worker.IsRunning())
        m_worker.Wait();
    // The job's function holds the only reference to the gate: the gate opens when
    // the job ends, on whatever path, or with the function when no thread started.
    if (!m_worker.Start([job, gate = std::move(gate)]() mutable {
            // The gate opens here while the thread still has to return from this function. That is
            // why a free gate can be met together with a worker that is still running, as handled
            // above.
            job();
            gate.reset();
        }))
        return false;
    // Start has returned but the job goes on in its own thread: true means that the run began, not
    // that it succeeded.
    frame->UpdateCommands();
    return true;
}

CQelView::CStatement CQelView::Statement() const
{
    // A selection's text and its start as a byte offset, which converts the text
    // in front of it, are left to Text and StartOffset.
    CStatement statement;
    // The result has one of two forms. Without a selection, text holds the whole text and raw
    // stays null; with one, raw and the two positions are set and text stays empty. Text and
    // StartOffset tell the forms apart by raw being null.
    const QTextCursor cursor = m_editor->textCursor();
    if (!cursor.hasSelection()) {
        statement.text = m_editor->AllQText();
        return statement;
    }
    statement.raw = m_editor->RawQText();
    statement.start_pos = cursor.selectionStart();
    statement.end_pos = cursor.selectionEnd();
    return statement;
}

QString CQelView::CStatement::Text() const
{
    // The test is for null, not for empty: a null raw marks the whole-text form, whose text is
    // ready to use.
    return raw.isNull() ? text : CSyntaxColorEditor::SelQText(raw, start_pos, end_pos);
}

long CQelView::CStatement::StartOffset() const
{
    // The whole text starts at 0. For a selection the result counts bytes, not editor positions:
    // with "SELECT 1;" and its line end in front, the editor position is 10, but the offset is 11
    // because the line end is CR and LF.
    return raw.isNull() ? 0 : CSyntaxColorEditor::OffsetInText(raw, end_pos, start_pos);
}

long CQelView::SetStatementIntoDriver(CDbDriver& driver)
{
    // The text is read and converted on the calling thread, before a worker exists. An execute
    // instead leaves the conversion to SetExecuteStatement on the worker, so a long statement does
    // not hold up the window.
    const CStatement statement = Statement();
    driver.SetSQL(platform::FromQtCrLf(statement.Text()).c_str());
    return statement.StartOffset();
}

CQelView::CStatement CQelView::PrepareExecute(CMainFrame& frame)
{
    // This is the part of an execute that needs the UI thread: it notes which window runs and
    // reads the editor's cursor and text. The returned statement can then be handed to another
    // thread.
    frame.m_executing_child = ChildFrame();
    return Statement();
}

void CQelView::SetExecuteStatement(CDbDriver& driver, CStatement statement)
{
    // The start offset has to be stored before the statement is emptied below. ShowErrorPosition
    // adds it to the driver's error offset later.
    if (CMainFrame* frame = Frame())
        frame->m_exec_sel_start = int(statement.StartOffset());
    // Each form of a text of many megabytes goes as soon as the next is made.
    std::string internal = platform::FromQtCrLf(statement.Text());
    statement = CStatement();
    driver.SetSQL(internal.c_str());
    internal = std::string();
    std::string sql;
    // The SQL is read back from the driver, so a rerun and the history get the text as the driver
    // holds it. Two copies are made because each of the two receivers takes one over by move.
    driver.GetSQL(sql);
    std::string entry = sql;
    // m_last_sql is also read by IsCommandEnabled on the UI thread, so it is changed there and not
    // on the worker. The lambda refers to local strings, which means it has to have finished
    // before this method returns.
    platform::SendToUi([&] {
        m_last_sql = std::move(sql);
        theApp.AddHistory(std::move(entry));
    });
    // The history's file is written meanwhile on its own thread: the history keeps
    // its newest statements, and one of many megabytes among them makes every
    // write take a second, which no later statement should wait for.
}

void CQelView::StartRun(int kind)
{
    CMainFrame* frame = Frame();
    CDbDriver* driver = Driver();
    // Kinds outside RUNKIND_BEGIN to RUNKIND_RERUN are dropped, which matters because SendMessage
    // passes its number on unchecked. A run in progress also ends the call here, before any shared
    // state is touched.
    if (!frame || !driver || kind < RUNKIND_BEGIN || kind > RUNKIND_RERUN || frame->m_executing.load())
        return;
    // An error position from the previous run no longer belongs to what is about to run, so it is
    // made invalid first.
    frame->m_error_pos_valid = 0;
    CStatement statement;
    // An execute only captures its statement here, while an explain puts its SQL into the driver
    // at once. Begin, commit and rollback take no text from the editor, and a rerun relies on its
    // caller having called SetSQL already.
    if (kind == RUNKIND_EXECUTE)
        statement = PrepareExecute(*frame);
    else if (kind == RUNKIND_EXPLAIN)
        SetStatementIntoDriver(*driver);
    frame->ShowConsoleLog(true);
    frame->m_has_result = 0;
    // A rerun is carried out as an ordinary execute, with m_rerun telling the two apart. These
    // members are set before StartWorker because the thread's job is given nothing but this view.
    if (kind == RUNKIND_RERUN) {
        frame->m_executing_child = ChildFrame();
        m_rerun = 1;
        m_run_kind = RUNKIND_EXECUTE;
    } else {
        m_rerun = 0;
        m_run_kind = kind;
    }
    if (kind != RUNKIND_EXECUTE) {
        StartWorker([this] { RunThread(this); });
        return;
    }
    // The worker sets the statement (and lets go of the editor's copy) before it runs.
    StartWorker([this, driver, statement = std::move(statement)]() mutable {
        // The exchange leaves an empty statement in the closure. Otherwise the closure would hold
        // on to the text for as long as the query runs.
        SetExecuteStatement(*driver, std::exchange(statement, CStatement()));
        RunThread(this);
    });
}

void CQelView::StartBatch(const std::string& text)
{
    CMainFrame* frame = Frame();
    if (!frame || frame->m_executing.load())
        return;
    // The script is copied into a member because the caller's string may be gone while the thread
    // is still working. The check above keeps a second call from overwriting it during a run.
    m_batch_sql = text;
    m_run_kind = RUNKIND_EXECUTE;
    frame->ShowConsoleLog(true);
    frame->m_has_result = 0;
    StartWorker([this] { BatchThread(this); });
}

namespace {

// One file dialog of the run commands; false when cancelled.
bool AskForFile(QWidget* parent, bool open, const char* ext, const char* filters, const char* title,
                std::string& path, int* filter = nullptr)
{
    // Opening asks for a file that exists; saving asks before it overwrites one. The two flags
    // exclude each other, so the open argument picks one of them.
    const unsigned flags = CFileDialogEx::FlagHideReadOnly |
                           (open ? CFileDialogEx::FlagFileMustExist : CFileDialogEx::FlagOverwritePrompt);
    CFileDialogEx dialog(open, ext, nullptr, flags, filters, parent);
    dialog.SetTitle(title);
    // On cancel both path and filter keep the values the caller gave them.
    if (dialog.DoModal() != CFileDialogEx::IDOK)
        return false;
    path = dialog.GetPathName();
    if (filter)
        *filter = dialog.GetFilterIndex();
    return true;
}

} // namespace

bool CQelView::ChooseScriptFile(std::string& path)
{
    return AskForFile(this, true, "sql", "sqlﾌｧｲﾙ(*.sql)|*.sql|全てのﾌｧｲﾙ(*.*)|*.*||", "実行するファイルを指定して下さい",
                      path);
}

void CQelView::OnScriptCommand()
{
    std::string path;
    if (ChooseScriptFile(path))
        RunScriptFile(path);
}

// True means that the file was read and handed to StartBatch. Whether the batch then started, or
// succeeded, is not part of the answer.
bool CQelView::RunScriptFile(const std::string& path)
{
    std::string text;
    if (!platform::ReadFileBytes(path, text)) {
        theApp.ErrorBoxID(IDS_FILE_OPEN_ERROR, unsigned(platform::LastSystemError()));
        return false;
    }
    // A NUL byte means a text that is not Shift-JIS (UTF-16, say): it would be cut
    // at the NUL and the rest lost, so none of it runs.
    if (text.find('\0') != std::string::npos) {
        theApp.ErrorBoxID(IDS_FILE_OPEN_ERROR);
        return false;
    }
    StartBatch(text);
    return true;
}

void CQelView::OnApplyEdits()
{
    CMainFrame* frame = Frame();
    CDbDriver* driver = Driver();
    if (!frame || !driver || !driver->IsEditable() || frame->m_executing.load())
        return;
    // Events are served while the question is open, so the idle check above may be out of date by
    // the time of the answer. StartWorker asks for the gate again before anything is written.
    if (platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel, LoadStringId(IDS_ASK_APPLY_EDITS),
                                 LoadStringId(IDS_ASK_APPLY_EDITS_CAPTION)) != platform::BoxAnswer::Ok)
        return;
    frame->ShowConsoleLog(true);
    // An edit still open is the user's last change: it goes in before the rows
    // are read, and no edit starts while they are written.
    if (CGridCtrl* grid = frame->m_console_bar ? frame->m_console_bar->m_grid : nullptr) {
        grid->EndCellEdit();
        grid->SetEditable(false);
    }
    // The grid was locked before the thread was asked for. If none started there is no apply to
    // wait for, so the lock is taken off again here.
    if (!StartWorker([] { ApplyGridEditsThread(); }))
        if (CGridCtrl* grid = frame->m_console_bar ? frame->m_console_bar->m_grid : nullptr)
            grid->SetEditable(true);
}

bool CQelView::StartExport(const std::string& table, const std::string& path)
{
    return StartTransfer(table, path, [this] { ExportThread(this); });
}

bool CQelView::StartImport(const std::string& table, const std::string& path)
{
    return StartTransfer(table, path, [this] { ImportThread(this); });
}

bool CQelView::StartTransfer(const std::string& table, const std::string& path, const std::function<void()>& job)
{
    CMainFrame* frame = Frame();
    // Export and import share this preparation. The idle check comes before the members are
    // written, because a transfer under way may still be reading its table name and path from
    // them.
    if (!frame || !Driver() || frame->m_executing.load())
        return false;
    frame->m_error_pos_valid = 0;
    m_export_table = table;
    m_export_path = path;
    frame->ShowConsoleLog(true);
    frame->m_has_result = 0;
    // False covers both a refusal by the check above and a worker that could not be started; true
    // says only that the transfer has begun.
    return StartWorker(job);
}

bool CQelView::ChooseOutputFile(std::string& path, int& filter)
{
    // Both filters have the same extension, so the path cannot tell whether a header line is
    // wanted. The filter index carries that choice back to the caller.
    return AskForFile(this, false, "csv", "csvﾌｧｲﾙ(*.csv)|*.csv|csvﾌｧｲﾙ-ﾍｯﾀﾞ付(*.csv)|*.csv||",
                      "ファイルの保存先を指定して下さい", path, &filter);
}

bool CQelView::ChooseResultFile(std::string& path)
{
    return AskForFile(this, false, "csv", "csvﾌｧｲﾙ(*.csv)|*.csv||", "ファイルの保存先を指定して下さい", path);
}

void CQelView::OnFileOutput()
{
    CMainFrame* frame = Frame();
    CDbDriver* driver = Driver();
    std::string path;
    int filter = 1;
    // The dialog is the last condition, so the user is not asked for a file name when the output
    // could not start anyway.
    if (!frame || !driver || frame->m_executing.load() || !ChooseOutputFile(path, filter))
        return;
    // Prepared as an execute: the statement is remembered and its error position kept.
    SetExecuteStatement(*driver, PrepareExecute(*frame));
    // Mode and format are set before StartExport, since the worker may begin at once. The table
    // name stays empty: here the rows come from the statement just given to the driver.
    m_export_mode = 2;
    m_export_format = filter;
    StartExport("", path);
}

bool CQelView::SaveResultToFile()
{
    CMainFrame* frame = Frame();
    CGridCtrl* grid = frame && frame->m_console_bar ? frame->m_console_bar->m_grid : nullptr;
    std::string path;
    if (!grid || !ChooseResultFile(path))
        return false;
    platform::CSafeFileWriter file;
    if (!file.Open(platform::ToFsPath(path))) {
        theApp.ErrorBoxID(IDS_FILE_OPEN_ERROR, unsigned(platform::LastSystemError()));
        return false;
    }
    // The rows as they stand now: an apply running meanwhile changes them only
    // through calls on this thread.
    int rows = grid->GetRowCount();
    // The blank row for adding a record is not data. It is looked for only when there is more than
    // row 0. With 5 rows of which the last is that blank one, rows becomes 4 and rows 1 to 3 are
    // written.
    if (rows > 1 && grid->GetCellData(rows - 1, 0) == CConsoleBar::kNewRecordRowData)
        --rows;
    const int columns = grid->GetColumnCount();
    std::string line;
    // Row 0 and column 0 are left out, so both loops start at 1. A result without rows gives an
    // empty file.
    for (int r = 1; r < rows; ++r) {
        line.clear();
        for (int c = 1; c < columns; ++c)
            CCsvRecord::AppendField(line, grid->GetCellText(r, c), false, c == 1);
        line += "\r\n";
        if (!file.Write(line)) {
            theApp.ErrorBoxID(IDS_FILE_WRITE_ERROR, unsigned(platform::LastSystemError()));
            return false;
        }
    }
    // The file counts as written only after Commit. The returns above leave the writer
    // uncommitted, so a failed write is reported and not passed off as a result.
    if (!file.Commit()) {
        theApp.ErrorBoxID(IDS_FILE_WRITE_ERROR, unsigned(platform::LastSystemError()));
        return false;
    }
    theApp.InfoBox(("結果セットは「" + path + "」に出力されました").c_str());
    return true;
}

void CQelView::CancelRun()
{
    CMainFrame* frame = Frame();
    if (!frame || !frame->m_executing.load())
        return;
    // The flag goes up before the driver is told to break off, so it is already set when the
    // interrupted call returns on the worker.
    frame->m_cancel_requested = 1;
    if (CDbDriver* driver = Driver())
        driver->CancelQuery();
    // The UI thread has to keep serving events here: the worker sends calls to it, and a plain
    // wait would leave each side waiting for the other. There is no time limit, so the method
    // returns only once the run has ended.
    platform::WaitWithEvents([frame] { return frame->m_executing.load() == 0; });
    // The request is withdrawn only after the run is over. Cleared earlier, it could be missed by
    // the worker; left set, it would still be there for the next run.
    frame->m_cancel_requested = 0;
    frame->UpdateCommands();
}

bool CQelView::FetchTableDef()
{
    CMainFrame* frame = Frame();
    CDbDriver* driver = Driver();
    // It runs on this thread: never under a worker that uses the same session.
    if (!frame || !driver || frame->m_executing.load())
        return false;
    frame->m_error_pos_valid = 0;
    frame->ShowConsoleLog(true);
    frame->m_has_result = 0;
    frame->m_executing_child = ChildFrame();
    m_rerun = 1;
    // Nothing here sets an SQL text, so the query has to be in the driver before the call. Execute
    // then blocks this thread until it is done.
    AppendConsoleText("表定義情報を取得中です...\r\n\r\n");
    if (driver->Execute() == DBRES_OK) {
        AppendConsoleText("表定義情報の取得が完了しました\r\n\r\n");
        return true;
    }
    std::string error;
    driver->GetErrorMessage(error);
    AppendConsoleText("SQL実行中に以下のエラーが発生しました。\r\n" + error + "\r\n");
    return false;
}

void CQelView::AddHistory()
{
    CDbDriver* driver = Driver();
    if (!driver)
        return;
    // The entry is the driver's current SQL, which need not be what the editor shows now.
    std::string sql;
    driver->GetSQL(sql);
    theApp.AddHistory(std::move(sql));
}

void CQelView::ShowErrorPosition()
{
    CDbDriver* driver = Driver();
    CMainFrame* frame = Frame();
    if (!driver || !frame)
        return;
    std::string text;
    GetAllText(text);
    // The driver counts from the start of the statement, so the selection's start is added. For
    // "SELECT 1;", a line end and "SELECT x FROM t", with the second line selected, an error at 7
    // becomes 11 + 7 = 18, and 18 to 26 is selected. The text may have been edited since the run,
    // so the offset is limited to its present length.
    const size_t offset = size_t(std::max(0, driver->GetErrorOffset() + frame->m_exec_sel_start.load()));
    // From the error to the end of its line.
    size_t end = text.find("\r\n", std::min(offset, text.size()));
    if (end == std::string::npos) end = text.size();
    SetSel(long(std::min(offset, text.size())), long(end));
    m_editor->setFocus();
}

bool CQelView::AskOk(const char* text) const
{
    return platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel, text) == platform::BoxAnswer::Ok;
}

void CQelView::OnCommand(int id)
{
    if (IsEditCommand(id)) {
        OnEditCommand(id);
        return;
    }
    // Past this check both frame and driver are known not to be null, which the cases below rely
    // on. Edit commands left earlier because they work without a connection.
    if (!IsCommandEnabled(id))
        return;
    CDbDriver* driver = Driver();
    switch (id) {
    // The wait cursor covers starting the run (and, for Cancel, sending it).
    case IDM_SQL_EXECUTE: { CWaitCursor wait; StartRun(RUNKIND_EXECUTE); break; }
    case IDM_SQL_EXPLAIN: { CWaitCursor wait; StartRun(RUNKIND_EXPLAIN); break; }
    case IDM_SQL_BEGIN:
        if (AskOk("ﾄﾗﾝｻﾞｸｼｮﾝを開始します。よろしいですか？")) StartRun(RUNKIND_BEGIN);
        break;
    case IDM_SQL_COMMIT:
        if (AskOk("ｺﾐｯﾄを行います。よろしいですか？")) StartRun(RUNKIND_COMMIT);
        break;
    case IDM_SQL_ROLLBACK:
        if (AskOk("ﾛｰﾙﾊﾞｯｸを行います。よろしいですか？")) StartRun(RUNKIND_ROLLBACK);
        break;
    case IDM_SQL_BATCH: {
        long s = 0, e = 0;
        GetSel(s, e);
        std::string text;
        // An empty selection stands for the whole text, so a caret alone runs the entire script.
        if (s == e) GetAllText(text); else GetSelText(text);
        StartBatch(text);
        break;
    }
    case IDM_SQL_RERUN:
        // RUNKIND_RERUN runs whatever the driver holds, so the last statement has to be put back
        // before StartRun.
        driver->SetSQL(m_last_sql.c_str());
        StartRun(RUNKIND_RERUN);
        break;
    case IDM_SQL_HISTORY: {
        // The command is checked a second time after the dialog, because the connection or the run
        // state may have changed while it was open.
        CSqlHistoryDlg dialog(theApp.m_settings, this);
        // The chosen statement runs as it was stored; the editor and the history stay.
        if (dialog.DoModal() == QDialog::Accepted && IsCommandEnabled(IDM_SQL_HISTORY)) {
            driver->SetSQL(dialog.m_selected_sql.c_str());
            StartRun(RUNKIND_RERUN);
        }
        break;
    }
    case IDM_SQL_CANCEL: { CWaitCursor wait; CancelRun(); break; }
    case IDM_SQL_SCRIPT: OnScriptCommand(); break;
    case IDM_SQL_APPLY_EDITS: OnApplyEdits(); break;
    case IDM_SQL_FILE_OUTPUT: OnFileOutput(); break;
    case IDM_SQL_RESULT_TO_FILE: SaveResultToFile(); break;
    case IDM_SQL_TOGGLE_CONSOLE:
        // The argument is true when the grid is showing, so the command switches to the log, and
        // from the log back to the grid.
        Frame()->ShowConsoleLog(Frame()->m_grid_shown.load() != 0);
        break;
    case IDM_SQL_SHOW_ERROR_POS: Frame()->ShowErrorPosition(); break;
    default: break;
    }
}

bool CQelView::IsCommandEnabled(int id) const
{
    if (IsEditCommand(id))
        return IsEditCommandEnabled(id);
    CMainFrame* frame = Frame();
    CDbDriver* d = Driver();
    if (!frame || !d)
        return false;
    const bool connected = d->IsConnected();
    const bool idle = frame->m_executing.load() == 0;
    const bool ready = connected && idle;
    switch (id) {
    case IDM_SQL_EXECUTE:
    case IDM_SQL_BATCH:
    case IDM_SQL_HISTORY:
    case IDM_SQL_SCRIPT:
    case IDM_SQL_FILE_OUTPUT: return ready;
    // Saving the result asks for neither a connection nor an idle session, since it works from the
    // rows already in the grid.
    case IDM_SQL_RESULT_TO_FILE: return frame->m_has_result.load() != 0;
    case IDM_SQL_APPLY_EDITS: return ready && d->IsEditable();
    case IDM_SQL_EXPLAIN: return ready && d->CanExplain();
    case IDM_SQL_BEGIN: return ready && d->CanBeginTransaction();
    case IDM_SQL_COMMIT: return ready && d->CanCommit();
    case IDM_SQL_ROLLBACK: return ready && d->CanRollback();
    case IDM_SQL_RERUN: return ready && !m_last_sql.empty();
    // Cancel is the one command here that needs a run in progress; the commands that start work
    // need the opposite.
    case IDM_SQL_CANCEL: return d->CanCancel() && !idle;
    case IDM_SQL_TOGGLE_CONSOLE: return frame->m_has_result.load() != 0;
    case IDM_SQL_SHOW_ERROR_POS: return connected && d->HasErrorOffset() && frame->m_error_pos_valid.load();
    case IDM_DB_CONNECT: return !connected;
    case IDM_DB_DISCONNECT: return connected;
    default: return false;
    }
}

intptr_t CQelView::SendMessage(int message, intptr_t wParam, intptr_t lParam)
{
    // Pointers travel as integers and are used only during the call. UM_INSERT_TEXT and the two
    // CSV messages expect C strings, while UM_RUN_SCRIPT expects a std::string, so a sender has to
    // match the message. An unknown message gives 0.
    switch (message) {
    case UM_SET_EXPORT_FORMAT: m_export_format = int(wParam); return 1;
    case UM_SET_READ_ONLY: m_read_only_request = 1; return 1;
    case UM_INSERT_TEXT: {
        long s = 0, e = 0;
        GetSel(s, e);
        // The selection is first reduced to its start, so the text goes in front of what was
        // selected and does not replace it.
        SetSel(s, s);
        InsertTextAtCaret(reinterpret_cast<const char*>(wParam));
        return 1;
    }
    case UM_SET_EXPORT_MODE: m_export_mode = int(wParam); return 1;
    case UM_FETCH_TABLE_DEF: return FetchTableDef() ? 1 : 0;
    case UM_SHOW_ERROR_POS: ShowErrorPosition(); return 1;
    case UM_RUN_SCRIPT: StartBatch(*reinterpret_cast<const std::string*>(wParam)); return 1;
    case UM_SET_NEW_RECORD_ROW: m_new_record_request = 1; return 1;
    case UM_RUN: StartRun(int(wParam)); return 1;
    case UM_APPLY_SETTINGS: ReapplySettings(); return 1;
    case UM_CANCEL_SQL: CancelRun(); return 1;
    case UM_EXPORT_CSV:
    case UM_IMPORT_CSV: {
        const char* table = reinterpret_cast<const char*>(wParam);
        const char* path = reinterpret_cast<const char*>(lParam);
        if (!path)
            return 0;
        // A null table name becomes an empty one, while a null path was refused above. The 1
        // returned says that the transfer started.
        const std::string name = table ? table : "";
        return (message == UM_EXPORT_CSV ? StartExport(name, path) : StartImport(name, path)) ? 1 : 0;
    }
    case UM_FIND_REPLACE: return wParam ? OnFindReplace(*reinterpret_cast<const CFindRequest*>(wParam)) : 0;
    default: return 0;
    }
}

// ===========================================================================
// Editing: the Edit menu's text commands, the keys handled before the editor,
// the caret line, tab stops and the editor settings.

namespace {

constexpr std::string_view kCrLf = "\r\n";


// Every change of one command undone and redone as one step.
struct CUndoGroup {
    explicit CUndoGroup(CSyntaxColorEditor* editor) : m_editor(editor) { m_editor->BeginUndoGroup(); }
    ~CUndoGroup() { m_editor->EndUndoGroup(); }
    // A copy would end the same undo group a second time when it is destroyed, so copying is ruled
    // out.
    CUndoGroup(const CUndoGroup&) = delete;
    CUndoGroup& operator=(const CUndoGroup&) = delete;
    CSyntaxColorEditor* m_editor;
};

// CR and LF are never trail bytes, so a CRLF can be looked for byte by byte.
size_t LineStartOf(std::string_view text, size_t pos)
{
    // In "ab", a line end and "cd", position 5 steps back to 4, where CR and LF stand just before,
    // and gives 4. Position 1 finds no break and gives 0. A position past the end is first brought
    // back to the text's length.
    for (size_t i = std::min(pos, text.size()); i >= 2; --i)
        if (text[i - 2] == '\r' && text[i - 1] == '\n')
            return i;
    return 0;
}

// The end of the lines that a selection [.., end) touches: the selection end
// when it ends a line, else just after the next line break, or the text's end.
size_t BlockEndOf(std::string_view text, std::string_view selected, size_t end)
{
    // With the lines "ab", "cd" and "ef", a selection of 0 to 4 ends with the first line's break,
    // so the block ends at 4 and "cd" is left alone. A selection of 0 to 5 reaches into "cd", so
    // the block runs to 8, after its break.
    if (selected.size() >= kCrLf.size() && selected.substr(selected.size() - kCrLf.size()) == kCrLf)
        return end;
    const size_t next = text.find(kCrLf, end);
    return next == std::string_view::npos ? text.size() : next + kCrLf.size();
}

// The lines of a block, each with its CRLF; a last line without one counts
// when it is not empty, and an empty block is one empty line.
std::vector<std::string_view> SplitLines(std::string_view block)
{
    // The views point into the caller's text, which has to stay unchanged while they are used. "a"
    // with a line end gives one line, not a second empty one after it; "a", a line end and "b"
    // give two.
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < block.size()) {
        const size_t next = block.find(kCrLf, at);
        const size_t end = next == std::string_view::npos ? block.size() : next + kCrLf.size();
        lines.push_back(block.substr(at, end - at));
        at = end;
    }
    if (lines.empty())
        lines.push_back(block);
    return lines;
}

size_t LeadingBlanks(std::string_view line, size_t most)
{
    // Only blanks count, and a tab stops the count. With most at 4, three blanks before a word
    // give 3 and six give 4, so a line loses no more than one indentation step.
    size_t n = 0;
    while (n < most && n < line.size() && line[n] == ' ')
        ++n;
    return n;
}

} // namespace

void CQelView::InitEditing()
{
    // The filter lets this view see the editor's key presses and context menu events before the
    // editor acts on them.
    m_editor->installEventFilter(this);
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, &CQelView::ShowCaretLine);
    ApplyEditorSettings();
    ShowCaretLine();
}

bool CQelView::IsEditCommand(int id)
{
    switch (id) {
    case IDM_EDIT_UNDO: case IDM_EDIT_REDO: case IDM_EDIT_CUT: case IDM_EDIT_COPY: case IDM_EDIT_PASTE:
    case IDM_EDIT_SELECT_ALL: case IDM_EDIT_CLEAR_ALL: case IDM_EDIT_UPPER: case IDM_EDIT_LOWER:
    case IDM_EDIT_FULLWIDTH: case IDM_EDIT_HALFWIDTH: case IDM_EDIT_HIRAGANA: case IDM_EDIT_KATAKANA:
    case IDM_EDIT_COUNT_BYTES: case IDM_EDIT_COUNT_CHARS: case IDM_EDIT_BREAK_COMMAS:
    case IDM_EDIT_COMMENT_BLOCK: case IDM_EDIT_UNCOMMENT_BLOCK: case IDM_EDIT_CODE_GEN:
    case IDM_EDIT_FORMAT_SQL: case IDM_EDIT_FIND: case IDM_EDIT_REPLACE: case IDM_EDIT_REPEAT:
        return true;
    default:
        return false;
    }
}

bool CQelView::IsEditCommandEnabled(int id) const
{
    switch (id) {
    case IDM_EDIT_UNDO: return m_editor->CanUndo();
    case IDM_EDIT_REDO: return m_editor->CanRedo();
    case IDM_EDIT_CUT: case IDM_EDIT_PASTE: case IDM_EDIT_COPY: case IDM_EDIT_SELECT_ALL: return true;
    // The find dialog must exist, since OnEditCommand uses the pointer without a further test.
    case IDM_EDIT_FIND: case IDM_EDIT_REPLACE: return Frame() && Frame()->m_find_dlg;
    case IDM_EDIT_REPEAT: return m_find_request.action != CFindRequest::ACTION_NONE;
    // The remaining edit commands work on text, so an empty editor disables them. An id that is no
    // edit command ends here as well and gives false.
    default: return IsEditCommand(id) && HasText();
    }
}

void CQelView::OnEditCommand(int id)
{
    if (!IsEditCommandEnabled(id))
        return;
    switch (id) {
    case IDM_EDIT_UNDO: m_editor->Undo(); break;
    case IDM_EDIT_REDO: m_editor->Redo(); break;
    case IDM_EDIT_CUT: m_editor->Cut(); break;
    case IDM_EDIT_COPY: m_editor->copy(); break;
    case IDM_EDIT_PASTE: m_editor->Paste(); break;
    case IDM_EDIT_SELECT_ALL: m_editor->selectAll(); break;
    case IDM_EDIT_CLEAR_ALL: SetAllText(""); break;
    case IDM_EDIT_UPPER: ConvertSelection(CKanaConverter::UPPERCASE); break;
    case IDM_EDIT_LOWER: ConvertSelection(CKanaConverter::LOWERCASE); break;
    case IDM_EDIT_FULLWIDTH: ConvertSelection(CKanaConverter::FULLWIDTH); break;
    case IDM_EDIT_HALFWIDTH: ConvertSelection(CKanaConverter::HALFWIDTH); break;
    case IDM_EDIT_HIRAGANA: ConvertSelection(CKanaConverter::HIRAGANA); break;
    case IDM_EDIT_KATAKANA: ConvertSelection(CKanaConverter::KATAKANA); break;
    case IDM_EDIT_COUNT_BYTES: CountSelection(true); break;
    case IDM_EDIT_COUNT_CHARS: CountSelection(false); break;
    case IDM_EDIT_BREAK_COMMAS: BreakAtCommas(); break;
    case IDM_EDIT_COMMENT_BLOCK: CommentBlock(true); break;
    case IDM_EDIT_UNCOMMENT_BLOCK: CommentBlock(false); break;
    case IDM_EDIT_CODE_GEN: GenerateCode(); break;
    case IDM_EDIT_FORMAT_SQL: FormatSql(); break;
    case IDM_EDIT_FIND: Frame()->m_find_dlg->Show(false, true); break;
    case IDM_EDIT_REPLACE: Frame()->m_find_dlg->Show(true, true); break;
    case IDM_EDIT_REPEAT: {
        // OnFindReplace overwrites m_find_request as its first step, so it is given a copy and not
        // a reference to the member it is writing.
        const CFindRequest again = m_find_request;
        OnFindReplace(again);
        break;
    }
    default: break;
    }
}

bool CQelView::HasText() const { return !m_editor->document()->isEmpty(); }

bool CQelView::GetSelectionOrAll(std::string& text, long& start, long& end) const
{
    // The result says whether a selection was used. Callers keep it and pass it to
    // ReplaceSelectionOrAll with the same range, so the new text goes back to where the old one
    // came from.
    GetSel(start, end);
    if (start != end) {
        GetSelText(text);
        return true;
    }
    GetAllText(text);
    start = 0;
    end = long(text.size());
    return false;
}

void CQelView::ReplaceRange(long start, long end, const std::string& text)
{
    // The insertion replaces what is selected, so the range is selected first. Afterwards the new
    // text is selected by its own length: 3 bytes put in place of the range 10 to 15 leave 10 to
    // 13 selected, ready for the next command.
    SetSel(start, end);
    m_editor->InsertTextAtCaret(text);
    SetSel(start, start + long(text.size()));
}

void CQelView::ReplaceSelectionOrAll(bool selected, long start, long end, const std::string& text)
{
    CUndoGroup group(m_editor);
    if (selected)
        ReplaceRange(start, end, text);
    else
        SetAllText(text);
}

void CQelView::ConvertSelection(CKanaConverter::Mode mode)
{
    CWaitCursor wait;
    std::string text;
    long start = 0, end = 0;
    const bool selected = GetSelectionOrAll(text, start, end);
    const std::string converted = CKanaConverter::Convert(text, mode);
    // When the conversion changes nothing, the editor is not touched, so neither an undo step nor
    // a modified mark appears.
    if (converted != text)
        ReplaceSelectionOrAll(selected, start, end, converted);
}

void CQelView::CountSelection(bool bytes)
{
    std::string text;
    std::string message;
    {
        // The inner block ends the wait cursor before the message box opens.
        CWaitCursor wait;
        long start = 0, end = 0;
        GetSelectionOrAll(text, start, end);
        if (bytes) {
            message = "文字列のﾊﾞｲﾄ数は " + std::to_string(text.size()) + " ﾊﾞｲﾄです。";
        } else {
            size_t count = 0;
            // The step is the length of the character at i, so a two-byte character counts once,
            // while CR and LF count one each. "あa" and a line end are 5 bytes but 4 characters.
            for (size_t i = 0; i < text.size(); i += platform::CharLength(text, i))
                ++count;
            message = "文字列の文字数は " + std::to_string(count) + " 文字です。";
        }
    }
    theApp.InfoBox(message.c_str());
}

void CQelView::BreakAtCommas()
{
    CWaitCursor wait;
    std::string text;
    long start = 0, end = 0;
    const bool selected = GetSelectionOrAll(text, start, end);
    // A comma inside a string literal is part of a value: it stays as it is.
    std::string broken;
    const char* at = text.c_str();
    // Each search starts just after a comma found outside quotes, so it also starts outside a
    // literal. From a,b,'c,d' the result is three lines, the last being 'c,d' unbroken.
    while (const char* comma = m_util.FindOutsideQuotes(at, ",", '\'')) {
        broken.append(at, size_t(comma - at));
        broken += ",\r\n";
        at = comma + 1;
    }
    // The rest is measured from the string's size and not up to a NUL, so bytes behind a NUL are
    // kept.
    broken.append(at, size_t(text.c_str() + text.size() - at));
    if (broken != text)
        ReplaceSelectionOrAll(selected, start, end, broken);
}

void CQelView::GetTextAndSel(std::string& text, size_t& start, size_t& end) const
{
    GetAllText(text);
    long selStart = 0, selEnd = 0;
    GetSel(selStart, selEnd);
    // The bounds are forced into 0 <= start <= end <= text.size(). The callers cut the text with
    // these values, and substr throws when its start lies past the end.
    start = std::min(size_t(std::max(0L, selStart)), text.size());
    end = std::clamp(size_t(std::max(0L, selEnd)), start, text.size());
}

void CQelView::IndentBlock(bool indent)
{
    std::string text;
    size_t s = 0, e = 0;
    GetTextAndSel(text, s, e);
    const std::string_view all(text);
    const std::string_view selected = all.substr(s, e - s);
    const size_t blockStart = LineStartOf(all, s);
    const int width = std::clamp(m_tab_cnt, 1, 9);
    CUndoGroup group(m_editor);
    // Without a line break in the selection there is no block to shift. Column is counted in bytes
    // from the line start: with width 4 and the caret at 6 it is 2, so 4 - 2 = 2 blanks bring the
    // caret to 8.
    if (selected.find(kCrLf) == std::string_view::npos) {
        // Within one line both keys put one indentation step in place of the selection.
        const int column = int((s - blockStart) % size_t(width));
        m_editor->InsertTextAtCaret(m_tab_istab ? std::string("\t") : m_util.GetSpaces(width - column));
        return;
    }
    const size_t blockEnd = BlockEndOf(all, selected, e);
    CWaitCursor wait;
    m_editor->SuspendPaint();
    std::string rebuilt;
    // Indenting adds a step to each line of the block, empty ones included. The other direction
    // takes off one leading tab, or as many blanks as are there up to the width, so a line with 2
    // blanks at width 4 simply loses both.
    for (std::string_view line : SplitLines(all.substr(blockStart, blockEnd - blockStart))) {
        if (indent) {
            rebuilt += m_tab_istab ? std::string("\t") : m_util.GetSpaces(width);
        } else if (m_tab_istab) {
            if (!line.empty() && line.front() == '\t')
                line.remove_prefix(1);
        } else {
            line.remove_prefix(LeadingBlanks(line, size_t(width)));
        }
        rebuilt += line;
    }
    // The views into text are finished with by now. ReplaceRange leaves the rebuilt lines
    // selected, so a second press of the key moves the same lines one step further.
    ReplaceRange(long(blockStart), long(blockEnd), rebuilt);
    m_editor->ResumePaint();
}

void CQelView::CommentBlock(bool comment)
{
    CWaitCursor wait;
    std::string text;
    size_t s = 0, e = 0;
    GetTextAndSel(text, s, e);
    const std::string_view all(text);
    const size_t blockStart = LineStartOf(all, s);
    const size_t blockEnd = BlockEndOf(all, all.substr(s, e - s), e);
    const std::string_view block = all.substr(blockStart, blockEnd - blockStart);

    std::string rebuilt;
    for (std::string_view line : SplitLines(block)) {
        if (comment) {
            rebuilt += m_comment;
        } else if (!m_comment.empty() && line.size() >= m_comment.size() &&
                   CKanaConverter::Convert(line.substr(0, m_comment.size()), CKanaConverter::UPPERCASE) ==
                       m_comment) {
            line.remove_prefix(m_comment.size()); // only at the very start: blanks in front keep it
        }
        rebuilt += line;
    }
    // With nothing to add or remove the text is left alone, so no empty undo step and no modified
    // mark result.
    if (rebuilt == block)
        return;
    m_editor->SuspendPaint();
    {
        CUndoGroup group(m_editor);
        ReplaceRange(long(blockStart), long(blockEnd), rebuilt);
    }
    if (s == e) {
        // The caret keeps its place in the text, never before the block.
        const long moved = long(s) + long(rebuilt.size()) - long(block.size());
        SetSel(std::max(long(blockStart), moved), std::max(long(blockStart), moved));
    }
    m_editor->ResumePaint();
}

void CQelView::ShowCaretLine()
{
    CMainFrame* frame = Frame();
    if (!frame)
        return;
    // The line shown is that of the selection's start, wherever the caret end lies. Block numbers
    // start at 0, hence the 1 added.
    const int start = m_editor->textCursor().selectionStart();
    const int line = m_editor->document()->findBlock(start).blockNumber() + 1;
    frame->SetStatusPaneText(CMainFrame::SBPANE_CARET_LINE, std::to_string(line) + "行目");
}

void CQelView::SetTabStops(int blanks)
{
    blanks = std::clamp(blanks, 1, 9);
    // The distance is in pixels, derived from the width of a blank in the current font, so it has
    // to be worked out again when the font changes.
    m_editor->setTabStopDistance(QFontMetricsF(m_editor->font()).horizontalAdvance(QLatin1Char(' ')) * blanks);
}

void CQelView::ApplyEditorSettings()
{
    const CAppSettings& s = theApp.m_settings;
    // The mark is kept in upper case so that CommentBlock can compare without regard to case. The
    // same form is what it inserts.
    m_comment = CKanaConverter::Convert(s.m_comment, CKanaConverter::UPPERCASE);
    m_tab_istab = s.m_tab_istab;
    // A width of 0 from a damaged profile would divide by zero in the indentation.
    m_tab_cnt = std::clamp(s.m_tab_cnt, 1, 9);
    // The editor takes its settings before the tab stops are set, because SetTabStops measures the
    // editor's font.
    m_editor->ApplySettings(s);
    SetTabStops(m_tab_cnt);
}

void CQelView::ReapplySettings()
{
    // The modified flag, selection and scroll position are saved here and put back after the
    // settings are applied, so that a change of settings does not make the script look edited or
    // move the user's view of it.
    const bool modified = IsModified();
    long start = 0, end = 0;
    GetSel(start, end);
    const int scroll = m_editor->verticalScrollBar()->value();
    m_editor->SuspendPaint();
    ApplyEditorSettings();
    // Colours follow the new keyword lists as lines are painted; the text stays.
    SetSel(start, end);
    // Setting the selection can scroll the editor to the caret, so the scroll position is restored
    // after it.
    m_editor->verticalScrollBar()->setValue(scroll);
    m_editor->ResumePaint();
    SetModified(modified);
}

void CQelView::ShowHelpAtCaret()
{
    std::string keyword;
    GetSelText(keyword);
    // Selected text is the keyword; without a selection the word at the caret takes its place.
    if (keyword.empty())
        m_editor->GetWordAtCaret(keyword);
    CMainFrame* frame = Frame();
    const std::string helpFile = frame && !frame->HelpFile().empty() ? frame->HelpFile() : "qel.hlp";
    std::string error;
    if (!platform::OpenHelpPage(helpFile, keyword, &error)) {
        const std::string text = "ﾍﾙﾌﾟﾌｧｲﾙを開けません。\r\n" + error;
        theApp.WarningBox(text.c_str());
    }
}

void CQelView::FormatSql()
{
    CWaitCursor wait;
    std::string text;
    long start = 0, end = 0;
    const bool selected = GetSelectionOrAll(text, start, end);
    CSqlFormatter formatter;
    // The blanks come from a temporary string that lasts only until SetIndent returns, so the
    // pointer must not be used after that call.
    formatter.SetIndent(m_tab_istab ? "\t" : m_util.GetSpaces(m_tab_cnt).c_str(), m_tab_cnt);
    formatter.SetSQL(text);
    formatter.Format();
    std::string formatted;
    formatter.GetResult(formatted);
    if (formatted != text)
        ReplaceSelectionOrAll(selected, start, end, formatted);
}

// ---- find and replace ----

intptr_t CQelView::OnFindReplace(const CFindRequest& request)
{
    // Whatever was asked for, the request is remembered as a plain find without replacement text.
    // Repeating it with F3 therefore moves to the next match and changes nothing.
    m_find_request = CFindRequest{CFindRequest::ACTION_FIND, request.find_text, {}, request.direction,
                                  request.match_case, request.whole_word, 0};
    if (request.action == CFindRequest::ACTION_REPLACE_ALL) {
        ReplaceAll(request);
        return 1;
    }
    const std::string& find = request.find_text;
    const bool up = request.direction == CFindRequest::DIR_UP;
    std::string text;
    GetAllText(text);
    long s = 0, e = 0;
    GetSel(s, e);
    // Search from `from` (forward), or back from it; the match's offset or -1.
    auto search = [&](long from, bool reverse) -> long {
        // FindText takes a reverse start as the distance from the end: in a text of 100 bytes,
        // going back from 30 passes 70. A reverse result is used as an offset in the whole text,
        // while a forward one counts from the start point and has from added.
        const int at = m_util.FindText(text, find, int(reverse ? long(text.size()) - from : from), reverse,
                                       request.match_case, request.whole_word);
        return at < 0 ? -1 : reverse ? at : from + at;
    };
    // The selection is replaced only if it is itself a match: its length fits, and a search from
    // its near end finds it at s. Otherwise nothing is changed and the call only looks for the
    // next match.
    if (request.action == CFindRequest::ACTION_REPLACE && s != e && size_t(e - s) == find.size() &&
        search(up ? e : s, up) == s) {
        InsertTextAtCaret(request.replace_text);
        // Text and selection are read again because the insertion shifted what follows it.
        GetAllText(text);
        GetSel(s, e);
    }
    // Searching starts outside the selection, before it going up and after it going down, so the
    // current match is not found again. If the whole text is to be searched, a miss starts once
    // more from the top.
    long found = up ? search(s, true) : search(e, false);
    if (found < 0 && request.direction == CFindRequest::DIR_WHOLE)
        found = search(0, false);
    if (found >= 0) {
        SetSel(found, found + long(find.size()));
        MoveFindDialogAway();
    } else if (request.direction == CFindRequest::DIR_WHOLE) {
        theApp.WarningBox("検索文字列が見つかりません。");
    } else if (up) {
        theApp.InfoBox("先頭まで検索しましたが、検索項目は見つかりませんでした。");
    } else {
        theApp.InfoBox("検索対象の最後に到達しましたが、検索項目は見つかりませんでした。");
    }
    return 1;
}

// Every match found in one pass over the text, then the span from the first to
// the last match replaced in one edit: the text is read and moved once, however
// many matches there are, and one undo step puts it all back.
void CQelView::ReplaceAll(const CFindRequest& request)
{
    // The count lives outside the inner block, so the wait cursor and the undo group have ended
    // before the message is shown.
    size_t count = 0;
    {
        CWaitCursor wait;
        std::string text;
        size_t s = 0, e = 0;
        GetTextAndSel(text, s, e);
        const bool in_selection = request.in_selection && s != e;
        const size_t start = in_selection ? s : 0;
        const size_t end = in_selection ? e : text.size();
        const std::string& find = request.find_text;
        const std::vector<size_t> matches = m_util.FindForReplaceAll(
            text, find, request.replace_text, start, end, request.match_case, request.whole_word);
        count = matches.size();
        if (count > 0) {
            const size_t first = matches.front();
            // The matches have to be in rising order for the first and last to bound the span.
            // Finding "ab" in "1ab2ab3" gives 1 and 4, so the span is 1 to 6; replacing with "x"
            // builds "x2x", and the text becomes "1x2x3".
            const size_t last = matches.back() + find.size();
            std::string span;
            span.reserve(last - first + count * request.replace_text.size());
            size_t done = first;
            for (size_t at : matches) {
                span.append(text, done, at - done);
                span += request.replace_text;
                done = at + find.size();
            }
            CUndoGroup group(m_editor);
            m_editor->SuspendPaint();
            // The span selected by editor positions of the text already read.
            const platform::CTextPositionMap map(std::string_view(text).substr(0, last));
            QTextCursor c = m_editor->textCursor();
            c.setPosition(map.PositionFromOffset(first));
            c.setPosition(map.PositionFromOffset(last), QTextCursor::KeepAnchor);
            m_editor->setTextCursor(c);
            InsertTextAtCaret(span);
            if (in_selection)
                SetSel(long(s), long(e + span.size() - (last - first)));
            m_editor->ResumePaint();
        }
    }
    if (count > 0) {
        const std::string message = "検索が終了しました。" + std::to_string(count) + " 個の項目を置換しました。";
        theApp.InfoBox(message.c_str());
    } else {
        theApp.WarningBox("検索文字列が見つかりません。");
    }
}

void CQelView::MoveFindDialogAway()
{
    CMainFrame* frame = Frame();
    QWidget* dialog = frame ? frame->m_find_dlg : nullptr;
    if (!dialog || !dialog->isVisible())
        return;
    QTextCursor at = m_editor->textCursor();
    at.setPosition(at.selectionStart());
    const int y = m_editor->viewport()->mapToGlobal(m_editor->cursorRect(at).topLeft()).y();
    const int h = QFontMetrics(m_editor->font()).boundingRect(QLatin1Char('|')).height();
    const QRect box = dialog->frameGeometry();
    // Only the height on screen is compared: the dialog moves when the top or bottom of the
    // match's line falls within it, even if it stands to one side.
    auto inside = [&box](int v) { return v > box.top() && v < box.top() + box.height(); };
    if (!inside(y) && !inside(y + h))
        return;
    // The dialog goes directly above the line if it fits, else below it. At a height of 200, a
    // line at 500 puts its top at 300, while one at 150 would give -50, so the dialog goes under
    // the line.
    int top = y - box.height();
    if (top < 0)
        top = y + h;
    dialog->move(box.left(), top);
}

void CQelView::GenerateCode()
{
    CAppSettings& s = theApp.m_settings;
    CCodeGenDlg dialog(this);
    dialog.m_code_init = s.m_code_init;
    dialog.m_code_left = s.m_code_left;
    dialog.m_code_right = s.m_code_right;
    if (dialog.DoModal() != QDialog::Accepted || dialog.m_cancelled)
        return;
    std::string code;
    {
        CWaitCursor wait;
        std::string text;
        long start = 0, end = 0;
        GetSelectionOrAll(text, start, end);
        // The settings are written only after the dialog was accepted, so a cancelled one leaves
        // the earlier values in place.
        s.m_code_init = dialog.m_code_init;
        s.m_code_left = dialog.m_code_left;
        s.m_code_right = dialog.m_code_right;
        code = CCodeGenDlg::BuildCode(text, s.m_code_init, s.m_code_left, s.m_code_right);
    }
    if (m_util.CopyToClipboard(code.c_str()))
        theApp.InfoBox("ｺｰﾄﾞの作成が完了しました。");
}

bool CQelView::PreTranslateKey(const QKeyEvent* e)
{
    // True means that the key is used up and the editor does not see it; false lets it through.
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_F3:
        // Repeats the last find; before the first one the key passes on.
        if (ctrl || shift || m_find_request.action == CFindRequest::ACTION_NONE)
            return false;
        OnEditCommand(IDM_EDIT_REPEAT);
        return true;
    case Qt::Key_F1:
        ShowHelpAtCaret();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ctrl with Tab is passed on. Qt reports Shift+Tab as Key_Backtab, so both keys come here,
        // and only a Tab without Shift indents.
        if (ctrl)
            return false;
        IndentBlock(!shift && e->key() == Qt::Key_Tab);
        return true;
    case Qt::Key_Insert:
        // With Shift or Ctrl the key is passed on, because those combinations are clipboard
        // shortcuts.
        return !shift && !ctrl; // overwrite mode is never switched on
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!ctrl || shift)
            return false;
        // OnCommand does its own check, so during a run nothing starts. The key is used up all the
        // same and puts no line break into the text.
        OnCommand(IDM_SQL_EXECUTE); // runs the statement, never breaks the line
        return true;
    default:
        return false;
    }
}

bool CQelView::OnContextMenu(const QPoint& global)
{
    CMainFrame* frame = Frame();
    if (!frame)
        return false;
    // The frame's Edit menu: the menu-bar menu that starts with Undo.
    QMenu* edit = nullptr;
    for (QAction* a : frame->menuBar()->actions())
        if (QMenu* m = a->menu(); m && !m->actions().isEmpty() && m->actions().first()->data() == IDM_EDIT_UNDO)
            edit = m;
    if (!edit)
        return false;
    // The menu items are brought up to date before the menu opens, so they match the present
    // selection and undo state. Without a frame or such a menu, false leaves the event to the
    // editor.
    frame->UpdateCommands();
    edit->exec(global + QPoint(1, 1));
    return true;
}

bool CQelView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress &&
        PreTranslateKey(static_cast<QKeyEvent*>(event))) {
        // Returning true keeps the event from the editor, and accepting it marks it as dealt with.
        // Events that neither handler takes go on to the base class.
        event->accept();
        return true;
    }
    if (watched == m_editor && event->type() == QEvent::ContextMenu &&
        OnContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos())) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
