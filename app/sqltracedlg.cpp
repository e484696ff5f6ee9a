/*
 * Shows SQL trace text in a modeless, read-only window. Text enters through AppendTrace, which
 * posts it to the UI, where AppendOnUi adds it at the end. Closing or rejecting the dialog just
 * hides it, after offering to turn tracing off.
 */
#include "app/sqltracedlg.h"

#include "app/qelapp.h"
#include "drivers/dbdriver.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"
#include "util/strings.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

CSqlTraceDlg::CSqlTraceDlg(QWidget* parent)
    : QDialog(parent)
    , m_self(this)
{
    setObjectName(QStringLiteral("SqlTraceDlg"));
    setWindowTitle(platform::ToQt("SQLﾄﾚｰｽ"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QPlainTextEdit(this);
    m_edit->setReadOnly(true);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_edit);
    resize(280, 200);
}

void CSqlTraceDlg::AppendTrace(const std::string& text)
{
    // The posted call holds a guarded pointer and its own copy of the text, so it does nothing if
    // the dialog is destroyed before it runs.
    QPointer<CSqlTraceDlg> self = m_self;
    platform::PostToUi([self, text] {
        if (self)
            self->AppendOnUi(text);
    });
}

void CSqlTraceDlg::AppendOnUi(const std::string& text)
{
    QString qt = platform::ToQt(text);
    qt.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Appended at the end without moving the user's caret or selection.
    QTextCursor end(m_edit->document());
    end.movePosition(QTextCursor::End);
    // No line end is added here; the text must bring its own.
    end.insertText(qt);
}

std::string CSqlTraceDlg::GetText() const
{
    QString qt = m_edit->toPlainText();
    // Reverses the conversion made in AppendOnUi, so the caller gets CR LF line ends.
    qt.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return platform::FromQt(qt);
}

void CSqlTraceDlg::ClearText()
{
    m_edit->clear();
}

void CSqlTraceDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_edit->moveCursor(QTextCursor::End);
    m_edit->ensureCursorVisible();
}

void CSqlTraceDlg::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window from closing by itself; hiding is left to the shared
    // path.
    event->ignore();
    AskTraceOffAndHide();
}

// Escape arrives here rather than in closeEvent, so both must lead to the same question.
void CSqlTraceDlg::reject()
{
    AskTraceOffAndHide();
}

void CSqlTraceDlg::AskTraceOffAndHide()
{
    CAppSettings& settings = theApp.m_settings;
    // With tracing already off there is no question. Answering No keeps tracing and the collected
    // text, and the window is still hidden.
    if (settings.m_db_trace
        && platform::ShowMessageBox(platform::BoxKind::QuestionYesNo, LoadStringId(IDS_ASK_TRACE_OFF))
               == platform::BoxAnswer::Yes) {
        settings.m_db_trace = 0;
        // The setting and both drivers change together, so neither driver goes on tracing after
        // the setting says off.
        theApp.m_current_driver->SetTraceEnabled(false);
        theApp.m_companion_driver->SetTraceEnabled(false);
        ClearText();
    }
    hide();
}
