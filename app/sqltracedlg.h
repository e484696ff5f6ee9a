// The SQL trace window: a modeless window that shows every statement the drivers
// send while tracing is on (setting m_db_trace, mirrored into both drivers).
//
// The main frame owns it, creates it hidden and gives it to the drivers as their
// trace sink. AppendTrace may be called from any thread: the text is queued for
// the UI thread, which keeps each thread's order. Everything else is UI thread
// only. Closing the window (close box or Esc) offers to switch tracing off and
// then only hides it.
#pragma once

#include "drivers/sqltracesink.h"

#include <QDialog>
#include <QPointer>

#include <string>

class QPlainTextEdit;

class CSqlTraceDlg : public QDialog, public CSqlTraceSink {
    Q_OBJECT
public:
    explicit CSqlTraceDlg(QWidget* parent = nullptr);

    void AppendTrace(const std::string& text) override;

    // The trace as shown (internal text, line ends as "\r\n").
    std::string GetText() const;
    void ClearText();

    // Close box and Esc: asks whether to switch tracing off, then hides.
    void reject() override;

    QPlainTextEdit* m_edit = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void AppendOnUi(const std::string& text);
    void AskTraceOffAndHide();

    // Copied by workers into their queued appends, so an append that arrives
    // after the window is gone is dropped.
    QPointer<CSqlTraceDlg> m_self;
};
