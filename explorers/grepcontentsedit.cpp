/*
 * Shows a file as plain text and marks one line of it with the matching rules the search itself
 * uses. ShowFile unifies the line breaks, loads the text, then finds the hit line twice: as bytes
 * for CGrepSearcher and as a text block for the widget. Both views count lines from the same
 * unified text, so they stay in step. Offsets come back in bytes and are converted to widget
 * positions before marking.
 */
#include "explorers/grepcontentsedit.h"

#include "explorers/grepsearcher.h"
#include "platform/sjistext.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>

#include <vector>

namespace {

// Every "\r\n", lone "\r" and lone "\n" becomes one "\n": the lines the search counted.
std::string NormaliseBreaks(std::string_view bytes)
{
    // "a\r\nb\rc" becomes "a\nb\nc", three lines; counting "\r\n" as two breaks would shift each
    // later line number.
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(bytes[i]);
        }
    }
    return out;
}

} // namespace

CGrepContentsEdit::CGrepContentsEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
}

void CGrepContentsEdit::ShowFile(std::string_view bytes, size_t line, const std::string& word,
                                 bool case_sensitive, bool whole_word)
{
    const std::string text = NormaliseBreaks(bytes);
    // The old marks go first, so an early return below leaves none from the previous file.
    setExtraSelections({});
    setPlainText(platform::ToQtKeepBytes(text));

    // The hit line's bytes, to find the occurrences by the search's own rules.
    size_t start = 0;
    for (size_t n = 1; n < line && start != std::string::npos; ++n) {
        start = text.find('\n', start);
        if (start != std::string::npos)
            ++start;
    }
    const QTextBlock block = document()->findBlockByNumber(static_cast<int>(line) - 1);
    if (start == std::string::npos || !block.isValid())
        return;
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
        end = text.size();
    const std::string_view raw = std::string_view(text).substr(start, end - start);
    std::string folded;
    if (!case_sensitive)
        CGrepSearcher::FoldCase(raw, folded);
    std::vector<std::pair<size_t, size_t>> marks;
    // The word must arrive already folded when case is ignored. Offsets found in the folded line
    // are applied to the raw one, so folding must keep each byte's position.
    CGrepSearcher::FindInLine(case_sensitive ? raw : std::string_view(folded), word, whole_word, marks);

    QList<QTextEdit::ExtraSelection> selections;
    QTextEdit::ExtraSelection line_mark;
    line_mark.format.setBackground(QColor(255, 255, 176));
    // A full-width background needs a cursor without a selection, as the bare block cursor is.
    line_mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    line_mark.cursor = QTextCursor(block);
    selections.append(line_mark);
    for (const auto& [offset, length] : marks) {
        // Widget positions count UTF-16 units: convert the bytes before and within.
        const int from = static_cast<int>(platform::ToQtKeepBytes(raw.substr(0, offset)).size());
        const int len = static_cast<int>(platform::ToQtKeepBytes(raw.substr(offset, length)).size());
        QTextEdit::ExtraSelection mark;
        mark.format.setForeground(QColor(0, 0, 255));
        mark.cursor = QTextCursor(block);
        mark.cursor.setPosition(block.position() + from);
        mark.cursor.setPosition(block.position() + from + len, QTextCursor::KeepAnchor);
        selections.append(mark);
    }
    setExtraSelections(selections);
    QTextCursor caret(block);
    setTextCursor(caret);
    centerCursor();
}

void CGrepContentsEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(platform::ToQt("ｺﾋﾟｰ(&C)"));
    copy->setEnabled(textCursor().hasSelection());
    QAction* all = menu.addAction(platform::ToQt("すべて選択(&L)"));
    all->setEnabled(!document()->isEmpty());
    // exec returns null when the menu is dismissed, which matches neither action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copy)
        QPlainTextEdit::copy();
    else if (chosen == all)
        selectAll();
}
