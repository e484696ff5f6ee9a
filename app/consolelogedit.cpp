#include "app/consolelogedit.h"

#include "app/mainframe.h"
#include "app/qelapp.h"
#include "drivers/dbdriver.h"
#include "platform/sjistext.h"

#include <QContextMenuEvent>
#include <QDockWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>

namespace {

// The log keeps LF line ends: a CR would show as a stray character. A CR byte is
// never a trail byte of CP932, so removing it cannot split a character.
QString LogText(const std::string& text)
{
    std::string lf;
    lf.reserve(text.size());
    for (char c : text)
        if (c != '\r')
            lf += c;
    return platform::ToQt(lf);
}

} // namespace

CConsoleLogEdit::CConsoleLogEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void CConsoleLogEdit::AppendText(const std::string& text)
{
    if (text.empty())
        return;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(LogText(text));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void CConsoleLogEdit::BeginProgress()
{
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    m_progress_start = end.position();
    m_progress_length = 0;
}

void CConsoleLogEdit::SetProgress(const std::string& text)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const int end = cursor.position();
    // Cleared (or cut) under the line: it starts again at the end.
    if (m_progress_start < 0 || m_progress_start + m_progress_length > end) {
        m_progress_start = end;
        m_progress_length = 0;
    }
    cursor.setPosition(m_progress_start);
    cursor.setPosition(m_progress_start + m_progress_length, QTextCursor::KeepAnchor);
    cursor.insertText(LogText(text));
    m_progress_length = cursor.position() - m_progress_start;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

std::string CConsoleLogEdit::GetText() const
{
    return platform::FromQt(toPlainText());
}

void CConsoleLogEdit::contextMenuEvent(QContextMenuEvent* event)
{
    CMainFrame* frame = theApp.GetMainFrame();
    CDbDriver* driver = theApp.m_current_driver;
    const bool hasText = !document()->isEmpty();
    QMenu menu(this);
    QAction* copy = menu.addAction(platform::ToQt("ｺﾋﾟｰ(&C)"), this, &QPlainTextEdit::copy);
    copy->setEnabled(hasText && textCursor().hasSelection());
    QAction* all = menu.addAction(platform::ToQt("すべて選択(&L)"), this, &QPlainTextEdit::selectAll);
    all->setEnabled(hasText);
    menu.addSeparator();
    QAction* activate = menu.addAction(platform::ToQt("実行ﾄﾞｷｭﾒﾝﾄをｱｸﾃｨﾌﾞ化(&A)"), [] {
        if (CMainFrame* f = theApp.GetMainFrame()) f->ActivateExecutingChild();
    });
    activate->setEnabled(frame && frame->m_executing_child);
    QAction* errorPos = menu.addAction(platform::ToQt("ｴﾗｰ発生個所を表示(&E)"), [] {
        if (CMainFrame* f = theApp.GetMainFrame()) f->ShowErrorPosition();
    });
    errorPos->setEnabled(frame && driver && driver->IsConnected() && driver->HasErrorOffset() &&
                         frame->m_error_pos_valid.load());
    menu.addSeparator();
    QWidget* pane = parentWidget();
    while (pane && !qobject_cast<QDockWidget*>(pane))
        pane = pane->parentWidget();
    if (auto* dock = qobject_cast<QDockWidget*>(pane)) {
        QAction* docking = menu.addAction(platform::ToQt("ﾄﾞｯｷﾝｸﾞ可能(&K)"));
        docking->setCheckable(true);
        docking->setChecked(dock->allowedAreas() != Qt::NoDockWidgetArea);
        connect(docking, &QAction::toggled, dock, [dock](bool on) {
            dock->setAllowedAreas(on ? Qt::AllDockWidgetAreas : Qt::NoDockWidgetArea);
            if (!on) dock->setFloating(true);
        });
        menu.addAction(platform::ToQt("非表示(&H)"), dock, [dock] {
            if (CMainFrame* f = theApp.GetMainFrame()) f->ToggleControlBar(dock); else dock->hide();
        });
    }
    menu.exec(event->globalPos());
}

void CConsoleLogEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event); // the word selection first
    if (CMainFrame* frame = theApp.GetMainFrame())
        frame->ActivateExecutingChild();
}
