/*
 * Keeps colours and an undo history of its own in step with a QTextDocument. Changes arrive at
 * OnChange, which marks the touched lines stale and has RecordChange turn the change into a
 * CUndoRecord; stale lines are recoloured when painted or near the caret. Qt reports only
 * positions and counts, so code that changes text calls BeginEdit first, to copy the text around
 * the caret, and FinishEdit afterwards. Undo and Redo replay records through ApplyRecord with
 * m_applying raised, which keeps the replay from being recorded. Text enters and leaves as
 * Shift-JIS bytes, while positions inside count QChars.
 */
#include "app/syntaxcoloreditor.h"

#include "app/appsettings.h"
#include "platform/sjistext.h"
#include "platform/textpositionmap.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace {

// The format property that carries the colour class of a coloured range.
constexpr int kClassProperty = QTextFormat::UserProperty + 1;
// A copy of inserted text is kept for later changes of the same edit only up
// to this size; one edit of that size is always a single change.
constexpr int kWindowCopyLimit = 1 << 16;

// The low byte is red: 0x0000FF is pure red and 0xFF0000 pure blue.
QColor ToColor(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The range test must come before the narrowing to char, which would turn U+0120 into 0x20, a
// space.
bool IsSeparatorChar(QChar ch)
{
    return ch.unicode() < 0x80 && CSqlKeywordTable::IsSeparator(char(ch.unicode()));
}

// Lines of the internal text end in "\r\n", "\r" or "\n"; the editor's in "\n".
QString NormaliseLineEnds(QString text)
{
    // The pair goes first: replacing "\r" first would make two line ends of each "\r\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// QTextCursor gives paragraph breaks as U+2029. Each replacement is one character for one, so
// positions in the text stay right.
QString FromDocument(QString text)
{
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// The editor's text as internal bytes, every line end as CR LF (one pass).
std::string ToInternal(const QString& text) { return platform::FromQtCrLf(text); }

// Typed or composed text as the script holds it: a character that Shift-JIS has
// no code for is the "?" that a save writes, shown so at once, as a Shift-JIS
// edit control shows it.
QString AsShiftJis(const QString& text) { return platform::ToQt(platform::FromQt(text)); }

bool IsRemovalKey(int key)
{
    return key == Qt::Key_Backspace || key == Qt::Key_Delete || key == CSyntaxColorEditor::kCutKey;
}

} // namespace

CSyntaxColorEditor::CSyntaxColorEditor(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // Qt's history is switched off because this class keeps its own records, and its Undo and Redo
    // change the document like ordinary edits.
    setUndoRedoEnabled(false);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Set before the connection, because OnChange compares the new length with this one.
    m_doc_length = DocLength();
    connect(document(), &QTextDocument::contentsChange, this, &CSyntaxColorEditor::OnChange);
}

CSyntaxColorEditor::~CSyntaxColorEditor() = default;

// ---------------------------------------------------------------------------
// Settings

void CSyntaxColorEditor::SetTextColor(uint32_t color)
{
    // Words of class 0 get no format range and are drawn in the palette's text colour, so the
    // table and the palette must change together.
    m_table.SetDefaultColor(color);
    QPalette p = palette();
    p.setColor(QPalette::Text, ToColor(color));
    setPalette(p);
    viewport()->update();
}

// The index counts from 0, the table's classes from 1, since class 0 is the default colour. A
// repaint is enough: painting recolours lines whose stamp differs from the table's generation.
void CSyntaxColorEditor::SetKeywordColor(int i, uint32_t color)
{
    m_table.SetColor(i + 1, color);
    viewport()->update();
}

void CSyntaxColorEditor::SetKeywordList(int i, std::string_view text)
{
    m_table.SetKeywordList(i + 1, text);
    viewport()->update();
}

void CSyntaxColorEditor::ApplySettings(const CAppSettings& s)
{
    const CFontSetting& f = s.m_editor_font;
    QFont font(f.InstalledFamily());
    // QFont rejects sizes of zero or less, so such a setting becomes 1.
    font.setPointSize(std::max(1, f.m_font_size));
    font.setBold(f.m_font_bold != 0);
    font.setItalic(f.m_font_italic != 0);
    setFont(font);
    QPalette p = palette();
    p.setColor(QPalette::Base, ToColor(f.m_font_back));
    setPalette(p);
    SetTextColor(f.m_font_fore);
    // The tab width is a number of spaces in the new font: 4 spaces of 8 pixels make 32. Counts
    // below 1 are taken as 1.
    setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * std::max(1, s.m_tab_cnt));
    const uint32_t colors[5] = {s.m_stress_color1, s.m_stress_color2, s.m_stress_color3, s.m_stress_color4,
                                s.m_stress_color5};
    const std::string* lists[5] = {&s.m_stress_keyword1, &s.m_stress_keyword2, &s.m_stress_keyword3,
                                   &s.m_stress_keyword4, &s.m_stress_keyword5};
    // The table is filled directly, not through the setters, so the five classes cost one viewport
    // update.
    for (int i = 0; i < 5; ++i) {
        m_table.SetKeywordList(i + 1, *lists[i]);
        m_table.SetColor(i + 1, colors[i]);
    }
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Pure helpers

bool CSyntaxColorEditor::IsCharBoundary(std::string_view line, int index)
{
    // The walk starts at the front because a trail byte cannot be told from a single-byte
    // character by itself. For the bytes 0x83 0x5C 0x61, indexes 0 and 2 are boundaries and 1 is
    // not. The end of the line does not count as one.
    if (index < 0 || size_t(index) >= line.size())
        return false;
    size_t i = 0;
    while (i < size_t(index))
        i += platform::CharLength(line, i);
    return i == size_t(index);
}

// Works on byte offsets and looks at the character before pos. In "select a" with pos 3 the whole
// word is "select" (start 0, end 6), EXTRACT_BEFORE gives "sel" and EXTRACT_AFTER gives "ect". The
// returned end is exclusive.
std::string CSyntaxColorEditor::ExtractWord(std::string_view line, int pos, int mode, int& start, int& end)
{
    start = end = 0;
    const int n = int(line.size());
    if (n == 0 || pos <= 0)
        return {};
    pos = std::min(pos, n);
    const int b = pos - 1;
    // Character boundaries once, so both scans can test them.
    std::vector<bool> boundary(size_t(n), false);
    for (size_t i = 0; i < size_t(n); i += platform::CharLength(line, i))
        boundary[i] = true;
    auto separatorAt = [&](int i) { return boundary[size_t(i)] && CSqlKeywordTable::IsSeparator(line[size_t(i)]); };

    int last = n - 1; // inclusive end of the word
    for (int i = b; i < n; ++i)
        if (separatorAt(i)) {
            // A separator just before the caret is a word of its own: "a=b" with pos 2 gives "=".
            // The backward scan has the same case.
            last = (i == b) ? b : i - 1;
            break;
        }
    int first = 0;
    for (int i = b; i >= 0; --i)
        if (separatorAt(i)) {
            first = (i == b) ? b : i + 1;
            break;
        }
    if (mode == EXTRACT_AFTER)
        first = pos;
    else if (mode == EXTRACT_BEFORE)
        last = b;
    // Reached when EXTRACT_AFTER starts at a word's end: "select a" with pos 6 has last 5 and
    // first 6, giving an empty word at 6.
    if (last < first) {
        start = end = first;
        return {};
    }
    start = first;
    end = last + 1;
    return std::string(line.substr(size_t(first), size_t(last - first + 1)));
}

// Cuts the text into the longest stretches of one class. Blanks have no class and stay with the
// run in front of them: if only "select" is a keyword, "select a" becomes "select " and "a".
std::vector<CSyntaxColorEditor::Run> CSyntaxColorEditor::BuildRuns(const CSqlKeywordTable& table,
                                                                   std::string_view input)
{
    std::string text(input);
    for (size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos;)
        text.erase(p, 1);
    std::replace(text.begin(), text.end(), '\r', '\n');

    std::vector<Run> runs;
    const size_t n = text.size();
    // Empty text still yields one run, so BuildRtf writes a colour command for it.
    if (n == 0) {
        runs.push_back({table.GetWordClass(std::string_view()), {}});
        return runs;
    }
    size_t runStart = 0;
    // Each pass finds one run. It ends in front of a token only after an earlier token has set the
    // class, so runEnd lies past runStart and the loop moves on.
    while (runStart < n) {
        int cls = -1;        // run class, none yet
        size_t e = runStart; // token start
        size_t runEnd = std::string::npos;
        // A token of class c either joins the run or ends it just before the token.
        auto take = [&](int c, size_t tokenStart) {
            if (cls < 0)
                cls = c;
            else if (c != cls)
                runEnd = tokenStart;
            return runEnd != std::string::npos;
        };
        for (size_t i = runStart; i < n; ++i) {
            const char c = text[i];
            // The trail byte is skipped so that its value is not taken for a separator.
            if (platform::CharLength(text, i) == 2) {
                ++i;
                continue;
            }
            if (!CSqlKeywordTable::IsSeparator(c))
                continue;
            // The word in front of the separator is classed before the separator itself, which
            // keeps the tokens in text order.
            if (e < i && take(table.GetWordClass(std::string_view(text).substr(e, i - e)), e))
                break;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && take(table.GetSymbolClass(c), i))
                break;
            e = i + 1;
        }
        if (runEnd == std::string::npos) {
            // The end of the text: a run without a class takes the trailing word's;
            // otherwise the trailing word starts a run of its own.
            if (cls < 0) {
                cls = table.GetWordClass(std::string_view(text).substr(e));
                runEnd = n;
            } else {
                runEnd = e;
            }
        }
        runs.push_back({cls, text.substr(runStart, runEnd - runStart)});
        runStart = runEnd;
    }
    return runs;
}

std::string CSyntaxColorEditor::BuildRtf(const CSqlKeywordTable& table, std::string_view text, bool at_end)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "{" + table.GetRtfColorTable();
    for (const Run& run : BuildRuns(table, text)) {
        out += "\\cf";
        // Written as a single digit, so classes must stay within 0 to 9.
        out += char('0' + run.color_class);
        out += ' ';
        const std::string& t = run.text;
        for (size_t i = 0; i < t.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(t[i]);
            // Both bytes are written in hex, 0x83 0x5C as \'83\'5c, since a bare 0x5C trail would
            // be read as an RTF backslash.
            if (platform::CharLength(t, i) == 2) {
                for (int k = 0; k < 2; ++k) {
                    const unsigned char x = static_cast<unsigned char>(t[i + k]);
                    out += "\\'";
                    out += hex[x >> 4];
                    out += hex[x & 0xF];
                }
                ++i;
            } else if (c == '\n') {
                out += "\\par ";
            } else {
                if (c == '\\' || c == '{' || c == '}')
                    out += '\\';
                out += char(c);
            }
        }
    }
    const std::string par = "\\par ";
    // With at_end, a text that ends in a line break gets a second \par: "a\n" ends in two.
    if (at_end && out.size() >= par.size() && out.compare(out.size() - par.size(), par.size(), par) == 0)
        out += par;
    out += '}';
    return out;
}

// ---------------------------------------------------------------------------
// Colouring

int CSyntaxColorEditor::WordClass(const QString& text, int start, int length) const
{
    // ASCII words are copied directly, sparing the conversion for the common case. Others are
    // converted, because the table compares internal bytes.
    bool ascii = true;
    for (int i = start; i < start + length; ++i)
        if (text[i].unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        std::string word(size_t(length), '\0');
        for (int i = 0; i < length; ++i)
            word[size_t(i)] = char(text[start + i].unicode());
        return m_table.GetWordClass(word);
    }
    return m_table.GetWordClass(platform::FromQt(text.mid(start, length)));
}

void CSyntaxColorEditor::ColorizeBlock(const QTextBlock& block)
{
    // A line's user state holds the table generation it was coloured with. An equal stamp means
    // nothing to do, and MarkChanged writes -1 to force the work.
    if (!block.isValid() || block.userState() == m_table.Generation())
        return;
    const QString text = block.text();
    QList<QTextLayout::FormatRange> ranges;
    auto add = [&](int start, int length, int cls) {
        if (cls == 0)
            return;
        // Touching ranges of one class are joined. A blank adds no range, so two keywords with a
        // space between them stay separate.
        if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == start &&
            ranges.last().format.intProperty(kClassProperty) == cls) {
            ranges.last().length += length;
            return;
        }
        QTextLayout::FormatRange r;
        r.start = start;
        r.length = length;
        r.format.setForeground(ToColor(m_table.GetColor(cls)));
        r.format.setProperty(kClassProperty, cls);
        ranges.append(r);
    };
    const int n = int(text.size());
    for (int i = 0; i < n;) {
        const QChar ch = text[i];
        if (IsSeparatorChar(ch)) {
            if (ch != u' ' && ch != u'\t')
                add(i, 1, m_table.GetSymbolClass(char(ch.unicode())));
            ++i;
            continue;
        }
        int j = i;
        while (j < n && !IsSeparatorChar(text[j]))
            ++j;
        add(i, j - i, WordClass(text, i, j - i));
        i = j;
    }

    QTextLayout* layout = block.layout();
    // Input-method preedit text sits inside the layout's text, with its own
    // formats: keep those and move ours past it.
    const int preStart = layout->preeditAreaPosition();
    const int preLength = int(layout->preeditAreaText().size());
    if (preLength > 0) {
        // With 3 preedit characters at position 4, a range of length 6 starting at 0 grows to 9,
        // and one starting at 5 moves to 8.
        for (auto& r : ranges) {
            if (r.start >= preStart)
                r.start += preLength;
            else if (r.start + r.length > preStart)
                r.length += preLength;
        }
        // Formats without the class property are the input method's own. Ranges from an earlier
        // colouring carry it and are dropped here.
        for (const auto& r : layout->formats())
            if (r.start >= preStart && r.start + r.length <= preStart + preLength &&
                !r.format.hasProperty(kClassProperty))
                ranges.append(r);
    }
    if (layout->formats() != ranges)
        layout->setFormats(ranges); // the block is laid out again when next measured
    // The block is a handle to a line of the document, so the stamp is stored there although the
    // parameter is const.
    const_cast<QTextBlock&>(block).setUserState(m_table.Generation());
}

void CSyntaxColorEditor::ColorizeVisibleBlocks()
{
    QTextBlock block = firstVisibleBlock();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    const qreal bottom = viewport()->rect().bottom();
    // The walk goes by line heights from the first visible block and stops at the bottom of the
    // viewport, so the cost follows the window and not the script.
    while (block.isValid() && top <= bottom) {
        const qreal height = blockBoundingRect(block).height();
        if (block.isVisible())
            ColorizeBlock(block);
        top += height;
        block = block.next();
    }
}

void CSyntaxColorEditor::ColorizeAtCaret()
{
    // While painting is suspended the lines just stay stale, and the next paint colours them.
    if (m_paint_suspended)
        return;
    const QTextBlock block = textCursor().block();
    // The neighbours are included because an edit may split or join lines at the caret. At the
    // ends of the document they are invalid, which ColorizeBlock ignores.
    ColorizeBlock(block.previous());
    ColorizeBlock(block);
    ColorizeBlock(block.next());
}

int CSyntaxColorEditor::GetColorClassAt(int position)
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return 0;
    // Coloured on demand, so the answer does not depend on the line having been painted. Blanks
    // and default words give 0.
    ColorizeBlock(block);
    const int rel = position - block.position();
    for (const auto& r : block.layout()->formats())
        if (rel >= r.start && rel < r.start + r.length && r.format.hasProperty(kClassProperty))
            return r.format.intProperty(kClassProperty);
    return 0;
}

void CSyntaxColorEditor::MarkChanged(int position, int added)
{
    // Both ends are included: a line break typed inside a line leaves two lines stale, the
    // shortened one and the new one.
    QTextBlock block = document()->findBlock(position);
    const QTextBlock last = document()->findBlock(position + added);
    while (block.isValid()) {
        block.setUserState(-1);
        if (block == last)
            break;
        block = block.next();
    }
}

void CSyntaxColorEditor::paintEvent(QPaintEvent* e)
{
    // Must run before the base class paints, since it sets the formats that the painting uses.
    ColorizeVisibleBlocks();
    QPlainTextEdit::paintEvent(e);
}

void CSyntaxColorEditor::SuspendPaint()
{
    // A flag and not a counter: one ResumePaint ends the suspension however often this was called.
    // InsertQText and SetText test it so that they do not switch drawing on again early.
    m_paint_suspended = true;
    viewport()->setUpdatesEnabled(false);
}

void CSyntaxColorEditor::ResumePaint()
{
    m_paint_suspended = false;
    viewport()->setUpdatesEnabled(true);
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Text in and out

int CSyntaxColorEditor::DocLength() const
{
    // An empty document counts one character, its final mark, and so has length 0.
    return document()->characterCount() - 1; // without the final paragraph mark
}

QString CSyntaxColorEditor::DocText(int start, int length) const
{
    QTextCursor c(document());
    c.setPosition(std::clamp(start, 0, DocLength()));
    c.setPosition(std::clamp(start + length, 0, DocLength()), QTextCursor::KeepAnchor);
    return FromDocument(c.selectedText());
}

void CSyntaxColorEditor::SetCaret(int position)
{
    QTextCursor c = textCursor();
    c.setPosition(std::clamp(position, 0, DocLength()));
    setTextCursor(c);
}

void CSyntaxColorEditor::InsertQText(const QString& text, bool record_undo, bool manage_redraw)
{
    const bool redraw = manage_redraw && !m_paint_suspended;
    if (redraw)
        viewport()->setUpdatesEnabled(false);
    // An insertion made while an edit is open joins that edit, and record_undo then has no effect.
    // Otherwise it opens and closes one of its own.
    const bool own = !m_pending.active;
    if (own)
        BeginEdit(kProgrammaticKey, record_undo, record_undo);
    QTextCursor c = textCursor();
    c.insertText(text);
    setTextCursor(c);
    if (own)
        FinishEdit();
    ColorizeAtCaret();
    if (redraw) {
        viewport()->setUpdatesEnabled(true);
        viewport()->update();
    }
}

void CSyntaxColorEditor::InsertText(const std::string& text, bool record_undo, bool manage_redraw,
                                    bool recolour_boundaries)
{
    // Colours follow the words wherever they change, so both seams of the
    // insertion are recoloured whatever `recolour_boundaries` says.
    InsertQText(NormaliseLineEnds(platform::ToQt(text)), record_undo, manage_redraw);
}

void CSyntaxColorEditor::SetText(const std::string& text)
{
    const bool redraw = !m_paint_suspended;
    if (redraw)
        viewport()->setUpdatesEnabled(false);
    QTextCursor c = textCursor();
    c.select(QTextCursor::Document);
    setTextCursor(c);
    // The old text is selected, so this is a replacement that Undo can take back. Redraw is
    // managed by this method, hence the false.
    InsertQText(NormaliseLineEnds(platform::ToQt(text)), true, false);
    SetCaret(0);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    if (redraw) {
        viewport()->setUpdatesEnabled(true);
        viewport()->update();
    }
}

void CSyntaxColorEditor::Paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return;
    // Going through internal bytes gives pasted text the same replacement of unsupported
    // characters as typed text.
    InsertText(platform::FromQt(data->text()), true, true, true);
}

void CSyntaxColorEditor::Cut()
{
    if (!textCursor().hasSelection())
        return;
    // Given as Ctrl+X, where 2 stands for Ctrl, so that PrepareEdit opens the edit under kCutKey
    // and the change is recorded as a removal.
    int key = Qt::Key_X, modifiers = 2;
    PrepareEdit(key, modifiers);
    QPlainTextEdit::cut();
    FinishEdit();
}

void CSyntaxColorEditor::DeleteSelection()
{
    if (!textCursor().hasSelection())
        return;
    BeginEdit(Qt::Key_Delete, true, true);
    QTextCursor c = textCursor();
    c.removeSelectedText();
    setTextCursor(c);
    FinishEdit();
    ColorizeAtCaret();
}

void CSyntaxColorEditor::insertFromMimeData(const QMimeData* source)
{
    // Paste keys, the context menu and middle-click paste all end here.
    if (source && source->hasText())
        InsertText(platform::FromQt(source->text()), true, true, true);
}

void CSyntaxColorEditor::GetWordAtCaret(std::string& word) const
{
    const QTextCursor c = textCursor();
    const QTextBlock block = c.block();
    const QString text = block.text();
    const int rel = c.position() - block.position();
    const std::string line = platform::FromQt(text);
    // The caret counts QChars but ExtractWord counts bytes, so the text left of the caret is
    // converted and measured.
    int pos = int(platform::FromQt(text.left(rel)).size());
    const bool afterSeparator = pos > 0 && IsCharBoundary(line, pos - 1) &&
                                CSqlKeywordTable::IsSeparator(line[size_t(pos - 1)]);
    // ExtractWord looks at the character before pos. At a line start or after a separator the word
    // wanted is the one that follows, so pos moves one byte in: "a b" with the caret before "b"
    // goes from 2 to 3 and gives "b".
    if ((pos == 0 || afterSeparator) && size_t(pos) < line.size())
        pos += 1;
    int start = 0, end = 0;
    word = ExtractWord(line, pos, EXTRACT_WHOLE, start, end);
}

void CSyntaxColorEditor::GetAllText(std::string& out) const
{
    out = ToInternal(AllQText());
}

QString CSyntaxColorEditor::AllQText() const { return document()->toPlainText(); }
// Paragraph breaks stay U+2029 here and in RawQText, while AllQText returns them as line feeds.
QString CSyntaxColorEditor::SelQText() const { return textCursor().selectedText(); }
QString CSyntaxColorEditor::RawQText() const { return document()->toRawText(); }

// A selection's text is the document's own text between its ends.
QString CSyntaxColorEditor::SelQText(const QString& raw, int start, int end) { return raw.mid(start, end - start); }

long CSyntaxColorEditor::OffsetInText(const QString& raw, int end, int position)
{
    return long(platform::CTextPositionMap(ToInternal(FromDocument(raw.left(end)))).OffsetFromPosition(position));
}

// Offsets only need the text in front of them: a position is at least one byte,
// so the first `n` positions hold the first `n` bytes and more.
void CSyntaxColorEditor::GetSel(long& start, long& end) const
{
    const QTextCursor c = textCursor();
    // A line break is one position in the editor and two bytes in the internal text, so in "ab",
    // break, "cd" the caret before "c" is position 3 and offset 4.
    const platform::CTextPositionMap map(ToInternal(DocText(0, c.selectionEnd())));
    start = long(map.OffsetFromPosition(c.selectionStart()));
    end = long(map.OffsetFromPosition(c.selectionEnd()));
}

void CSyntaxColorEditor::SetSel(long start, long end)
{
    start = std::max(0L, start);
    end = std::max(0L, end);
    const long reach = std::min<long>(std::max(start, end), DocLength());
    const platform::CTextPositionMap map(ToInternal(DocText(0, int(reach))));
    QTextCursor c = textCursor();
    // The anchor goes to start and the caret to end, so a start greater than end selects
    // backwards.
    c.setPosition(std::min(map.PositionFromOffset(size_t(start)), DocLength()));
    c.setPosition(std::min(map.PositionFromOffset(size_t(end)), DocLength()), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void CSyntaxColorEditor::GetSelText(std::string& out) const
{
    out = ToInternal(SelQText());
}

// ---------------------------------------------------------------------------
// Edits and their records

void CSyntaxColorEditor::BeginEdit(int pending_key, bool record, bool snapshot)
{
    // Edits do not nest: this discards one that is still open. Without a snapshot, a removal
    // during the edit cannot be recorded and empties the undo history.
    m_pending = PendingEdit();
    m_pending.active = true;
    m_pending.record = record;
    m_pending.key = pending_key;
    const QTextCursor c = textCursor();
    // Without a selection this is the caret, which RecordChange uses to tell Backspace from
    // Delete.
    m_pending.edit_start = c.selectionStart();
    if (!snapshot)
        return;
    // Any key removes at most the selection or what lies next to the caret,
    // across one line break at the most: copy the selection's lines and one
    // line on each side.
    QTextBlock first = document()->findBlock(c.selectionStart());
    QTextBlock last = document()->findBlock(c.selectionEnd());
    if (first.previous().isValid())
        first = first.previous();
    if (last.next().isValid())
        last = last.next();
    m_pending.window_start = first.position();
    // A block's length includes its paragraph mark, which the last block has without any text
    // behind it: for "ab", break, "cd" the sum is 6 and the length 5.
    const int windowEnd = std::min(last.position() + last.length(), DocLength());
    m_pending.window = DocText(m_pending.window_start, windowEnd - m_pending.window_start);
    m_pending.window_valid = true;
}

void CSyntaxColorEditor::FinishEdit()
{
    m_pending = PendingEdit();
}

void CSyntaxColorEditor::PrepareEdit(int& key, int& modifiers)
{
    // Ctrl+Z is carried out at once. Zeroing key and modifiers tells the caller that the key is
    // used up and that no edit is open.
    if (key == Qt::Key_Z && modifiers == 2) {
        Undo();
        key = modifiers = 0;
        return;
    }
    const bool cut = key == Qt::Key_X && modifiers == 2;
    BeginEdit(cut ? kCutKey : key, true, true);
}

void CSyntaxColorEditor::OnKeyDown(int& key, int& modifiers)
{
    PrepareEdit(key, modifiers);
}

void CSyntaxColorEditor::OnChange(int position, int removed, int added)
{
    const int before = m_doc_length;
    // Updated on each change, replayed ones included, because the next call needs the length from
    // before its own change.
    m_doc_length = DocLength();
    // A change that reaches the final paragraph mark reports it on both sides.
    if (position + removed > before && position + added > m_doc_length && removed > 0 && added > 0) {
        // Replacing the whole of "abc" by "x" may be reported as 4 removed and 2 added, which
        // becomes 3 and 1.
        --removed;
        --added;
    }
    MarkChanged(position, added);
    // Replayed changes are neither recorded nor flagged here, since ApplyRecord sets the modified
    // flag itself. A false from RecordChange means the text came out the same.
    if (m_applying == 0 && (removed != 0 || added != 0) && RecordChange(position, removed, added))
        document()->setModified(true);
    // During an open edit the colouring is left to the code that opened it, or to the next paint.
    if (!m_pending.active)
        ColorizeAtCaret();
}

bool CSyntaxColorEditor::RecordChange(int position, int removed, int added)
{
    PendingEdit& p = m_pending;
    if (p.active && !p.record)
        return true; // the caller vouches that the text stays the same
    QString removedText;
    if (p.active && p.window_valid) {
        // Qt may report an edit as running to the end of the text. The edit lies
        // in the window, so what follows the window is the same text before and
        // after it: leave that out on both sides.
        const int beyond = position + removed - (p.window_start + int(p.window.size()));
        // With a window over 10 to 13, a report of 5 removed and 6 added at 10 reaches 2 past it
        // and becomes 3 removed and 4 added.
        if (beyond > 0 && beyond < removed && beyond <= added) {
            removed -= beyond;
            added -= beyond;
        }
    }
    if (removed > 0) {
        const bool known = p.active && p.window_valid && position >= p.window_start &&
                           position + removed <= p.window_start + int(p.window.size());
        // Older records hold positions that fit only an unbroken chain of known changes, so the
        // history is emptied and not left with a gap. The text still counts as modified.
        if (!known) {
            // What was removed cannot be known any more: no undo beyond this point.
            ClearUndo();
            p.window_valid = false;
            return true;
        }
        removedText = p.window.mid(position - p.window_start, removed);
    }
    QString addedText;
    if (added <= kWindowCopyLimit)
        addedText = DocText(position, added);
    // The copy is kept in step with the document, because one edit may report several changes and
    // the next one looks up its removed text here.
    if (p.active && p.window_valid) {
        if (added <= kWindowCopyLimit && position >= p.window_start &&
            position <= p.window_start + int(p.window.size()))
            p.window.replace(position - p.window_start, removed, addedText);
        else
            p.window_valid = false;
    }
    if (removed > 0 && added > 0 && added <= kWindowCopyLimit) {
        // Qt may report a wider range than what changed (a whole line for an
        // input-method commit, or nothing changed at all): keep the difference.
        int head = 0;
        while (head < removed && head < added && removedText[head] == addedText[head])
            ++head;
        // The tail may not reach into the head, so no character is counted twice. For "abcd"
        // turned into "abXd" the head is 2 and the tail 1, leaving "c" replaced by one character
        // at position + 2.
        int tail = 0;
        while (tail < removed - head && tail < added - head &&
               removedText[removed - 1 - tail] == addedText[added - 1 - tail])
            ++tail;
        if (head == removed && head == added)
            return false;
        removedText = removedText.mid(head, removed - head - tail);
        position += head;
        removed -= head + tail;
        added -= head + tail;
    }

    const bool removal = p.active && IsRemovalKey(p.key) && added == 0;
    CUndoRecord record;
    // Later changes of the same edit do not open a group, so one key press is undone as one step
    // even when Qt reports it in parts.
    record.m_group_start = (p.active && p.records > 0) ? false : m_next_opens_group;
    if (removal) {
        // The caret was after the removed text (Backspace) or before it.
        int start = p.records == 0 ? p.edit_start : position;
        // Backspace over one character at 4 starts with the caret at 5, Delete with the caret at
        // 4. A start that fits neither end falls back to the position of the removal.
        if (start != position && start != position + removed)
            start = position;
        record = CUndoRecord(record.m_group_start, CUndoRecord::kRemoval, start, position, removedText);
    } else {
        // Start and end enclose the new text, and removedText is what it replaced, possibly
        // nothing.
        record = CUndoRecord(record.m_group_start, CUndoRecord::kInsertion, position, position + added,
                             removedText);
    }
    PushUndoRecord(std::move(record));
    if (m_grouping && m_next_opens_group)
        m_next_opens_group = false;
    if (p.active)
        ++p.records;
    return true;
}

void CSyntaxColorEditor::PushUndoRecord(CUndoRecord record)
{
    // m_undo_count is the live length, and Undo leaves its records above it. With 5 records and 2
    // undone the count is 3, so a new record lands in slot 3 and the vector shrinks to 4.
    ++m_undo_count;
    m_undo.resize(size_t(m_undo_count)); // undone steps above the count are dropped
    m_undo[size_t(m_undo_count - 1)] = std::move(record);
    // Redo records describe the text before this change and would not fit it any more.
    m_redo.clear();
    m_redo_count = 0;
}

void CSyntaxColorEditor::PushRedoRecord(CUndoRecord record)
{
    ++m_redo_count;
    m_redo.resize(size_t(m_redo_count));
    m_redo[size_t(m_redo_count - 1)] = std::move(record);
}

QString CSyntaxColorEditor::RemoveRange(int start, int end)
{
    // A cursor on the document does the work and then becomes the editor's, so the caret ends
    // where the text was and a following insertion goes there.
    QTextCursor c(document());
    c.setPosition(std::clamp(start, 0, DocLength()));
    c.setPosition(std::clamp(end, 0, DocLength()), QTextCursor::KeepAnchor);
    const QString text = FromDocument(c.selectedText());
    c.removeSelectedText();
    setTextCursor(c);
    return text;
}

void CSyntaxColorEditor::ApplyRecord(bool undo, const CUndoRecord& r)
{
    // Raised for the whole replay, so the changes made below pass through OnChange without being
    // recorded.
    ++m_applying;
    if (r.m_kind == CUndoRecord::kInsertion) {
        // An insertion is reverted by taking out its range and putting back the text it had
        // replaced. The text taken out is what a redo will need.
        const QString inserted = RemoveRange(r.m_start, r.m_end);
        if (r.m_has_text) {
            InsertQText(r.m_text, false, true);
            if (undo) {
                CUndoRecord redo(r.m_group_start, CUndoRecord::kInsertion, r.m_start,
                                 r.m_start + int(r.m_text.size()), inserted);
                redo.m_has_text = true;
                PushRedoRecord(std::move(redo));
            }
        } else {
            ColorizeAtCaret();
            if (undo) {
                // The redo of a plain insertion has the removal form, text to put back at m_end
                // and a caret for m_start. Typing "ab" at 3 gives start 5 and end 3, so redo
                // inserts at 3 and leaves the caret at 5.
                CUndoRecord redo(r.m_group_start, CUndoRecord::kRemoval, r.m_end, r.m_start, inserted);
                redo.m_has_text = false;
                PushRedoRecord(std::move(redo));
            }
        }
    } else {
        // The text goes back in at m_end, and the caret then returns to m_start, where it stood
        // before the removal.
        SetCaret(r.m_end);
        InsertQText(r.m_text, false, true);
        SetCaret(r.m_start);
        if (undo) {
            // Redoing a removal means deleting the restored range again, which is the insertion
            // form without text.
            CUndoRecord redo(r.m_group_start, CUndoRecord::kInsertion, r.m_end, r.m_end + int(r.m_text.size()),
                             QString());
            redo.m_has_text = r.m_has_text;
            PushRedoRecord(std::move(redo));
        }
    }
    --m_applying;
    document()->setModified(true);
}

void CSyntaxColorEditor::Undo()
{
    // Goes back until a record that opens its group has been undone. The records stay in m_undo
    // above the count, where Redo finds them.
    while (m_undo_count > 0) {
        const CUndoRecord record = m_undo[size_t(m_undo_count - 1)];
        ApplyRecord(true, record);
        --m_undo_count;
        if (record.m_group_start)
            break;
    }
}

void CSyntaxColorEditor::Redo()
{
    while (m_redo_count > 0) {
        const CUndoRecord record = m_redo[size_t(m_redo_count - 1)];
        ApplyRecord(false, record);
        --m_redo_count;
        m_redo.resize(size_t(m_redo_count));
        // The matching undo record is still in place above the count, so counting up brings it
        // back without a push.
        if (size_t(m_undo_count) < m_undo.size())
            ++m_undo_count;
        // Undo pushed the group's first record last, so it is on top here and is redone first. The
        // loop stops where the next record opens another group.
        if (m_redo_count == 0 || m_redo[size_t(m_redo_count - 1)].m_group_start)
            break;
    }
}

void CSyntaxColorEditor::BeginUndoGroup()
{
    // Changes recorded until EndUndoGroup are undone together: the first opens the group and the
    // others follow it. Groups do not nest.
    m_grouping = true;
    m_next_opens_group = true;
}

void CSyntaxColorEditor::EndUndoGroup()
{
    m_grouping = false;
    m_next_opens_group = true;
}

void CSyntaxColorEditor::ClearUndo()
{
    m_undo.clear();
    m_redo.clear();
    m_undo_count = m_redo_count = 0;
    // An open group ends here too, so later changes are steps of their own.
    m_grouping = false;
    m_next_opens_group = true;
}

// ---------------------------------------------------------------------------
// Qt's ways of changing the text

namespace {

// One list shared by the editors, because the keys belong to the commands of the application.
std::vector<QKeySequence>& CommandKeys()
{
    static std::vector<QKeySequence> keys; // set by the frame on the UI thread
    return keys;
}

} // namespace

void CSyntaxColorEditor::SetCommandKeys(std::vector<QKeySequence> keys) { CommandKeys() = std::move(keys); }

bool CSyntaxColorEditor::IsCommandKey(const QKeyEvent* e)
{
    // The editing keys the editor serves itself, compared as keys: the platform's
    // bindings of those commands include command keys (Ctrl+D deletes on X11).
    const QKeySequence pressed(e->keyCombination());
    for (QKeyCombination own : {Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_C,
                                Qt::CTRL | Qt::Key_V, Qt::CTRL | Qt::Key_A, QKeyCombination(Qt::Key_Delete)})
        if (pressed == QKeySequence(own))
            return false;
    for (const QKeySequence& key : CommandKeys())
        if (key == pressed)
            return true;
    return false;
}

bool CSyntaxColorEditor::event(QEvent* e)
{
    // Left unaccepted, the shortcut goes to the command instead of the editor.
    if (e->type() == QEvent::ShortcutOverride && IsCommandKey(static_cast<QKeyEvent*>(e))) {
        // Returning here matters: the base class would accept keys it uses for editing, and the
        // shortcut would then not fire.
        e->ignore();
        return true;
    }
    return QPlainTextEdit::event(e);
}

void CSyntaxColorEditor::keyPressEvent(QKeyEvent* e)
{
    if (IsCommandKey(e)) { // its command is disabled: the key does nothing here
        e->ignore();
        return;
    }
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // Redo, Alt+Backspace and paste are served before an edit is opened, since they manage their
    // own edits or replay records.
    if (e->matches(QKeySequence::Redo) || (ctrl && e->key() == Qt::Key_Y)) {
        Redo();
        e->accept();
        return;
    }
    if ((e->modifiers() & Qt::AltModifier) && e->key() == Qt::Key_Backspace) {
        Undo();
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        Paste();
        e->accept();
        return;
    }
    int key = e->key();
    int modifiers = ctrl ? 2 : 0;
    // Platform bindings for undo and cut are turned into Ctrl+Z and Ctrl+X, the two forms
    // PrepareEdit knows.
    if (e->matches(QKeySequence::Undo)) {
        key = Qt::Key_Z;
        modifiers = 2;
    } else if (e->matches(QKeySequence::Cut)) {
        key = Qt::Key_X;
        modifiers = 2;
    }
    // Combinations with Ctrl do not count as navigation, because some of them delete text and then
    // need the snapshot.
    const bool navigation = e->text().isEmpty() && !ctrl && key != Qt::Key_Backspace && key != Qt::Key_Delete &&
                            key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab &&
                            key != Qt::Key_Backtab && key != Qt::Key_X && key != Qt::Key_Z;
    if (navigation) {
        // Keys that cannot change the text need no copy; should one change it
        // all the same, the change is not undoable.
        BeginEdit(key, true, false);
    } else {
        OnKeyDown(key, modifiers);
        // PrepareEdit has already run Undo and opened no edit, so the key must not reach the base
        // class.
        if (key == 0 && modifiers == 0) {
            e->accept();
            return;
        }
    }
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Shift+Enter would break the line inside one paragraph: a plain Enter.
    const Qt::KeyboardModifiers modifiersUsed = enter ? e->modifiers() & ~Qt::ShiftModifier : e->modifiers();
    const QString text = AsShiftJis(e->text());
    if (modifiersUsed != e->modifiers() || text != e->text()) {
        QKeyEvent plain(QEvent::KeyPress, e->key(), modifiersUsed, text, e->isAutoRepeat(), ushort(e->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        // The base class saw a substitute event, so its answer is copied to the event Qt is
        // waiting on.
        e->setAccepted(plain.isAccepted());
    } else {
        QPlainTextEdit::keyPressEvent(e);
    }
    FinishEdit();
    ColorizeAtCaret();
}

void CSyntaxColorEditor::inputMethodEvent(QInputMethodEvent* e)
{
    // A committed composition is one edit, like one typed key. Preedit updates
    // change no text but are reported as a change of the line, so they are
    // prepared as well.
    int key = kImeKey, modifiers = 0;
    PrepareEdit(key, modifiers);
    const QString commit = AsShiftJis(e->commitString());
    if (commit != e->commitString()) {
        // The rebuilt event keeps the preedit text, the attributes and the replacement range, and
        // only the committed text differs.
        QInputMethodEvent held(e->preeditString(), e->attributes());
        held.setCommitString(commit, e->replacementStart(), e->replacementLength());
        QPlainTextEdit::inputMethodEvent(&held);
    } else {
        QPlainTextEdit::inputMethodEvent(e);
    }
    FinishEdit();
    ColorizeAtCaret();
}

void CSyntaxColorEditor::mousePressEvent(QMouseEvent* e)
{
    // The selection is read before the base class handles the press, which may clear it.
    const QTextCursor c = textCursor();
    const int pos = cursorForPosition(e->position().toPoint()).position();
    m_drag_possible = e->button() == Qt::LeftButton && c.hasSelection() && pos >= c.selectionStart() &&
                      pos <= c.selectionEnd();
    QPlainTextEdit::mousePressEvent(e);
}

void CSyntaxColorEditor::mouseMoveEvent(QMouseEvent* e)
{
    // Ordinary moves skip the edit below, which would copy the selected lines on each move.
    if (!m_drag_possible || !(e->buttons() & Qt::LeftButton)) {
        QPlainTextEdit::mouseMoveEvent(e);
        return;
    }
    // Dragging the selection out of the editor may move it away: a cut.
    BeginEdit(kCutKey, true, true);
    // The drag runs inside this call, so text that it removes is still covered by the open edit.
    QPlainTextEdit::mouseMoveEvent(e);
    FinishEdit();
    ColorizeAtCaret();
}

void CSyntaxColorEditor::mouseReleaseEvent(QMouseEvent* e)
{
    m_drag_possible = false;
    QPlainTextEdit::mouseReleaseEvent(e);
}

void CSyntaxColorEditor::contextMenuEvent(QContextMenuEvent* e)
{
    // Qt's menu is wired to its own slots, which know nothing of this undo history, so the entries
    // that change text are redirected by object name.
    QMenu* menu = createStandardContextMenu(e->pos());
    for (QAction* a : menu->actions()) {
        const QString name = a->objectName();
        auto reroute = [&](auto slot, bool enabled) {
            // Qt's receivers are removed first, or one click would run both the old slot and the
            // new one.
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, slot);
            a->setEnabled(enabled);
        };
        const bool selection = textCursor().hasSelection() && !isReadOnly();
        if (name == u"edit-undo")
            reroute(&CSyntaxColorEditor::Undo, CanUndo() && !isReadOnly());
        else if (name == u"edit-redo")
            reroute(&CSyntaxColorEditor::Redo, CanRedo() && !isReadOnly());
        else if (name == u"edit-cut")
            reroute(&CSyntaxColorEditor::Cut, selection);
        else if (name == u"edit-paste")
            reroute(&CSyntaxColorEditor::Paste, a->isEnabled());
        else if (name == u"edit-delete")
            reroute(&CSyntaxColorEditor::DeleteSelection, selection);
    }
    menu->exec(e->globalPos());
    // The caller owns the menu, and exec returns after it has closed.
    delete menu;
}

void CSyntaxColorEditor::dragEnterEvent(QDragEnterEvent* e) { e->ignore(); }
void CSyntaxColorEditor::dragMoveEvent(QDragMoveEvent* e) { e->ignore(); }
void CSyntaxColorEditor::dropEvent(QDropEvent* e) { e->ignore(); }
