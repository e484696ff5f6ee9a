/*
 * Draws and edits the selection of a read-only log whose text lives in a byte store, laying out
 * just the lines in view on every paint. Workers put entries in a queue under a mutex; a posted
 * call or a timer then writes them to the store on the UI thread in parts of limited size. Direct
 * writes empty that queue first, so the text keeps its order. Selection, caret and progress line
 * are byte offsets into the store, and lines over a length limit are cut into measured pieces
 * whose cached positions serve painting, clicks and caret moves alike.
 */
#include "app/consolelogedit.h"

#include "app/mainframe.h"
#include "app/qelapp.h"
#include "drivers/dbdriver.h"
#include "platform/sjistext.h"
#include "platform/uicall.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// Each character the log shows is one UTF-16 unit of its converted text.
int64_t UnitLength(std::string_view text, size_t i)
{
    // The callers pass a view cut at the line's end, so that the last character is not measured
    // together with the bytes after it.
    return int64_t(platform::DecodedCharLength(text, i));
}

// Scroll bars take int while lines and pixels are counted in 64 bits. A negative range becomes 0:
// 3 lines with room for 10 give -7, hence no scrolling.
int Clamped(int64_t value)
{
    return int(std::clamp<int64_t>(value, 0, std::numeric_limits<int>::max()));
}

// Word characters for the double click: letters and digits of any script and
// the underscore; a run of blanks is a word too, any other character stands alone.
int CharClass(QChar c)
{
    if (c.isLetterOrNumber() || c == QLatin1Char('_'))
        return 0;
    // Classes 0 and 1 form runs; 2 is the class that SelectWordAt does not extend.
    return c.isSpace() ? 1 : 2;
}

} // namespace

CConsoleLogEdit::CConsoleLogEdit(QWidget* parent) : QAbstractScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // Single shot, since WriteQueue itself decides whether another pass is needed and starts the
    // timer again.
    m_flush_timer.setSingleShot(true);
    connect(&m_flush_timer, &QTimer::timeout, this, [this] { WriteQueue(kFlushPartBytes); });
    // Runs while a drag is held outside the viewport; at 50 ms a tick it scrolls about 20 lines a
    // second.
    m_drag_timer.setInterval(50);
    connect(&m_drag_timer, &QTimer::timeout, this, &CConsoleLogEdit::DragScroll);
    // Must come before UpdateScrollBars, which divides the viewport's height by the line height.
    MeasureLines();
    UpdateScrollBars();
}

// ---- writing ----

void CConsoleLogEdit::AppendText(const std::string& text)
{
    // Text queued earlier goes in first. This happens for an empty text too, so the call still
    // empties the queue.
    Flush();
    if (text.empty())
        return;
    InsertAtEnd(text.data(), text.size());
    ScrollToEnd();
}

// Leaves the scrolling to the caller, so a pass over many queue entries scrolls once at its end.
void CConsoleLogEdit::InsertAtEnd(const char* bytes, size_t count)
{
    m_store.Append(std::string_view(bytes, count));
    Written();
}

// Follow-up of every change to the store. EmptinessChanged goes out just when the state flips, and
// m_empty is updated before the signal so that a slot writing to the log compares with the new
// state.
void CConsoleLogEdit::Written()
{
    if (m_store.IsEmpty() != m_empty) {
        m_empty = m_store.IsEmpty();
        emit EmptinessChanged();
    }
    UpdateScrollBars();
    viewport()->update();
    emit TextChanged();
}

// The queue is written before the store is emptied; otherwise text queued before the call would
// turn up in the cleared log. The offsets and cached widths belong to the old text and are reset
// with it.
void CConsoleLogEdit::Clear()
{
    Flush();
    m_store.Clear();
    m_anchor = m_caret = 0;
    m_goal_x = -1;
    m_widest = 0;
    m_long_lines.clear();
    Written();
}

void CConsoleLogEdit::ScrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// An empty text is dropped here, whereas QueueProgress passes it on, because an empty progress
// text blanks the line.
void CConsoleLogEdit::QueueText(const std::string& text)
{
    if (!text.empty())
        Enqueue({Queued::Text, text});
}

void CConsoleLogEdit::QueueBeginProgress()
{
    Enqueue({Queued::Begin, {}});
}

void CConsoleLogEdit::QueueProgress(const std::string& text)
{
    Enqueue({Queued::Progress, text});
}

// Merges with the last entry where it can, which keeps the queue short under many small writes.
// Text "a", Text "b", Progress "1", Progress "2" end as two entries, "ab" and "2"; a Begin between
// two progress texts keeps them apart. Bytes are appended behind an entry's `written` offset, so a
// half-written one can still grow.
void CConsoleLogEdit::Enqueue(Queued q)
{
    {
        std::lock_guard<std::mutex> lock(m_queue_mutex);
        Queued* back = m_queue.empty() ? nullptr : &m_queue.back();
        if (back && back->kind == q.kind && q.kind == Queued::Text)
            back->bytes += q.bytes;
        else if (back && back->kind == q.kind && q.kind == Queued::Progress)
            back->bytes = std::move(q.bytes);  // only the newest progress text shows
        else
            m_queue.push_back(std::move(q));
        // One posted call serves all entries added until WriteQueue takes the queue. WriteQueue
        // clears the flag under the same lock, so an entry arriving after the swap posts a new
        // call and is not left behind.
        if (m_flush_posted)
            return;
        m_flush_posted = true;
    }
    // Posted after the lock is released, so other threads can queue meanwhile.
    platform::PostToUi(this, [this] { ScheduleFlush(); });
}

void CConsoleLogEdit::ScheduleFlush()
{
    // Writes come at most every interval; a write after a quiet spell comes at once.
    const qint64 wait = m_last_flush_ms + kFlushIntervalMs - QDateTime::currentMSecsSinceEpoch();
    // With an interval of 100 ms and the last write 30 ms ago, the timer would be started for 70.
    // A timer already running is left alone, or steady output would keep pushing the write back.
    if (wait <= 0)
        WriteQueue(kFlushPartBytes);
    else if (!m_flush_timer.isActive())
        m_flush_timer.start(int(wait));
}

// From a worker this returns before the text is written; on the UI thread the log is up to date on
// return.
void CConsoleLogEdit::RequestFlush()
{
    if (platform::IsUiThread()) {
        Flush();
        return;
    }
    platform::PostToUi(this, [this] { Flush(); });
}

bool CConsoleLogEdit::HasQueued() const
{
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    return !m_queue.empty();
}

// With this budget no entry is ever cut, so the queue taken here is written to its end. UI thread
// only, as it changes the store and the widget.
void CConsoleLogEdit::Flush()
{
    WriteQueue(std::numeric_limits<int64_t>::max());
}

// Writes queued entries in order until about `budget` bytes of text are in; Begin and Progress
// entries cost nothing. The queue is swapped out under the lock and written without it, so workers
// go on queueing during the slow part.
void CConsoleLogEdit::WriteQueue(int64_t budget)
{
    std::vector<Queued> queue;
    {
        std::lock_guard<std::mutex> lock(m_queue_mutex);
        queue.swap(m_queue);
        m_flush_posted = false;
    }
    // This pass takes over what the timer was waiting for; it is started again below if something
    // is left.
    m_flush_timer.stop();
    if (queue.empty())
        return;
    // Set after the test for an empty queue, so a pass with nothing to write does not delay the
    // next one.
    m_last_flush_ms = QDateTime::currentMSecsSinceEpoch();
    auto next = queue.begin();
    for (; next != queue.end(); ++next) {
        Queued& q = *next;
        const int64_t left = int64_t(q.bytes.size() - q.written);
        // A text over the budget is split at a line end so that the events between two passes get
        // their turn.
        if (q.kind == Queued::Text && left > budget) {
            // Cut after a line end: the rest waits for the next pass.
            const size_t cut = q.bytes.find('\n', q.written + size_t(std::max<int64_t>(budget, 1)) - 1);
            // The search starts at the budget's last byte: with nothing written and a budget of 10
            // it looks from index 9, and a line end at 14 puts 15 bytes in. Without a line end, or
            // with it as the last byte, there is nothing to split off and the switch writes the
            // whole rest.
            if (cut != std::string::npos && cut + 1 < q.bytes.size()) {
                InsertAtEnd(q.bytes.data() + q.written, cut + 1 - q.written);
                q.written = cut + 1;
                // `next` still points at this entry, so it goes back into the queue with those
                // after it and resumes at `written`.
                break;
            }
        }
        switch (q.kind) {
        case Queued::Text:
            // May go below zero when an unsplit text was longer than the budget; the test after
            // the switch then ends the pass.
            budget -= left;
            InsertAtEnd(q.bytes.data() + q.written, size_t(left));
            break;
        case Queued::Begin: MarkProgress(); break;
        case Queued::Progress: WriteProgress(q.bytes); break;
        }
        if (budget <= 0) {
            // This entry is done, so the remainder starts behind it.
            ++next;
            break;
        }
    }
    if (next != queue.end()) {
        // The rest goes back in front of what was queued meanwhile, and its pass
        // comes at once after the events waiting now (input, painting).
        {
            std::lock_guard<std::mutex> lock(m_queue_mutex);
            m_queue.insert(m_queue.begin(), std::make_move_iterator(next), std::make_move_iterator(queue.end()));
        }
        m_flush_timer.start(0);
    }
    ScrollToEnd();
}

// What was queued before must be in the store first, or the mark would lie in front of it.
void CConsoleLogEdit::BeginProgress()
{
    Flush();
    MarkProgress();
}

// Starts a new, still empty progress line at the end of the text. An earlier one stays in the log
// as ordinary text, since its range is forgotten here.
void CConsoleLogEdit::MarkProgress()
{
    m_progress_start = m_store.Size();
    m_progress_length = 0;
}

void CConsoleLogEdit::SetProgress(const std::string& text)
{
    Flush();
    WriteProgress(text);
    ScrollToEnd();
}

// Replaces the bytes of the current progress line in place. Text may have been appended after the
// line since, so it need not be the end of the log.
void CConsoleLogEdit::WriteProgress(const std::string& text)
{
    // Cleared (or cut) under the line: it starts again at the end.
    if (m_progress_start < 0 || m_progress_start + m_progress_length > m_store.Size()) {
        m_progress_start = m_store.Size();
        m_progress_length = 0;
    }
    const int64_t before = m_store.Size();
    const int64_t start = m_progress_start;
    const int64_t oldEnd = start + m_progress_length;
    m_store.Replace(start, m_progress_length, text);
    // Taken from the store's sizes, so the length holds whatever the store makes of the text. For
    // a line at 100 to 110 that shrinks by 3, a caret at 115 moves to 112 and one at 105 to 100.
    const int64_t delta = m_store.Size() - before;
    m_progress_length += delta;
    // The selection keeps to the text it was on: after the line it moves with
    // that text, inside the rewritten line it goes to the line's start.
    for (int64_t* offset : {&m_anchor, &m_caret}) {
        if (*offset >= oldEnd)
            *offset += delta;
        else if (*offset > start)
            *offset = start;
    }
    // Pieces checks its cache by a line's start and end alone, so a rewrite of equal length would
    // go unnoticed and keep the old widths.
    m_long_lines.clear();
    Written();
}

std::string CConsoleLogEdit::GetText() const
{
    return std::string(m_store.Text());
}

// ---- the selection ----

void CConsoleLogEdit::SetSelection(int64_t anchor, int64_t caret)
{
    // Snapped to character starts so that neither end of the selection splits a double-byte
    // character.
    m_anchor = CharStart(anchor);
    m_caret = CharStart(caret);
    m_goal_x = -1;
    viewport()->update();
}

std::string CConsoleLogEdit::SelectedText() const
{
    return std::string(m_store.Text(SelectionStart(), SelectionEnd()));
}

void CConsoleLogEdit::SelectAll()
{
    m_anchor = 0;
    m_caret = m_store.Size();
    m_goal_x = -1;
    viewport()->update();
}

void CConsoleLogEdit::Copy() const
{
    // Without a selection the clipboard keeps what it has.
    if (HasSelection())
        QApplication::clipboard()->setText(platform::ToQt(m_store.Text(SelectionStart(), SelectionEnd())));
}

// Walks from the line's start, because a byte in the middle cannot tell by itself whether it is
// the second half of a character. With two-byte characters from 0 on, offset 3 gives 2: the step
// from 2 would reach 4.
int64_t CConsoleLogEdit::CharStart(int64_t offset) const
{
    offset = std::clamp<int64_t>(offset, 0, m_store.Size());
    const int64_t line = m_store.LineOf(offset);
    const std::string_view text = m_store.Text().substr(0, size_t(m_store.LineEnd(line)));
    int64_t at = m_store.LineStart(line);
    while (at < offset) {
        const int64_t next = at + UnitLength(text, size_t(at));
        if (next > offset)
            break;
        at = next;
    }
    return at;
}

int64_t CConsoleLogEdit::NextChar(int64_t offset) const
{
    if (offset >= m_store.Size())
        return m_store.Size();
    const int64_t line = m_store.LineOf(offset);
    const int64_t end = m_store.LineEnd(line);
    // A line end is one byte in the store, so a single step leads to the next line's start.
    if (offset >= end)
        return offset + 1;  // over the line end
    return offset + UnitLength(m_store.Text().substr(0, size_t(end)), size_t(offset));
}

int64_t CConsoleLogEdit::PreviousChar(int64_t offset) const
{
    if (offset <= 0)
        return 0;
    const int64_t line = m_store.LineOf(offset);
    if (offset == m_store.LineStart(line))
        return offset - 1;  // to the previous line's end
    // The byte before may be the second of a character: from 4, after two double-byte ones,
    // CharStart(3) gives 2.
    return CharStart(offset - 1);
}

// ---- geometry ----

void CConsoleLogEdit::MeasureLines()
{
    // The Japanese glyphs may come from another font than the log's own, with
    // taller lines: every row is as tall as the tallest of them.
    QTextLayout sample(QStringLiteral("Ag\u3042\u6f22\uff71"), font());
    sample.beginLayout();
    QTextLine line = sample.createLine();
    sample.endLayout();
    const qreal height = line.isValid() ? line.height() : 0;
    // At least 1, since the height is used as a divisor.
    m_line_height = std::max({1, QFontMetrics(font()).lineSpacing(), int(std::ceil(height))});
}

// A row cut off at the bottom does not count: 100 pixels with a margin of 4 and rows of 15 give 6.
// At least 1, so that paging moves even in a tiny pane.
int CConsoleLogEdit::FullLinesShown() const
{
    return std::max(1, (viewport()->height() - kMargin) / LineHeight());
}

// The vertical bar counts lines and its value is the first line shown; the horizontal one counts
// pixels. With 100 lines and 20 shown the range ends at 80, which puts the last line at the
// bottom.
void CConsoleLogEdit::UpdateScrollBars()
{
    QScrollBar* v = verticalScrollBar();
    const int shown = FullLinesShown();
    v->setRange(0, Clamped(m_store.LineCount() - shown));
    v->setPageStep(shown);
    v->setSingleStep(1);
    // Lines not yet drawn are reckoned at the width of a digit a byte: a
    // double-byte character is about two of them. A line drawn wider widens it.
    const qreal byteWidth = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
    const qreal widest = std::max(m_widest, qreal(m_store.LongestLine()) * byteWidth);
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width();
    h->setRange(0, Clamped(int64_t(std::ceil(widest)) + 2 * kMargin + 2 - width));
    h->setPageStep(std::max(1, width));
    h->setSingleStep(std::max(1, int(byteWidth * 2)));
}

// The width only grows here; Clear and a font change set it back to 0. It is stored before the
// test of the flag, so an update already waiting uses the newest value, and one repaint reporting
// many widths causes one update.
void CConsoleLogEdit::NoteWidth(qreal width)
{
    if (width <= m_widest)
        return;
    m_widest = width;
    if (m_scroll_bars_due)
        return;
    // Not from inside the painting: the scroll bar's change repaints.
    m_scroll_bars_due = true;
    QTimer::singleShot(0, this, [this] {
        m_scroll_bars_due = false;
        UpdateScrollBars();
    });
}

// Painting and hit testing share this layout, so clicks land on the characters as drawn.
void CConsoleLogEdit::Layout(QTextLayout& layout, const Piece& piece) const
{
    layout.setText(platform::ToQt(m_store.Text(piece.from, piece.to)));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that a piece fits in the one line created; any text beyond it would not be
    // shown.
    if (line.isValid())
        line.setLineWidth(1e7);
    layout.endLayout();
}

// The reference holds until the next call, which may overwrite m_short_line, so callers take a
// copy. Each piece of a long line carries its x from the line's start, which lets them lay out
// just the pieces they need.
const std::vector<CConsoleLogEdit::Piece>& CConsoleLogEdit::Pieces(int64_t line)
{
    // The pieces, then one past the last at the line's end, whose x is the
    // line's width (unknown for a short line, which is drawn whole).
    const int64_t from = m_store.LineStart(line);
    const int64_t to = m_store.LineEnd(line);
    if (to - from <= kLongLineBytes) {
        // The largest possible x makes the tests for a piece left of the view or left of a click
        // fail, so the single piece is used.
        m_short_line = {{from, to, 0}, {to, to, std::numeric_limits<qreal>::max()}};
        return m_short_line;
    }
    std::vector<Piece>& pieces = m_long_lines[line];
    // Appended text moves the last line's end, which this test notices; a changed font or a
    // rewritten progress line needs the cache cleared.
    if (!pieces.empty() && pieces.front().from == from && pieces.back().to == to)
        return pieces;
    pieces.clear();
    const std::string_view text = m_store.Text().substr(0, size_t(to));
    const QFontMetricsF metrics(font());
    qreal x = 0;
    for (int64_t at = from; at < to;) {
        int64_t end = at;
        // Steps by whole characters, so a piece may pass the limit by the rest of its last
        // character but never splits one.
        while (end < to && end - at < kPieceBytes)
            end += UnitLength(text, size_t(end));
        pieces.push_back({at, end, x});
        x += metrics.horizontalAdvance(platform::ToQt(m_store.Text(at, end)));
        at = end;
    }
    pieces.push_back({to, to, x});
    NoteWidth(x);
    return pieces;
}

// The closing entry is never returned: with three entries, thus two pieces, i stops at 1. An
// offset on a border belongs to the later piece, and the line's end to the last one.
size_t CConsoleLogEdit::PieceOf(const std::vector<Piece>& pieces, int64_t offset)
{
    size_t i = 0;
    while (i + 2 < pieces.size() && offset >= pieces[i + 1].from)
        ++i;
    return i;
}

// Layout positions count characters, the store bytes. For a piece from 100 with a one-byte and a
// two-byte character, offset 103 is unit 2; UnitToOffset goes the same way back.
int CConsoleLogEdit::OffsetToUnit(const Piece& piece, int64_t offset) const
{
    const std::string_view text = m_store.Text().substr(0, size_t(piece.to));
    int unit = 0;
    for (int64_t at = piece.from; at < offset; at += UnitLength(text, size_t(at)))
        ++unit;
    return unit;
}

int64_t CConsoleLogEdit::UnitToOffset(const Piece& piece, int unit) const
{
    const std::string_view text = m_store.Text().substr(0, size_t(piece.to));
    int64_t at = piece.from;
    for (int i = 0; i < unit && at < piece.to; ++i)
        at += UnitLength(text, size_t(at));
    return at;
}

int64_t CConsoleLogEdit::OffsetAt(const QPoint& pos)
{
    const int64_t first = verticalScrollBar()->value();
    // Floor, not integer division, which would round toward 0: 14 pixels above the first row must
    // give line -1 so that a drag or a key can reach the line above the view. The clamp relies on
    // a line count of at least 1.
    const int64_t line = std::clamp<int64_t>(first + int64_t(std::floor(qreal(pos.y() - kMargin) / LineHeight())), 0,
                                             m_store.LineCount() - 1);
    const qreal x = pos.x() - kMargin + horizontalScrollBar()->value();
    const std::vector<Piece> pieces = Pieces(line);
    size_t i = 0;
    while (i + 2 < pieces.size() && x >= pieces[i + 1].x)
        ++i;
    QTextLayout layout;
    Layout(layout, pieces[i]);
    // xToCursor gives the nearest gap between characters, so a click on the right half of one
    // lands behind it.
    return UnitToOffset(pieces[i], layout.lineAt(0).xToCursor(x - pieces[i].x));
}

// Measured from the line's start, without margin or scroll position, the same scale as m_goal_x
// and the horizontal bar.
qreal CConsoleLogEdit::XOf(int64_t offset)
{
    const std::vector<Piece> pieces = Pieces(m_store.LineOf(offset));
    const size_t i = PieceOf(pieces, offset);
    QTextLayout layout;
    Layout(layout, pieces[i]);
    return pieces[i].x + layout.lineAt(0).cursorToX(OffsetToUnit(pieces[i], offset));
}

// ---- drawing ----

void CConsoleLogEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette& palette = this->palette();
    painter.fillRect(viewport()->rect(), palette.brush(QPalette::Base));
    painter.setPen(palette.color(QPalette::Text));
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette.brush(group, QPalette::Highlight));
    selected.setForeground(palette.brush(group, QPalette::HighlightedText));

    const int height = LineHeight();
    const int64_t first = verticalScrollBar()->value();
    // Two more than the division gives, for the rows partly visible at the bottom.
    const int64_t last = std::min(m_store.LineCount(), first + viewport()->height() / height + 2);
    const qreal left = kMargin - horizontalScrollBar()->value();
    const qreal right = viewport()->width();
    // Lines out of view lose their cached pieces, so the cache stays as small as the view however
    // far the user scrolls.
    for (auto it = m_long_lines.begin(); it != m_long_lines.end();)
        it = it->first < first || it->first >= last ? m_long_lines.erase(it) : std::next(it);
    const int64_t selFrom = SelectionStart();
    const int64_t selTo = SelectionEnd();
    for (int64_t line = first; line < last; ++line) {
        const qreal y = kMargin + qreal(line - first) * height;
        const std::vector<Piece> pieces = Pieces(line);
        qreal lineWidth = pieces.back().x;
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
            const Piece& piece = pieces[i];
            // The pieces' x values rise, so everything after this one is out of view too.
            if (left + piece.x > right)
                break;
            if (left + pieces[i + 1].x < 0)
                continue;
            QTextLayout layout;
            Layout(layout, piece);
            QList<QTextLayout::FormatRange> ranges;
            if (selFrom < piece.to && selTo > piece.from) {
                const int a = OffsetToUnit(piece, std::max(selFrom, piece.from));
                const int b = OffsetToUnit(piece, std::min(selTo, piece.to));
                ranges.push_back({a, b - a, selected});
            }
            layout.draw(&painter, QPointF(left + piece.x, y), ranges);
            // A line in a single piece gets its true width from the layout just made, which also
            // feeds the horizontal range.
            if (pieces.size() == 2) {
                lineWidth = layout.lineAt(0).naturalTextWidth();
                NoteWidth(lineWidth);
            }
            // A caret on the border of two pieces is drawn by the later one alone. At the line's
            // end no piece follows, so the last one draws it, and so does the empty piece of an
            // empty line.
            const bool caretHere =
                m_caret >= piece.from && (m_caret < piece.to || (m_caret == piece.to && i + 2 == pieces.size()));
            if (hasFocus() && caretHere)
                layout.drawCursor(&painter, QPointF(left + piece.x, y), OffsetToUnit(piece, m_caret));
        }
        // A selected line end shows as a blank's width of selection.
        const int64_t end = pieces.back().to;
        // The last line has no line end that could be selected.
        if (line + 1 < m_store.LineCount() && selFrom <= end && selTo > end)
            painter.fillRect(QRectF(left + lineWidth, y, QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')), height),
                             selected.background());
    }
}

void CConsoleLogEdit::scrollContentsBy(int, int)
{
    // The painting reads the scroll positions itself, so a full repaint takes the place of moving
    // pixels.
    viewport()->update();
}

void CConsoleLogEdit::resizeEvent(QResizeEvent* event)
{
    QScrollBar* v = verticalScrollBar();
    // Read before the new range is set, since that changes the maximum; a log that followed its
    // end keeps following it.
    const bool atEnd = v->value() == v->maximum();
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    if (atEnd)
        ScrollToEnd();
}

void CConsoleLogEdit::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The row height must be new before UpdateScrollBars uses it, and the widths taken with
        // the old font are dropped.
        MeasureLines();
        m_widest = 0;
        m_long_lines.clear();
        UpdateScrollBars();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        viewport()->update();
}

void CConsoleLogEdit::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The caret and the colours of the selection depend on the focus.
    viewport()->update();
}

void CConsoleLogEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---- keys and the mouse ----

void CConsoleLogEdit::MoveCaret(int64_t offset, bool keepAnchor)
{
    // Leaves m_goal_x alone: the vertical moves need it kept, the other callers reset it.
    m_caret = std::clamp<int64_t>(offset, 0, m_store.Size());
    if (!keepAnchor)
        m_anchor = m_caret;
    EnsureCaretVisible();
    viewport()->update();
}

void CConsoleLogEdit::EnsureCaretVisible()
{
    QScrollBar* v = verticalScrollBar();
    const int64_t line = m_store.LineOf(m_caret);
    if (line < v->value())
        v->setValue(Clamped(line));
    else if (line >= v->value() + FullLinesShown())
        v->setValue(Clamped(line - FullLinesShown() + 1));
    QScrollBar* h = horizontalScrollBar();
    const int x = int(XOf(m_caret));
    const int width = viewport()->width() - 2 * kMargin;
    if (x < h->value())
        h->setValue(std::max(0, x - width / 4));
    else if (x > h->value() + width)
        h->setValue(x - width * 3 / 4);
}

void CConsoleLogEdit::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int64_t line = m_store.LineOf(m_caret);
    auto toLine = [&](int64_t target) {
        target = std::clamp<int64_t>(target, 0, m_store.LineCount() - 1);
        // The column wanted is kept over a run of vertical moves, so passing a short line does not
        // lose it. The up, down and page keys return before the reset at the end of this method.
        const qreal goal = m_goal_x >= 0 ? m_goal_x : XOf(m_caret);
        // The x of the goal in the target line, as a click there would give it.
        const QPoint pos(int(goal) + kMargin - horizontalScrollBar()->value(),
                         kMargin + int(target - verticalScrollBar()->value()) * LineHeight() + LineHeight() / 2);
        MoveCaret(OffsetAt(pos), shift);
        m_goal_x = goal;
    };
    switch (event->key()) {
    case Qt::Key_Left: MoveCaret(PreviousChar(m_caret), shift); break;
    case Qt::Key_Right: MoveCaret(NextChar(m_caret), shift); break;
    case Qt::Key_Up: toLine(line - 1); return;
    case Qt::Key_Down: toLine(line + 1); return;
    case Qt::Key_PageUp: toLine(line - FullLinesShown()); return;
    case Qt::Key_PageDown: toLine(line + FullLinesShown()); return;
    case Qt::Key_Home: MoveCaret(ctrl ? 0 : m_store.LineStart(line), shift); break;
    case Qt::Key_End: MoveCaret(ctrl ? m_store.Size() : m_store.LineEnd(line), shift); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    m_goal_x = -1;
}

void CConsoleLogEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const int64_t offset = OffsetAt(event->position().toPoint());
    // With Shift the old anchor stays and the selection is extended to the click.
    MoveCaret(offset, event->modifiers() & Qt::ShiftModifier);
    m_goal_x = -1;
    m_dragging = true;
}

void CConsoleLogEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    m_drag_pos = event->position().toPoint();
    if (viewport()->rect().contains(m_drag_pos))
        m_drag_timer.stop();
    else if (!m_drag_timer.isActive())
        m_drag_timer.start();
    // Only the caret follows the mouse; the anchor stays where the press put it.
    m_caret = OffsetAt(m_drag_pos);
    viewport()->update();
}

void CConsoleLogEdit::DragScroll()
{
    // The mouse held outside the text while selecting scrolls toward it.
    const QRect area = viewport()->rect();
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    if (m_drag_pos.y() < area.top())
        v->setValue(v->value() - 1);
    else if (m_drag_pos.y() > area.bottom())
        v->setValue(v->value() + 1);
    if (m_drag_pos.x() < area.left())
        h->setValue(h->value() - h->singleStep());
    else if (m_drag_pos.x() > area.right())
        h->setValue(h->value() + h->singleStep());
    // Taken again after the scrolling: the mouse may be still, but another line now lies under it.
    m_caret = OffsetAt(m_drag_pos);
    viewport()->update();
}

void CConsoleLogEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    m_drag_timer.stop();
    // What the mouse selected is the window system's selection, as in every text field.
    QClipboard* clipboard = QApplication::clipboard();
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(platform::ToQt(m_store.Text(SelectionStart(), SelectionEnd())), QClipboard::Selection);
}

// The word is looked for within one piece, so in a long line it ends at the piece's border at the
// latest. In "log_1: ok" a click at unit 2 selects units 0 to 5, and one on the colon just the
// colon.
void CConsoleLogEdit::SelectWordAt(int64_t offset)
{
    const std::vector<Piece> pieces = Pieces(m_store.LineOf(offset));
    const size_t i = PieceOf(pieces, offset);
    const Piece& piece = pieces[i];
    const QString text = platform::ToQt(m_store.Text(piece.from, piece.to));
    int at = OffsetToUnit(piece, offset);
    if (at >= text.size() && at > 0)
        --at;  // a click after the line's end takes its last word
    // Still true only for an empty line, which gets a caret and no selection.
    if (at >= text.size()) {
        SetSelection(offset, offset);
        return;
    }
    int from = at;
    int to = at + 1;
    const int kind = CharClass(text[at]);
    if (kind != 2) {
        while (from > 0 && CharClass(text[from - 1]) == kind)
            --from;
        while (to < text.size() && CharClass(text[to]) == kind)
            ++to;
    }
    m_anchor = UnitToOffset(piece, from);
    m_caret = UnitToOffset(piece, to);
    m_goal_x = -1;
    viewport()->update();
}

// Qt sends this in place of the second press, so m_dragging stays off and neither small moves nor
// the release disturb the selected word.
void CConsoleLogEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        SelectWordAt(OffsetAt(event->position().toPoint()));
    if (CMainFrame* frame = theApp.GetMainFrame())
        frame->ActivateExecutingChild();
}

void CConsoleLogEdit::contextMenuEvent(QContextMenuEvent* event)
{
    CMainFrame* frame = theApp.GetMainFrame();
    CDbDriver* driver = theApp.m_current_driver;
    const bool hasText = !m_store.IsEmpty();
    QMenu menu(this);
    QAction* copy = menu.addAction(platform::ToQt("ｺﾋﾟｰ(&C)"), this, &CConsoleLogEdit::Copy);
    copy->setEnabled(hasText && HasSelection());
    QAction* all = menu.addAction(platform::ToQt("すべて選択(&L)"), this, &CConsoleLogEdit::SelectAll);
    all->setEnabled(hasText);
    menu.addSeparator();
    QAction* activate = menu.addAction(platform::ToQt("実行ﾄﾞｷｭﾒﾝﾄをｱｸﾃｨﾌﾞ化(&A)"), [] {
        // The frame is asked for again when the item is chosen rather than kept from the opening
        // of the menu.
        if (CMainFrame* f = theApp.GetMainFrame()) f->ActivateExecutingChild();
    });
    activate->setEnabled(frame && frame->m_executing_child);
    QAction* errorPos = menu.addAction(platform::ToQt("ｴﾗｰ発生個所を表示(&E)"), [] {
        if (CMainFrame* f = theApp.GetMainFrame()) f->ShowErrorPosition();
    });
    // The null tests come first, as the later ones go through both pointers.
    errorPos->setEnabled(frame && driver && driver->IsConnected() && driver->HasErrorOffset() &&
                         frame->m_error_pos_valid.load());
    menu.addSeparator();
    // Looks upward for the dock holding the log; without one the two items for the pane are left
    // out.
    QWidget* pane = parentWidget();
    while (pane && !qobject_cast<QDockWidget*>(pane))
        pane = pane->parentWidget();
    if (auto* dock = qobject_cast<QDockWidget*>(pane)) {
        QAction* docking = menu.addAction(platform::ToQt("ﾄﾞｯｷﾝｸﾞ可能(&K)"));
        docking->setCheckable(true);
        // Set before the signal is connected, so showing the current state does not float or dock
        // the pane.
        docking->setChecked(dock->allowedAreas() != Qt::NoDockWidgetArea);
        connect(docking, &QAction::toggled, dock, [dock](bool on) {
            dock->setAllowedAreas(on ? Qt::AllDockWidgetAreas : Qt::NoDockWidgetArea);
            if (!on) dock->setFloating(true);
        });
        menu.addAction(platform::ToQt("非表示(&H)"), dock, [dock] {
            if (CMainFrame* f = theApp.GetMainFrame()) f->ToggleControlBar(dock); else dock->hide();
        });
    }
    // Blocks until the menu closes, so the menu and its actions can live on the stack.
    menu.exec(event->globalPos());
}
