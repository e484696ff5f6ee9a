// The console log: the read-only text at the bottom of the frame to which every
// run writes its outcome, and where the current driver writes server output.
//
// The console pane owns it. UI thread, except the Queue* calls and RequestFlush:
// workers reach it through AppendConsoleText (app/runengine.h) and the progress
// line, which queue their text; the UI thread writes what is queued at most every
// kFlushIntervalMs, in one pass and one scroll, so a batch of many statements is
// bound by the server and not by the log. A text longer than kFlushPartBytes is
// written in parts, each a pass of its own. Queued text and progress marks are
// written in the order they were queued.
//
// The text is kept as internal bytes (CConsoleLogStore) and drawn a screen at a
// time: a log of many megabytes costs its bytes and no layout. The widget has its
// own caret and selection (byte offsets into the text), which appends at the end
// leave where the user put them.
#pragma once

#include "app/consolelogstore.h"

#include <QAbstractScrollArea>
#include <QTimer>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class QTextLayout;

class CConsoleLogEdit : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kFlushIntervalMs = 50;
    // A pass of the timer writes about this many bytes of text (a few
    // milliseconds), so a statement of many megabytes echoed into the log never
    // holds the window up: the next pass follows once the waiting events are served.
    static constexpr int64_t kFlushPartBytes = int64_t(1) << 20;

    explicit CConsoleLogEdit(QWidget* parent = nullptr);

    // UI thread: appends internal text (CR LF or LF line ends) at the end in one
    // edit and scrolls the end into view.
    void AppendText(const std::string& text);
    // The whole log as internal text, lines separated by "\n".
    std::string GetText() const;
    bool IsEmpty() const { return m_store.IsEmpty(); }
    void Clear();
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

    // The selection as byte offsets into GetText(): where it was started and
    // where the caret is. Offsets inside a character go to its start.
    void SetSelection(int64_t anchor, int64_t caret);
    int64_t SelectionStart() const { return std::min(m_anchor, m_caret); }
    int64_t SelectionEnd() const { return std::max(m_anchor, m_caret); }
    bool HasSelection() const { return m_anchor != m_caret; }
    std::string SelectedText() const;
    void SelectAll();
    // The selection to the clipboard, with LF line ends.
    void Copy() const;

signals:
    // The log became empty or stopped being empty (what the commands depend on).
    void EmptinessChanged();
    // Text was written or the log was cleared.
    void TextChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A text is queued as its bytes; a progress mark as a Begin, a progress
    // text as its bytes (only the newest of a run of them is kept).
    struct Queued {
        enum Kind { Text, Begin, Progress } kind;
        std::string bytes;
        size_t written = 0;  // a text's bytes already in the log
    };
    // A piece of a line drawn as one layout, `x` pixels from the line's start.
    // A line up to kLongLineBytes is one piece; a longer one is measured in
    // pieces once, so that only the pieces in view are drawn.
    struct Piece {
        int64_t from, to;
        qreal x;
    };
    static constexpr int64_t kLongLineBytes = 2048;
    static constexpr int64_t kPieceBytes = 512;
    static constexpr int kMargin = 4;

    // Writes the queue in order, about `budget` bytes of text at most: a longer
    // text is cut after a line end and its rest comes at the next pass.
    void WriteQueue(int64_t budget);
    void Enqueue(Queued q);
    void ScheduleFlush();
    void InsertAtEnd(const char* bytes, size_t count);
    void MarkProgress();
    void WriteProgress(const std::string& text);
    void Written();
    void ScrollToEnd();

    // Geometry: lines are rows of LineHeight() pixels; x is in pixels from the
    // text's left edge, before the horizontal scroll.
    int LineHeight() const { return m_line_height; }
    void MeasureLines();
    int FullLinesShown() const;
    void UpdateScrollBars();
    void NoteWidth(qreal width);
    const std::vector<Piece>& Pieces(int64_t line);
    // The piece that holds `offset` (the line's end is in the last).
    static size_t PieceOf(const std::vector<Piece>& pieces, int64_t offset);
    void Layout(QTextLayout& layout, const Piece& piece) const;
    int64_t OffsetAt(const QPoint& pos);
    qreal XOf(int64_t offset);
    // Offsets and the UTF-16 units of a piece's converted text.
    int64_t UnitToOffset(const Piece& piece, int unit) const;
    int OffsetToUnit(const Piece& piece, int64_t offset) const;
    int64_t CharStart(int64_t offset) const;
    int64_t NextChar(int64_t offset) const;
    int64_t PreviousChar(int64_t offset) const;
    void SelectWordAt(int64_t offset);
    void MoveCaret(int64_t offset, bool keepAnchor);
    void EnsureCaretVisible();
    void DragScroll();

    CConsoleLogStore m_store;
    int64_t m_anchor = 0;
    int64_t m_caret = 0;
    qreal m_goal_x = -1;  // the caret's x kept over Up and Down, -1: none
    bool m_dragging = false;
    QPoint m_drag_pos;
    QTimer m_drag_timer;
    int m_line_height = 1;
    qreal m_widest = 0;  // the widest line drawn so far, in pixels
    bool m_scroll_bars_due = false;
    // Long lines' pieces, kept while their lines are on the screen.
    std::unordered_map<int64_t, std::vector<Piece>> m_long_lines;
    std::vector<Piece> m_short_line;

    int64_t m_progress_start = -1;  // offset of the progress line, -1: none
    int64_t m_progress_length = 0;  // its length in bytes

    mutable std::mutex m_queue_mutex;
    std::vector<Queued> m_queue;  // consecutive texts merged into one entry
    bool m_flush_posted = false;  // a write of the queue is on its way to the UI thread
    QTimer m_flush_timer;
    qint64 m_last_flush_ms = -kFlushIntervalMs;
    bool m_empty = true;
};
