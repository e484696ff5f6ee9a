/*
 * Appends search hits to a plain text view as coloured lines and keeps a parallel vector saying
 * which file and line number each one stands for. AppendHits fills both and Clear empties both,
 * because HitAtCaret uses the caret's block number as the index into the vector. Double-click and
 * the context menu lead to OpenHitAtCaret, which calls the handler if one is set.
 */
#include "explorers/greplistedit.h"

#include "platform/sjistext.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>

namespace {

QTextCharFormat Coloured(const QColor& colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

} // namespace

CGrepListEdit::CGrepListEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
}

void CGrepListEdit::SetSearch(const std::string& root_folder, const std::string& word,
                              bool case_sensitive, bool whole_word)
{
    m_root_folder = root_folder;
    m_search_word = word;
    m_case_sensitive = case_sensitive;
    m_whole_word = whole_word;
}

void CGrepListEdit::Clear()
{
    m_hits.clear();
    clear();
}

void CGrepListEdit::AppendHits(const std::vector<CGrepHit>& hits)
{
    static const QTextCharFormat grey = Coloured(QColor(128, 128, 128));
    static const QTextCharFormat black = Coloured(QColor(0, 0, 0));
    static const QTextCharFormat blue = Coloured(QColor(0, 0, 255));
    static const QTextCharFormat red = Coloured(QColor(255, 0, 0));

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // One edit block lets the document update its layout once for the batch instead of after each
    // inserted piece.
    cursor.beginEditBlock();
    for (const CGrepHit& hit : hits) {
        if (hit.failed) {
            cursor.insertText(platform::ToQt(hit.text), red);
        } else {
            cursor.insertText(platform::ToQt(hit.display + "(" + std::to_string(hit.line) + "): "), grey);
            // Marks start and end on character boundaries, so each piece converts alone.
            size_t at = 0;
            // Needs the marks in ascending order without overlap. The text "a foo b" with the mark
            // (2, 3) gives "a " in black and "foo" in blue, leaves at = 5, and the tail " b"
            // follows in black.
            for (const auto& [offset, length] : hit.marks) {
                if (offset > at)
                    cursor.insertText(platform::ToQt(std::string_view(hit.text).substr(at, offset - at)), black);
                cursor.insertText(platform::ToQt(std::string_view(hit.text).substr(offset, length)), blue);
                at = offset + length;
            }
            if (at < hit.text.size())
                cursor.insertText(platform::ToQt(std::string_view(hit.text).substr(at)), black);
        }
        cursor.insertText(QStringLiteral("\n"), black);
        // The line's text is left out as well as its marks: the document already holds it, and a
        // search can yield very many hits.
        CGrepHit kept;
        kept.fs_path = hit.fs_path;
        kept.display = hit.display;
        kept.line = hit.line;
        kept.failed = hit.failed;
        m_hits.push_back(std::move(kept));
    }
    cursor.endEditBlock();
    moveCursor(QTextCursor::End);
}

// After the last line break the document has one more, empty block; a caret there gives an index
// equal to LineCount() and so null. The pointer holds only until the next AppendHits or Clear.
const CGrepHit* CGrepListEdit::HitAtCaret() const
{
    const int block = textCursor().blockNumber();
    if (block < 0 || block >= LineCount() || m_hits[block].failed)
        return nullptr;
    return &m_hits[block];
}

void CGrepListEdit::OpenHitAtCaret()
{
    if (const CGrepHit* hit = HitAtCaret(); hit && m_open)
        m_open(*hit);
}

void CGrepListEdit::mousePressEvent(QMouseEvent* event)
{
    if (!m_search_running)
        QPlainTextEdit::mousePressEvent(event);
}

void CGrepListEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_search_running)
        return;
    QPlainTextEdit::mouseDoubleClickEvent(event);
    OpenHitAtCaret();
}

void CGrepListEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_search_running)
        return;
    QMenu menu(this);
    QAction* copy = menu.addAction(platform::ToQt("ｺﾋﾟｰ(&C)"));
    copy->setEnabled(textCursor().hasSelection());
    QAction* all = menu.addAction(platform::ToQt("すべて選択(&L)"));
    QAction* show = menu.addAction(platform::ToQt("この行の内容を表示(&T)"));
    show->setEnabled(!document()->isEmpty());
    QAction* chosen = menu.exec(event->globalPos());
    // A dismissed menu returns null and matches no branch. The local `copy` hides the member
    // function, hence the qualified call.
    if (chosen == copy)
        QPlainTextEdit::copy();
    else if (chosen == all)
        selectAll();
    else if (chosen == show)
        OpenHitAtCaret();
}
