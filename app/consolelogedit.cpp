#include "app/consolelogedit.h"

#include "app/mainframe.h"
#include "app/qelapp.h"
#include "drivers/dbdriver.h"
#include "platform/sjistext.h"
#include "platform/uicall.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// The log keeps LF line ends: a CR would show as a stray character. A CR byte is
// never a trail byte of CP932, so removing it cannot split a character. Any
// thread: a worker's text is converted before it is queued.
QString LogText(const std::string& text)
{
    // A CR after a byte below 0x80 (never a lead byte) stands alone in the
    // conversion, so it can go from the converted text without a copy of the
    // bytes. After another byte it may follow a lone lead byte, which the
    // removal joins to the byte after the CR: remove it first.
    bool standsAlone = true;
    for (size_t cr = text.find('\r'); cr != std::string::npos && standsAlone; cr = text.find('\r', cr + 1))
        standsAlone = cr == 0 || static_cast<unsigned char>(text[cr - 1]) < 0x80;
    if (standsAlone)
        return platform::ToQt(text).remove(QLatin1Char('\r'));
    std::string lf;
    lf.reserve(text.size());
    size_t from = 0;
    for (size_t cr = text.find('\r'); cr != std::string::npos; from = cr + 1, cr = text.find('\r', from))
        lf.append(text, from, cr - from);
    lf.append(text, from, std::string::npos);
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
    m_flush_timer.setSingleShot(true);
    connect(&m_flush_timer, &QTimer::timeout, this, [this] { WriteQueue(kFlushPartChars); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const bool empty = document()->isEmpty();
        if (empty != m_empty) {
            m_empty = empty;
            emit EmptinessChanged();
        }
    });
}

void CConsoleLogEdit::AppendText(const std::string& text)
{
    Flush();
    if (text.empty())
        return;
    InsertAtEnd(LogText(text));
    ScrollToEnd();
}

void CConsoleLogEdit::InsertAtEnd(QString text)
{
    GroupLines(text);
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

void CConsoleLogEdit::GroupLines(QString& text) const
{
    // A text block costs about 130 bytes of its own and one layout per append: a
    // batch writes a million lines. Up to kLinesPerBlock lines share one block,
    // joined by line separators, which plain text and copies give back as LF.
    qsizetype lines = document()->lastBlock().text().count(QChar::LineSeparator);
    for (qsizetype i = text.indexOf(QLatin1Char('\n')); i >= 0; i = text.indexOf(QLatin1Char('\n'), i + 1)) {
        if (++lines < kLinesPerBlock)
            text[i] = QChar::LineSeparator;
        else
            lines = 0;
    }
}

void CConsoleLogEdit::ScrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void CConsoleLogEdit::QueueText(const std::string& text)
{
    if (text.empty())
        return;
    // A long text is converted here, a short one with its neighbours by the UI
    // thread, which costs the queuing thread (a batch's worker) nothing.
    Queued q{Queued::Text, {}, {}};
    if (text.size() >= kConvertOnQueueBytes)
        q.text = LogText(text);
    else
        q.bytes = text;
    Enqueue(std::move(q));
}

void CConsoleLogEdit::QueueBeginProgress()
{
    Enqueue({Queued::Begin, {}, {}});
}

void CConsoleLogEdit::QueueProgress(const std::string& text)
{
    Queued q{Queued::Progress, {}, {}};
    q.bytes = text;
    Enqueue(std::move(q));
}

void CConsoleLogEdit::Enqueue(Queued q)
{
    {
        std::lock_guard<std::mutex> lock(m_queue_mutex);
        Queued* back = m_queue.empty() ? nullptr : &m_queue.back();
        const bool sameForm = back && back->text.isEmpty() == q.text.isEmpty();
        if (q.kind == Queued::Text && back && back->kind == Queued::Text && sameForm) {
            back->bytes += q.bytes;
            back->text += q.text;
        } else if (q.kind == Queued::Progress && back && back->kind == Queued::Progress) {
            back->bytes = std::move(q.bytes);  // only the newest progress text shows
        } else {
            m_queue.push_back(std::move(q));
        }
        if (m_flush_posted)
            return;
        m_flush_posted = true;
    }
    platform::PostToUi(this, [this] { ScheduleFlush(); });
}

void CConsoleLogEdit::ScheduleFlush()
{
    // Writes come at most every interval; a write after a quiet spell comes at once.
    const qint64 wait = m_last_flush_ms + kFlushIntervalMs - QDateTime::currentMSecsSinceEpoch();
    if (wait <= 0)
        WriteQueue(kFlushPartChars);
    else if (!m_flush_timer.isActive())
        m_flush_timer.start(int(wait));
}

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

void CConsoleLogEdit::Flush()
{
    WriteQueue(std::numeric_limits<qsizetype>::max());
}

void CConsoleLogEdit::WriteQueue(qsizetype budget)
{
    std::vector<Queued> queue;
    {
        std::lock_guard<std::mutex> lock(m_queue_mutex);
        queue.swap(m_queue);
        m_flush_posted = false;
    }
    m_flush_timer.stop();
    if (queue.empty())
        return;
    m_last_flush_ms = QDateTime::currentMSecsSinceEpoch();
    auto next = queue.begin();
    for (; next != queue.end(); ++next) {
        Queued& q = *next;
        if (q.kind == Queued::Text && !q.bytes.empty()) {
            q.text = LogText(q.bytes);
            q.bytes = std::string();
        }
        if (q.kind == Queued::Text && q.text.size() - q.written > budget) {
            // Cut after a line end: the rest waits for the next pass.
            const qsizetype cut = q.text.indexOf(QLatin1Char('\n'), q.written + std::max<qsizetype>(budget, 1) - 1);
            if (cut >= 0 && cut + 1 < q.text.size()) {
                InsertAtEnd(q.text.mid(q.written, cut + 1 - q.written));
                q.written = cut + 1;
                break;
            }
        }
        switch (q.kind) {
        case Queued::Text:
            budget -= q.text.size() - q.written;
            InsertAtEnd(q.written ? q.text.mid(q.written) : std::move(q.text));
            break;
        case Queued::Begin: MarkProgress(); break;
        case Queued::Progress: WriteProgress(LogText(q.bytes)); break;
        }
        if (budget <= 0) {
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

void CConsoleLogEdit::BeginProgress()
{
    Flush();
    MarkProgress();
}

void CConsoleLogEdit::MarkProgress()
{
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    m_progress_start = end.position();
    m_progress_length = 0;
}

void CConsoleLogEdit::SetProgress(const std::string& text)
{
    Flush();
    WriteProgress(LogText(text));
    ScrollToEnd();
}

void CConsoleLogEdit::WriteProgress(const QString& text)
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
    cursor.insertText(text);
    m_progress_length = cursor.position() - m_progress_start;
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
