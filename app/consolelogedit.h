// The console log: the read-only text at the bottom of the frame to which every
// run writes its outcome, and where the current driver writes server output.
//
// The console pane owns it. UI thread, except the Queue* calls and RequestFlush:
// workers reach it through AppendConsoleText (app/runengine.h) and the progress
// line, which queue their text; the UI thread writes what is queued at most every
// kFlushIntervalMs, in one insert and one scroll, so a batch of many statements
// is bound by the server and not by the log. A text longer than kFlushPartChars is
// written in parts, each a pass of its own. Queued text and progress marks are
// written in the order they were queued.
// Text is appended with a cursor of the log's own at the document's end, never
// with the user's cursor, so a click or a selection in the log while a run writes
// cannot move where the output goes.
#pragma once

#include <QPlainTextEdit>
#include <QTimer>

#include <mutex>
#include <string>
#include <vector>

class CConsoleLogEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kFlushIntervalMs = 50;
    static constexpr int kLinesPerBlock = 64;
    // A pass of the timer writes about this many characters of text (a few
    // milliseconds), so a statement of many megabytes echoed into the log never
    // holds the window up: the next pass follows once the waiting events are served.
    static constexpr qsizetype kFlushPartChars = qsizetype(1) << 20;
    static constexpr size_t kConvertOnQueueBytes = 64 * 1024;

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

    // Any thread: AppendText, BeginProgress and SetProgress, done by the UI thread
    // at its next write of the queue.
    void QueueText(const std::string& text);
    void QueueBeginProgress();
    void QueueProgress(const std::string& text);
    // Any thread: the queue is written at the UI thread's next pass, without
    // waiting for the interval (a run ends).
    void RequestFlush();
    // UI thread: writes the queue now. Every UI-thread write does this first.
    void Flush();
    bool HasQueued() const;

signals:
    // The log became empty or stopped being empty (what the commands depend on).
    void EmptinessChanged();

protected:
    int m_progress_start = -1;  // document position of the progress line, -1: none
    int m_progress_length = 0;  // its length in the document

    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // A text is queued as its bytes, or, from kConvertOnQueueBytes on, as the log
    // shows it (converted, without CRs): the queuing thread converts a long text,
    // the UI thread the short ones, merged.
    struct Queued {
        enum Kind { Text, Begin, Progress } kind;
        std::string bytes;
        QString text;
        qsizetype written = 0;  // a converted text's characters already in the log
    };
    // Writes the queue in order, about `budget` characters of text at most: a
    // longer text is cut after a line end and its rest comes at the next pass.
    void WriteQueue(qsizetype budget);
    void Enqueue(Queued q);
    void ScheduleFlush();
    void InsertAtEnd(QString text);
    void GroupLines(QString& text) const;
    void MarkProgress();
    void WriteProgress(const QString& text);
    void ScrollToEnd();

    mutable std::mutex m_queue_mutex;
    std::vector<Queued> m_queue;  // consecutive texts merged into one entry
    bool m_flush_posted = false;  // a write of the queue is on its way to the UI thread
    QTimer m_flush_timer;
    qint64 m_last_flush_ms = -kFlushIntervalMs;
    bool m_empty = true;
};
