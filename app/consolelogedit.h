// The console log: the read-only text at the bottom of the frame to which every
// run writes its outcome, and where the current driver writes server output.
//
// The console pane owns it. UI thread only: other threads reach it through
// AppendConsoleText (app/runengine.h), which queues the text for the UI thread.
// Text is appended with a cursor of the log's own at the document's end, never
// with the user's cursor, so a click or a selection in the log while a run writes
// cannot move where the output goes.
#pragma once

#include <QPlainTextEdit>

#include <string>

class CConsoleLogEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CConsoleLogEdit(QWidget* parent = nullptr);

    // UI thread: appends internal text (CR LF or LF line ends) at the end in one
    // edit and scrolls the end into view.
    void AppendText(const std::string& text);
    // The whole log as internal text, lines separated by "\n".
    std::string GetText() const;
    // A progress line rewritten in place: BeginProgress marks the current end,
    // each SetProgress replaces the previous progress text by its own; text
    // appended meanwhile (server output) stays behind it. When the log was cleared
    // meanwhile the text starts again at the new end.
    void BeginProgress();
    void SetProgress(const std::string& text);

protected:
    int m_progress_start = -1;  // document position of the progress line, -1: none
    int m_progress_length = 0;  // its length in the document

    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
