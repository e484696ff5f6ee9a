/*
 * Shows either the log or the result grid in a dock widget and turns user actions on the grid into
 * row markers, searches and commands. The grid reports through OnGridNotify(), where the begin and
 * end of an edit set m_editing and the marker in column 0: "+" for an added row, "*" for a changed
 * one. DeleteSelectedRows() adds "-", and ">" stands for the row that takes a new record. Row 0 is
 * left out of searches and deletions. Keys and the right button arrive through eventFilter(),
 * before the controls see them.
 */
#include "app/consolebar.h"

#include "app/consolelogedit.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "controls/gridctrl.h"
#include "drivers/dbdriver.h"
#include "explorers/dbexplorerbar.h"
#include "explorers/lobcommands.h"
#include "platform/sjistext.h"
#include "platform/ui/waitcursor.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>

#include <vector>

namespace {

constexpr unsigned kLogId = 9999;
constexpr unsigned kGridId = 9998;

// The settings hold colours with red in the low byte: 0x0000FF becomes pure red and 0xFF0000 pure
// blue.
QColor ToColor(uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

using platform::CWaitCursor;

} // namespace

CConsoleBar::CConsoleBar(QWidget* parent)
    : QDockWidget(platform::ToQt("ｺﾝｿｰﾙ"), parent)
{
    setObjectName(QStringLiteral("ConsoleBar"));
    m_stack = new QStackedWidget(this);
    m_log = new CConsoleLogEdit(m_stack);
    m_log->setObjectName(QString::number(kLogId));
    m_grid = new CGridCtrl(20, 10, 1, 1);
    m_grid->Create(QRect(300, 10, 700, 130), m_stack, kGridId, GRID_STYLE_CHILD | GRID_STYLE_BORDER | GRID_STYLE_TABSTOP);
    m_grid_page = m_grid;
    m_stack->addWidget(m_log);
    m_stack->addWidget(m_grid);
    setWidget(m_stack);

    m_grid->SetNotifyHandler([this](const GRIDNOTIFY& n) { return OnGridNotify(n); });
    // Mouse events of the grid go to its viewport and keys to the grid itself, so both need the
    // filter.
    for (QObject* o : {static_cast<QObject*>(m_log), static_cast<QObject*>(m_grid),
                       static_cast<QObject*>(m_grid->viewport())})
        o->installEventFilter(this);
    ApplyLogFont();
    ApplyDataFont();
}

CConsoleBar::~CConsoleBar() = default;

void CConsoleBar::ShowLog(bool log)
{
    m_stack->setCurrentWidget(log ? static_cast<QWidget*>(m_log) : m_grid);
}

bool CConsoleBar::IsLogShown() const { return m_stack->currentWidget() == m_log; }
bool CConsoleBar::LogHasText() const { return !m_log->IsEmpty(); }
void CConsoleBar::ClearLog() { m_log->Clear(); }

void CConsoleBar::ApplyLogFont()
{
    const CFontSetting& s = theApp.m_settings.m_log_font;
    QFont font = m_log->font();
    font.setFamily(s.InstalledFamily());
    if (s.m_font_size > 0)
        font.setPointSize(s.m_font_size);
    font.setBold(s.m_font_bold != 0);
    font.setItalic(s.m_font_italic != 0);
    m_log->setFont(font);
    QPalette palette = m_log->palette();
    palette.setColor(QPalette::Text, ToColor(s.m_font_fore));
    palette.setColor(QPalette::Base, ToColor(s.m_font_back));
    m_log->setPalette(palette);
}

void CConsoleBar::ApplyDataFont()
{
    const CFontSetting& s = theApp.m_settings.m_data_font;
    QFont font = m_grid->font();
    font.setFamily(s.InstalledFamily());
    // Points become pixels at the screen's resolution: 9 points at 96 dpi give 9 * 96 / 72 = 12.
    // The lower bound of 1 is there because a pixel size must be positive.
    if (s.m_font_size > 0)
        font.setPixelSize(std::max(1, s.m_font_size * m_grid->logicalDpiY() / 72));
    font.setItalic(s.m_font_italic != 0);
    font.setWeight(s.m_font_bold ? QFont::Bold : QFont::Normal);
    m_grid->setFont(font);
    m_grid->SetTextColor(s.m_font_fore);
    m_grid->SetTextBkColor(s.m_font_back);
    m_grid->viewport()->update();
}

// ---- cell edits and row markers ----

std::intptr_t CConsoleBar::OnGridNotify(const GRIDNOTIFY& n)
{
    switch (n.hdr.code) {
    case LVN_BEGINLABELEDIT:
        // Kept for OnEndLabelEdit(), which marks the row when the text has changed. While
        // m_editing is set, FindInColumn() refuses to search and the grid's menu does not open.
        m_text_before_edit = m_grid->GetCellText(n.row, n.col);
        m_editing = 1;
        break;
    case LVN_ENDLABELEDIT:
        OnEndLabelEdit(n.row, n.col);
        break;
    case LVN_ITEMCHANGED:
        if (CMainFrame* frame = theApp.GetMainFrame())
            frame->SetStatusPaneText(CMainFrame::SBPANE_CARET_LINE, std::to_string(n.row) + "行目(ｺﾝｿｰﾙ)");
        break;
    default:
        break;
    }
    return 0;
}

void CConsoleBar::OnEndLabelEdit(int row, int col)
{
    // Cleared before the early return, or an edit ended without a cell would leave searching
    // blocked.
    m_editing = 0;
    // The grid ended an edit without a commit (its rows changed): no row is touched.
    if (row < 0 || col < 0)
        return;
    const std::string text = m_grid->GetCellText(row, col);
    CDbDriver* driver = theApp.m_current_driver;
    const int last = m_grid->GetRowCount() - 1;
    // Text typed into the ">" row makes it an added row. The row data must be set before the
    // marker is chosen below, or the row would get "*" instead of "+"; a fresh ">" row then takes
    // its place for the next record.
    if (driver && driver->HasNewRecordRow() && row == last && !text.empty()) {
        m_grid->SetCellData(row, 0, kAddedRowData);
        // Inserting a row clears the focus cell; the key that ended the edit (Tab,
        // Return) still moves on from the edited cell.
        const CGridCellPos focus = m_grid->GetFocusCell();
        const int added = m_grid->InsertRow(">");
        m_grid->SetFocusCell(focus);
        m_grid->SetCellText(added, 0, ">");
        m_grid->SetCellData(added, 0, kNewRecordRowData);
        m_grid->ResetScrollBars();
        m_grid->RedrawRow(added);
    }
    // An edit that leaves the text as it was marks nothing. A row marked "-" becomes "*" when
    // changed.
    if (text != m_text_before_edit) {
        m_grid->SetCellText(row, 0, m_grid->GetCellData(row, 0) == kAddedRowData ? "+" : "*");
        m_grid->RedrawCell(row, 0);
    }
}

void CConsoleBar::DeleteSelectedRows()
{
    CWaitCursor wait;
    const int cols = m_grid->GetColumnCount();
    int last = m_grid->GetRowCount() - 1;
    if (last >= 1 && m_grid->GetCellData(last, 0) == kNewRecordRowData)
        --last;
    // Decide for every row first: removing rows moves the ones below.
    std::vector<int> chosen;
    for (int r = 1; r <= last; ++r) {
        // Only a row selected in all its columns from 1 on counts; with nothing but the marker
        // column, no row does.
        bool all = cols > 1;
        for (int c = 1; c < cols && all; ++c)
            all = m_grid->IsCellSelected(r, c);
        if (all)
            chosen.push_back(r);
    }
    int removed = 0;
    for (int r : chosen) {
        // Rows taken out above shift the rest up, so the ascending order of chosen matters: for 2,
        // 4 and 5, once row 2 is gone, 4 is found at 3 and 5 at 4.
        const int row = r - removed;
        const std::string marker = m_grid->GetCellText(row, 0);
        // An added row leaves the grid at once; others stay and carry the "-", and a second
        // deletion changes nothing.
        if (marker == "+") {
            m_grid->DeleteRow(row);
            ++removed;
        } else if (marker != "-") {
            m_grid->SetCellText(row, 0, "-");
        }
    }
    m_grid->ClearSelectedState();
    m_grid->ResetScrollBars();
    m_grid->viewport()->update();
}

// ---- find in the focus column ----

int CConsoleBar::SearchRows(int from, int to, int step) const
{
    // Searches the focus column from one row to another, both included, and gives the first hit or
    // -1. The text and options come from m_find_request, so FindInColumn() stores them first. A
    // start already past the end, such as from 0 to 1 with step -1, makes no pass.
    const int col = m_grid->GetFocusCell().col;
    for (int r = from; step > 0 ? r <= to : r >= to; r += step) {
        if (m_util.FindText(m_grid->GetCellText(r, col), m_find_request.text, 0, false,
                            m_find_request.match_case, m_find_request.whole_word) >= 0)
            return r;
    }
    return -1;
}

void CConsoleBar::FocusFoundCell(int row, int col)
{
    m_grid->SetSelectedRange(row, col, row, col);
    m_grid->SetFocusCell(row, col);
    int64_t pos = 0;
    // Adds the heights of the rows up to row - 2: row 1 gives 0, row 5 the rows 0 to 3.
    for (int r = 0; r <= row - 2; ++r)
        pos += m_grid->GetRowHeight(r);
    m_grid->SetScrollPos32(SB_VERT, int(pos));
    // Paints at once, where update() would wait for the event loop, so the hit is visible before
    // the caller goes on.
    m_grid->viewport()->repaint();
}

bool CConsoleBar::FindInColumn(const std::string& text, int direction, bool matchCase, bool wholeWord)
{
    if (m_editing)
        return false;
    // Stored before searching, so FindNext() can repeat it even after a miss.
    m_find_request = FindRequest{0, direction, matchCase, wholeWord, text};
    const CGridCellPos focus = m_grid->GetFocusCell();
    const int last = m_grid->GetRowCount() - 1;
    const int col = focus.col;
    const int focusRow = std::max(focus.row, 0);
    int found = -1;
    if (col >= 0) {
        if (direction == FIND_UP)
            found = SearchRows(focusRow - 1, 1, -1);
        else
            found = SearchRows(focusRow + 1, last, 1);
        // The wrapped part ends with the focus row itself: from row 4 of 9 the order is 5 to 9,
        // then 1 to 4.
        if (found < 0 && direction == FIND_WHOLE)
            found = SearchRows(1, std::min(focusRow, last), 1);
    }
    if (found >= 0) {
        FocusFoundCell(found, col);
        return true;
    }
    if (direction == FIND_UP)
        theApp.InfoBox("先頭まで検索しましたが、検索項目は見つかりませんでした。");
    else if (direction == FIND_DOWN)
        theApp.InfoBox("検索対象の最後に到達しましたが、検索項目は見つかりませんでした。");
    else
        theApp.WarningBox("検索文字列が見つかりません。");
    return false;
}

bool CConsoleBar::FindNext()
{
    if (!HasFindRequest())
        return false;
    // A copy, because FindInColumn() assigns m_find_request while its text parameter is still a
    // reference.
    const FindRequest request = m_find_request;
    return FindInColumn(request.text, request.direction, request.match_case, request.whole_word);
}

// ---- context menu of the grid ----

void CConsoleBar::SortFocusColumn(bool ascending, bool numeric)
{
    CWaitCursor wait;
    m_grid->SortColumn(m_grid->GetFocusCell().col, ascending, numeric);
    m_grid->viewport()->update();
}

void CConsoleBar::ShowGridMenu(const QPoint& globalPos)
{
    CMainFrame* frame = theApp.GetMainFrame();
    const bool editable = m_grid->IsEditable();
    const bool idle = !frame || frame->m_executing.load() == 0;
    QMenu menu(this);
    auto add = [&menu](const char* text, bool enabled, auto slot) {
        QAction* a = menu.addAction(platform::ToQt(text), slot);
        a->setEnabled(enabled);
        return a;
    };
    add("切り取り(&T)", editable, [this] { m_grid->OnEditCut(); });
    add("ｺﾋﾟｰ(&C)", true, [this] { m_grid->OnEditCopy(); });
    add("貼り付け(&P)", editable, [this] { m_grid->OnEditPaste(); });
    menu.addSeparator();
    add("選択した行を削除(&D)", editable, [this] { DeleteSelectedRows(); });
    menu.addSeparator();
    add("文字列として昇順で並べ替え(&A)", idle, [this] { SortFocusColumn(true, false); });
    add("文字列として降順で並べ替え(&D)", idle, [this] { SortFocusColumn(false, false); });
    add("数値として昇順で並べ替え(&S)", idle, [this] { SortFocusColumn(true, true); });
    add("数値として降順で並べ替え(&B)", idle, [this] { SortFocusColumn(false, true); });
    menu.addSeparator();
    add("全て選択(&L)", true, [this] { m_grid->OnEditSelectAll(); });
    add("列内を検索(&F)", true, [this] { emit FindDialogRequested(); });
    menu.addSeparator();
    add("実行ﾄﾞｷｭﾒﾝﾄをｱｸﾃｨﾌﾞ化(&A)", frame && frame->m_executing_child, [] {
        if (CMainFrame* f = theApp.GetMainFrame()) f->ActivateExecutingChild();
    });
    menu.addSeparator();
    const bool lob = HasLargeObjects();
    add("このIDのﾗｰｼﾞｵﾌﾞｼﾞｪｸﾄを開く(&O)", lob, [this] { OpenLargeObject(); });
    add("このIDのﾗｰｼﾞｵﾌﾞｼﾞｪｸﾄをﾛｰｶﾙに保存する(&S)", lob, [this] { SaveLargeObject(); });
    add("このIDのﾗｰｼﾞｵﾌﾞｼﾞｪｸﾄを削除する(&D)", lob, [this] { DeleteLargeObject(); });
    menu.addSeparator();
    QAction* docking = menu.addAction(platform::ToQt("ﾄﾞｯｷﾝｸﾞ可能(&K)"));
    docking->setCheckable(true);
    // Set before the connection below, or opening the menu on a bar that may dock would already
    // run the handler.
    docking->setChecked(allowedAreas() != Qt::NoDockWidgetArea);
    connect(docking, &QAction::toggled, this, [this](bool on) {
        // Forbidding docking also makes the bar float; allowing it again leaves the bar where it
        // is.
        setAllowedAreas(on ? Qt::AllDockWidgetAreas : Qt::NoDockWidgetArea);
        if (!on) setFloating(true);
    });
    add("非表示(&H)", true, [this] {
        if (CMainFrame* f = theApp.GetMainFrame()) f->ToggleControlBar(this); else hide();
    });
    menu.exec(globalPos);
}

// ---- large objects named by the focus cell ----

bool CConsoleBar::HasLargeObjects() const
{
    return theApp.m_current_driver && theApp.m_current_driver->GetDbKind() == DBKIND_POSTGRESQL;
}

std::string CConsoleBar::FocusCellText() const
{
    const CGridCellPos focus = m_grid->GetFocusCell();
    return m_grid->GetCellText(focus.row, focus.col);
}

CDbExplorerTree* CConsoleBar::ExplorerTree() const
{
    CMainFrame* frame = theApp.GetMainFrame();
    return frame && frame->m_db_explorer_bar ? frame->m_db_explorer_bar->Tree() : nullptr;
}

void CConsoleBar::OpenLargeObject()
{
    if (HasLargeObjects())
        CLobCommands::Open(ExplorerTree(), this, FocusCellText());
}

void CConsoleBar::SaveLargeObject()
{
    if (HasLargeObjects())
        CLobCommands::Save(ExplorerTree(), this, FocusCellText());
}

void CConsoleBar::DeleteLargeObject()
{
    // Read before the call, so the message names the id that was passed on even if the focus cell
    // changes meanwhile.
    const std::string id = FocusCellText();
    if (HasLargeObjects() && CLobCommands::Delete(ExplorerTree(), this, id))
        theApp.InfoBox(("「" + id + "」" + " は削除されました。").c_str());
}

// ---- keys and the right button ----

bool CConsoleBar::FilterKey(QEvent* event)
{
    // Qt offers a key first as ShortcutOverride, and a KeyPress follows when no shortcut takes it,
    // so one key may pass here twice.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    const bool gridShown = !IsLogShown();
    const bool findNext = !ctrl && key->key() == Qt::Key_F3 && HasFindRequest();
    const bool findDialog = ctrl && key->key() == Qt::Key_F && gridShown;
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override hands the key to the control instead of the
        // frame's accelerators.
        static const int kStraight[] = {Qt::Key_A, Qt::Key_C, Qt::Key_V, Qt::Key_X};
        // Without Ctrl every key goes to the control; with it, just A, C, V, X and, over the grid,
        // F. Ctrl+S stays with the frame.
        bool straight = !ctrl || findDialog;
        for (int k : kStraight)
            straight = straight || key->key() == k;
        if (straight)
            event->accept();
        return straight;
    }
    if (findNext) {
        FindNext();
        return true;
    }
    if (findDialog) {
        emit FindDialogRequested();
        return true;
    }
    return false;
}

bool CConsoleBar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        return FilterKey(event);
    case QEvent::MouseButtonPress:
        // The press is swallowed, so the selection and the focus cell, which the menu's commands
        // work on, stay as they were.
        if (watched == m_grid->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
            !IsLogShown() && !m_editing) {
            ShowGridMenu(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        break;
    default:
        break;
    }
    return QDockWidget::eventFilter(watched, event);
}
