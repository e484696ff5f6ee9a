/*
 * Keeps a table of text cells and shows it as a scrolling grid that can be edited in place. Texts,
 * data and states live in row objects, formats in a shared table, and sizes in two axes whose
 * running sums give the positions; selection and focus are held by index. Mouse, key, wheel and
 * timer input becomes a mouse mode, a focus move or a scroll step, and the changed areas are drawn
 * in a later paint event. Inserting, deleting, sorting and changing the table's size first go
 * through RowsChanging, which drops an open edit and starts a new generation; appending does not.
 * With drawing switched off, the scroll bars wait until SetRedraw is asked to reset them.
 */
#include "controls/gridctrl.h"

#include "controls/gridbufferdc.h"
#include "controls/gridcelleditor.h"
#include "controls/gridrowblock.h"
#include "controls/gridtipwnd.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace {

// Red sits in the low byte: 0x00FF8000 gives red 0, green 128 and blue 255. The higher bits are
// dropped, so GRID_DEFAULT_COLOR has to be replaced by a real colour before the call, as the cell
// drawers do.
QColor ToQColor(GridColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

GridColor FromQColor(const QColor& c)
{
    return GridRgb(c.red(), c.green(), c.blue());
}

// The axes sum in 64 bits while Qt's coordinates are int. 200,000,000 rows of 20 pixels make
// 4,000,000,000, which becomes 2,147,483,647 here instead of wrapping to a negative height.
int ClampInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// The cell's format bits as Qt text flags.
int TextFlags(unsigned format)
{
    int flags = 0;
    if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else
        flags |= Qt::AlignLeft;
    // The vertical bits count for single-line cells alone. DT_VCENTER without DT_SINGLELINE gives
    // text at the top, since a text of several lines starts there.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (format & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    return flags;
}

// A CR LF pair reaches the painter as a plain line feed. The stored text keeps its carriage
// returns; this works on the converted copy.
QString PaintText(const std::string& text)
{
    QString q = platform::ToQt(text);
    if (q.contains(QLatin1Char('\r')))
        q.remove(QLatin1Char('\r'));
    return q;
}

void FillArea(QPainter* dc, int left, int top, int right, int bottom, const QColor& color)
{
    // right and bottom are exclusive edges here.
    if (right > left && bottom > top)
        dc->fillRect(QRect(left, top, right - left, bottom - top), color);
}

// The largest index that fits in 24 bits, 16,777,215. Index and state share one 32-bit meta word,
// so a larger index must not reach the row; MetaFor and SetItemFont test for it.
constexpr std::uint32_t kMaxFormatIndex = 0xFFFFFF;

} // namespace

// The font comes first because it sets the margin and the default sizes that new rows and columns
// take. The counts come before the fixed counts, which would otherwise grow the grid themselves.
// The system colours are read before the grid's own colours are copied from them.
CGridCtrl::CGridCtrl(int rows, int cols, int fixed_rows, int fixed_cols, QWidget* parent)
    : QAbstractScrollArea(parent), m_measurer(std::make_unique<CGridTextMeasurer>())
{
    setFrameShape(QFrame::NoFrame);
    // Painting covers every pixel, so nothing is erased first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // Moves without a button show the sizing cursors over the dividers.
    viewport()->setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    m_wheel_scroll_lines = QApplication::wheelScrollLines();
    m_logfont = QApplication::font();
    OnSetFont(m_logfont);
    SetRowCount(rows);
    SetColumnCount(cols);
    SetFixedRowCount(fixed_rows);
    SetFixedColumnCount(fixed_cols);
    ReadSystemColors();
    m_text_color = m_sys_window_text;
    m_fixed_text_color = m_sys_window_text;
    m_text_bk_color = m_sys_window;
    m_grid_bk_color = m_sys_btn_shadow;
    m_fixed_bk_color = m_sys_btn_face;
}

// DeleteAllItems gives up the focus cell, which would send LVN_ITEMCHANGING; with m_notify emptied
// first, SendNotify returns at once.
CGridCtrl::~CGridCtrl()
{
    // The owner may be half destroyed already: it hears nothing more, and an
    // open edit ends without a commit.
    m_notify = nullptr;
    if (m_editor)
        m_editor->Abandon();
    delete m_title_tip;
    DeleteAllItems();
}

// Gives the grid its place, id and style after construction. Rows and columns that exist already
// are set back to the default sizes, so sizes set before this call are lost.
bool CGridCtrl::Create(const QRect& rect, QWidget* parent, unsigned id, unsigned style)
{
    if (parent)
        setParent(parent);
    setGeometry(rect);
    m_id = id;
    setFrameShape((style & GRID_STYLE_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    setFocusPolicy((style & GRID_STYLE_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    m_row_heights.SetAll(m_default_row_height);
    m_col_widths.SetAll(m_default_col_width);
    ResetScrollBars();
    if (style & GRID_STYLE_VISIBLE)
        show();
    return true;
}

// ---------------------------------------------------------------- fonts, colours

void CGridCtrl::OnSetFont(const QFont& font)
{
    // Recomputes what depends on the font. With a margin of 4, a line height of 15 and an average
    // character width of 7, the default row height is 15 + 8 = 23 and the default column width 2 *
    // (4 + 42) = 92. Rows and columns that exist keep their sizes; the new defaults serve later
    // ones.
    m_logfont = font;
    m_font = font;
    m_formats.ResetFonts();
    m_margin = m_measurer->TextExtent(m_font, " ").width();
    m_default_row_height = m_measurer->LineHeight(m_font) + 2 * m_margin;
    m_default_col_width = 2 * (m_margin + 6 * m_measurer->AverageCharWidth(m_font));
    viewport()->update();
}

// A null measurer puts the standard one back, so m_measurer is never empty. The margin and the
// default sizes came from the old measurer and are worked out again through OnSetFont.
void CGridCtrl::SetTextMeasurer(std::unique_ptr<CGridTextMeasurer> measurer)
{
    m_measurer = measurer ? std::move(measurer) : std::make_unique<CGridTextMeasurer>();
    OnSetFont(m_logfont);
}

QColor CGridCtrl::SysColor(int role) const
{
    return palette().color(static_cast<QPalette::ColorRole>(role));
}

void CGridCtrl::ReadSystemColors()
{
    m_sys_window_text = FromQColor(SysColor(QPalette::Text));
    m_sys_window = FromQColor(SysColor(QPalette::Base));
    m_sys_btn_face = FromQColor(SysColor(QPalette::Button));
    m_sys_btn_shadow = FromQColor(SysColor(QPalette::Dark));
}

void CGridCtrl::OnSysColorChange()
{
    // The old values must be saved before ReadSystemColors overwrites them: comparing a grid
    // colour with the old system colour is how the code tells whether it should follow the change.
    const GridColor old_text = m_sys_window_text, old_window = m_sys_window;
    const GridColor old_face = m_sys_btn_face, old_shadow = m_sys_btn_shadow;
    ReadSystemColors();
    // Only colours that nobody set follow the system.
    if (m_text_color == old_text)
        m_text_color = m_sys_window_text;
    if (m_fixed_text_color == old_text)
        m_fixed_text_color = m_sys_window_text;
    if (m_text_bk_color == old_window)
        m_text_bk_color = m_sys_window;
    if (m_grid_bk_color == old_shadow)
        m_grid_bk_color = m_sys_btn_shadow;
    if (m_fixed_bk_color == old_face)
        m_fixed_bk_color = m_sys_btn_face;
    viewport()->update();
}

void CGridCtrl::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        OnSetFont(font());
    else if (event->type() == QEvent::PaletteChange)
        OnSysColorChange();
}

// ---------------------------------------------------------------- cells of new rows

CGridCellEntry CGridCtrl::NewCellEntry(int row, int col)
{
    // A new cell inherits the format bits of the cell above, but not its font, colours or image.
    // Row 0 has nothing above it and starts with format 0. The row above must be stored and
    // counted in m_rows by now, or GetItemFormat answers 0.
    CGridCellEntry entry;
    if (row > 0)
        entry.format = GetItemFormat(row - 1, col);
    return entry;
}

// State 0 also takes the cell out of the selection, because SetItemState keeps the selected bit
// there. The cell's data value and format stay as they are.
void CGridCtrl::ClearCellEntry(int row, int col)
{
    SetItemState(row, col, 0);
    SetCellText(row, col, "");
}

// Turns a cell's initial values into the meta word its row stores. The format, image, colours and
// font are interned, so equal cells share one table entry; font 0 stands for the grid's font. Text
// and data are not part of the word and are written later by StoreEntry.
std::uint32_t CGridCtrl::MetaFor(const CGridCellEntry& entry)
{
    CGridFormatTable::Format f;
    f.format = entry.format;
    f.image = entry.image;
    f.bk = entry.bk;
    f.fg = entry.fg;
    f.font = entry.font ? m_formats.InternFont(*entry.font) : 0;
    // An index too large for its bits falls back to entry 0: the cell loses its own look, but its
    // state bits are not overwritten.
    std::uint32_t index = m_formats.Intern(f);
    if (index > kMaxFormatIndex)
        index = 0;
    // Selection and focus are given only through SetItemState and SetFocusCell.
    const unsigned state = entry.state & ~(GRIDSTATE_SELECTED | GRIDSTATE_FOCUSED);
    return CGridRow::MakeMeta(state, index);
}

// Runs after the row has its place in m_row_data. Empty texts and zero data are skipped, as a new
// row has these values anyway.
void CGridCtrl::StoreEntry(int row, int col, const CGridCellEntry& entry)
{
    CGridRow& r = m_row_data[row];
    if (!entry.text.empty())
        r.SetText(col, entry.text);
    if (entry.data != 0)
        r.SetData(col, entry.data);
}

void CGridCtrl::ClearCellsFrom(int row, int first_col)
{
    // From the right: emptying a text then moves none of the row's later texts.
    for (int c = m_cols - 1; c >= first_col; --c)
        ClearCellEntry(row, c);
}

// Compares the function that a virtual call reaches on this object with the grid's own; they
// differ when a subclass overrides ClearCellEntry. Other compilers take the slower answer, true,
// and then each cell is visited.
bool CGridCtrl::ClearsCellEntries()
{
#if defined(__GNUC__) && !defined(__clang__)
    // GCC gives the function a virtual call of ClearCellEntry reaches on this object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    using Hook = void (*)(CGridCtrl*, int, int);
    return (Hook)(this->*(&CGridCtrl::ClearCellEntry)) != (Hook)(&CGridCtrl::ClearCellEntry);
#pragma GCC diagnostic pop
#else
    return true;
#endif
}

// Needs m_rows and m_cols still at their old values, since the clean-up loop runs up to them. The
// caller lowers the counts afterwards.
void CGridCtrl::DropRowsFrom(int first)
{
    // The grid's own ClearCellEntry leaves nothing that outlives a row going: the
    // selection is clipped before, and texts, data and the block's count go with
    // the row. So a row in a block is let go without a look at its cells, and
    // only a subclass's clean-up makes every cell be visited.
    if (ClearsCellEntries())
        for (int r = first; r < m_rows; ++r)
            ClearCellsFrom(r, 0);
    m_row_data.resize(static_cast<size_t>(first));
}

// ---------------------------------------------------------------- counts and structure

bool CGridCtrl::SetRowCount(int n)
{
    // Growing adds rows at the end and shrinking takes them from the end. A negative count is
    // refused. The present count is accepted without doing anything, so an open edit survives it.
    if (n < 0)
        return false;
    if (n == m_rows)
        return true;
    RowsChanging();
    if (n < m_fixed_rows)
        m_fixed_rows = n;
    // Done while the row still exists, so that the cell loses its focus bit and the owner is told
    // before the row goes.
    if (m_focus_cell.row >= n)
        SetFocusCell(-1, -1);
    if (n < m_rows) {
        // Both selections must lose the dropped rows here, because DropRowsFrom may let the rows
        // go without visiting their cells.
        m_selection.ClipTo(n, m_cols);
        m_prev_selection.ClipTo(n, m_cols);
        DropRowsFrom(n);
        m_row_heights.Resize(n, m_default_row_height);
        m_rows = n;
    } else {
        m_row_data.reserve(static_cast<size_t>(n));
        std::vector<CGridCellEntry> entries(static_cast<size_t>(m_cols));
        std::vector<std::uint32_t> metas(static_cast<size_t>(m_cols));
        // Rows are made one at a time because NewCellEntry reads the row above. From 0 to 3 rows,
        // row 1 takes its formats from row 0 and row 2 from row 1, which works since each row is
        // stored and m_rows raised before the next one starts.
        for (int r = m_rows; r < n; ++r) {
            for (int c = 0; c < m_cols; ++c) {
                entries[c] = NewCellEntry(r, c);
                metas[c] = MetaFor(entries[c]);
            }
            m_row_data.emplace_back(m_cols, metas.data());
            m_row_heights.Resize(r + 1, m_default_row_height);
            m_rows = r + 1;
            for (int c = 0; c < m_cols; ++c)
                StoreEntry(r, c, entries[c]);
        }
    }
    if (m_allow_draw) {
        ResetScrollBars();
        viewport()->update();
    }
    return true;
}

// Widens or cuts the rows one by one, with the same treatment of negative and equal counts as
// SetRowCount. New columns get the default width, and their cells take the format of the cell
// above.
bool CGridCtrl::SetColumnCount(int n)
{
    if (n < 0)
        return false;
    if (n == m_cols)
        return true;
    RowsChanging();
    if (n < m_fixed_cols)
        m_fixed_cols = n;
    if (m_focus_cell.col >= n)
        SetFocusCell(-1, -1);
    if (n < m_cols) {
        m_selection.ClipTo(m_rows, n);
        m_prev_selection.ClipTo(m_rows, n);
        for (int r = 0; r < m_rows; ++r) {
            // m_cols still holds the old count here, which ClearCellsFrom needs to start at the
            // last column. Only then does Resize cut the row; it needs no meta words, since no
            // cell is added.
            ClearCellsFrom(r, n);
            m_row_data[r].Resize(n, nullptr);
        }
        m_col_widths.Resize(n, m_default_col_width);
        m_cols = n;
    } else {
        const int old = m_cols;
        m_col_widths.Resize(n, m_default_col_width);
        // Raised before the new cells are made: NewCellEntry asks for the format of the cell above
        // in the new column, and with the old count IsValid would refuse that column and every
        // format would come out as 0.
        m_cols = n;
        std::vector<CGridCellEntry> entries(static_cast<size_t>(n - old));
        std::vector<std::uint32_t> metas(static_cast<size_t>(n - old));
        // Top down, so each new cell can read the (already widened) row above.
        for (int r = 0; r < m_rows; ++r) {
            for (int c = old; c < n; ++c) {
                entries[c - old] = NewCellEntry(r, c);
                metas[c - old] = MetaFor(entries[c - old]);
            }
            m_row_data[r].Resize(n, metas.data());
            for (int c = old; c < n; ++c)
                StoreEntry(r, c, entries[c - old]);
        }
    }
    if (m_allow_draw) {
        ResetScrollBars();
        viewport()->update();
    }
    return true;
}

// Adds rows when there are fewer than n, so the fixed count does not exceed the row count. A focus
// cell that would end up inside the fixed rows is given up, since the focus belongs to the
// scrolling cells.
bool CGridCtrl::SetFixedRowCount(int n)
{
    if (n < 0)
        return false;
    if (m_rows < n)
        SetRowCount(n);
    if (m_focus_cell.row < n)
        SetFocusCell(-1, -1);
    m_fixed_rows = n;
    if (m_allow_draw)
        viewport()->update();
    return true;
}

bool CGridCtrl::SetFixedColumnCount(int n)
{
    if (n < 0)
        return false;
    if (m_cols < n)
        SetColumnCount(n);
    if (m_focus_cell.col < n)
        SetFocusCell(-1, -1);
    m_fixed_cols = n;
    if (m_allow_draw)
        viewport()->update();
    return true;
}

// A negative position appends; otherwise before must be an existing row. In a grid of 10 rows, -1
// makes row 10, 4 moves the old row 4 down to 5, and 10 is refused with -1. The heading goes into
// column 0, and the result is the new row's index.
int CGridCtrl::InsertRow(std::string_view heading, int before)
{
    if (before >= m_rows)
        return -1;
    RowsChanging();
    // Selection and focus are held by index. The rows from the new one on shift by one, so both
    // are dropped before they could point at other cells.
    ResetSelectedRange();
    if (m_cols == 0)
        SetColumnCount(1);
    const int row = before < 0 ? m_rows : before;
    std::vector<CGridCellEntry> entries(static_cast<size_t>(m_cols));
    std::vector<std::uint32_t> metas(static_cast<size_t>(m_cols));
    for (int c = 0; c < m_cols; ++c) {
        entries[c] = NewCellEntry(row, c);
        metas[c] = MetaFor(entries[c]);
    }
    // The row goes in before StoreEntry writes texts and data by index. The entries were made
    // earlier, while row - 1 was still the row above.
    m_row_data.insert(m_row_data.begin() + row, CGridRow(m_cols, metas.data()));
    m_row_heights.Insert(row, m_default_row_height);
    ++m_rows;
    for (int c = 0; c < m_cols; ++c)
        StoreEntry(row, c, entries[c]);
    SetCellText(row, 0, heading);
    // Replaces the default height by that of the heading, measured in semi-bold type.
    m_row_heights.SetSize(row, GetTextExtent(heading, true).height());
    ResetScrollBars();
    return row;
}

// Deletes one row after its cells were cleared through ClearCellEntry, so a subclass can clean up
// while the row still exists. An index outside the grid is refused before anything changes.
bool CGridCtrl::DeleteRow(int row)
{
    if (row < 0 || row >= m_rows)
        return false;
    RowsChanging();
    ResetSelectedRange();
    ClearCellsFrom(row, 0);
    m_row_data.erase(m_row_data.begin() + row);
    m_row_heights.Erase(row);
    --m_rows;
    // With two fixed rows, deleting row 0 leaves one; otherwise the first data row would slide up
    // into the fixed ones.
    if (row < m_fixed_rows)
        --m_fixed_rows;
    ResetScrollBars();
    return true;
}

// Empties the grid, columns included. The counts are set to zero after DropRowsFrom, which still
// loops over them, and the format table is cleared after the rows that refer to it are gone.
bool CGridCtrl::DeleteAllItems()
{
    RowsChanging();
    ResetSelectedRange();
    m_col_widths.Clear();
    m_row_heights.Clear();
    DropRowsFrom(0);
    std::vector<CGridRow>().swap(m_row_data);  // give the memory of a large result back
    m_formats.Clear();
    m_focus_cell = CGridCellPos();
    m_rows = m_cols = m_fixed_rows = m_fixed_cols = 0;
    ResetScrollBars();
    return true;
}

// Makes room ahead of a fill of known size, in the rows and in their heights. The grid keeps its
// rows and its counts.
void CGridCtrl::ReserveRows(int rows)
{
    if (rows <= 0)
        return;
    m_row_data.reserve(static_cast<size_t>(rows));
    m_row_heights.Reserve(rows);
}

// Shared start of the appends. RowsChanging is not called: the existing rows keep their indexes,
// and an open editor knows its cell by row and column numbers, so the edit goes on while rows
// arrive.
void CGridCtrl::BeginAppend(int row_count, std::vector<CGridCellEntry>& entries, std::vector<std::uint32_t>& metas)
{
    const int row = m_rows;
    // One set of initial values per column serves a whole batch: every new cell
    // takes the format of the cell above, which is the same down the batch.
    entries.resize(static_cast<size_t>(m_cols));
    metas.resize(static_cast<size_t>(m_cols));
    for (int c = 0; c < m_cols; ++c) {
        entries[c] = NewCellEntry(row, c);
        metas[c] = MetaFor(entries[c]);
    }
    // Reserving no more than one batch needs would move the stored rows again with each batch.
    // With 1,000 rows at capacity 1,000 and batches of 100, 2,000 places are reserved, enough for
    // ten batches.
    if (m_row_data.capacity() < m_row_data.size() + row_count)
        m_row_data.reserve(std::max(m_row_data.size() + row_count, m_row_data.capacity() * 2));
}

// Shared end of the appends. Until now m_row_data was longer than m_rows, and IsValid did not yet
// accept the new rows; the heights follow first, then the count.
void CGridCtrl::RowsAppended(int first, int row_count)
{
    m_row_heights.Resize(first + row_count, m_default_row_height);
    // The running sums follow each batch, so a fill with drawing off does not sum
    // every row when its end sets the scroll bars.
    m_row_heights.Total();
    m_rows += row_count;
    if (m_allow_draw) {
        ResetScrollBars();
        viewport()->update();
    }
}

// The texts lie row by row: with three columns, row 2 starts at texts[6]. data0, when given, holds
// one value per row for column 0. The result is the index of the first new row, the present row
// count when there is nothing to add, or -1 for a negative count or missing texts.
int CGridCtrl::AppendRows(const std::string_view* texts, int row_count, const std::intptr_t* data0)
{
    if (row_count < 0 || (row_count > 0 && m_cols > 0 && !texts))
        return -1;
    const int first = m_rows;
    if (row_count == 0)
        return first;
    std::vector<CGridCellEntry> entries;
    std::vector<std::uint32_t> metas;
    BeginAppend(row_count, entries, metas);
    for (int i = 0; i < row_count; ++i) {
        // Column 0 takes the caller's value or, without data0, the initial one. It goes through
        // the row builder, while the loop below sets the other columns just where their initial
        // data is not 0.
        const std::intptr_t first_data = data0 ? data0[i] : (m_cols > 0 ? entries[0].data : 0);
        CGridRow& r = m_row_data.emplace_back(
            m_row_builder.Build(texts + static_cast<size_t>(i) * m_cols, m_cols, first_data, metas.data()));
        for (int c = 1; c < m_cols; ++c)
            if (entries[c].data != 0)
                r.SetData(c, entries[c].data);
    }
    RowsAppended(first, row_count);
    return first;
}

// Takes over rows that are already built and leaves the vector empty. A row with another number of
// columns is brought to m_cols first, and its formats and states are replaced by those of the
// batch.
int CGridCtrl::AppendRows(std::vector<CGridRow>&& rows)
{
    const int first = m_rows;
    const int row_count = static_cast<int>(rows.size());
    if (row_count == 0)
        return first;
    std::vector<CGridCellEntry> entries;
    std::vector<std::uint32_t> metas;
    BeginAppend(row_count, entries, metas);
    CGridRowBlock* block = nullptr;
    for (CGridRow& r : rows) {
        if (r.Columns() != m_cols)
            r.Resize(m_cols, nullptr);
        // The rows of a block share the batch's meta words: one store per block.
        if (CGridRowBlock* b = r.Block()) {
            if (b != block)
                b->SetBaseMetas(metas.data());
            block = b;
        } else {
            r.SetMetas(metas.data());
        }
        for (int c = 1; c < m_cols; ++c)
            if (entries[c].data != 0)
                r.SetData(c, entries[c].data);
        m_row_data.push_back(std::move(r));
    }
    rows.clear();
    RowsAppended(first, row_count);
    return first;
}

// Fills short rows with empty texts and ignores values past the last column. With three columns, a
// row of two values gives its third cell an empty text. The views point into the caller's strings,
// which have to stay alive until the call returns.
int CGridCtrl::AppendRows(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::string_view> texts;
    texts.reserve(rows.size() * static_cast<size_t>(m_cols));
    for (const auto& row : rows)
        for (int c = 0; c < m_cols; ++c)
            texts.push_back(c < static_cast<int>(row.size()) ? std::string_view(row[c]) : std::string_view());
    return AppendRows(texts.data(), static_cast<int>(rows.size()));
}

// ---------------------------------------------------------------- cell access

bool CGridCtrl::IsValid(int row, int col) const
{
    return row >= 0 && row < m_rows && col >= 0 && col < m_cols;
}

bool CGridCtrl::IsValid(const CGridCellRange& r) const
{
    return r.min_row >= 0 && r.min_col >= 0 && r.max_row >= 0 && r.max_col >= 0 && r.max_row < m_rows &&
           r.max_col < m_cols && r.min_row <= r.max_row && r.min_col <= r.max_col;
}

std::string CGridCtrl::GetCellText(int row, int col) const
{
    return IsValid(row, col) ? std::string(m_row_data[row].Text(col)) : std::string();
}

// Stores the text and does no more: the modified flag, the repaint and the notification are left
// to the caller, as PasteString and CommitCellEdit show.
bool CGridCtrl::SetCellText(int row, int col, std::string_view text)
{
    if (!IsValid(row, col))
        return false;
    m_row_data[row].SetText(col, text);
    return true;
}

std::intptr_t CGridCtrl::GetCellData(int row, int col) const
{
    return IsValid(row, col) ? m_row_data[row].Data(col) : 0;
}

bool CGridCtrl::SetCellData(int row, int col, std::intptr_t data)
{
    if (!IsValid(row, col))
        return false;
    m_row_data[row].SetData(col, data);
    return true;
}

// Joins the row's bits with the selected bit from m_selection. A caller can therefore change one
// bit and hand the result to SetItemState without losing the selection, as SetFocusCell and
// SetModified do.
unsigned CGridCtrl::GetItemState(int row, int col) const
{
    if (!IsValid(row, col))
        return 0;
    return m_row_data[row].State(col) | (m_selection.Contains(row, col) ? GRIDSTATE_SELECTED : 0u);
}

// Replaces the whole state: a bit missing from state is cleared, the selected one included. To
// change one bit, start from GetItemState.
bool CGridCtrl::SetItemState(int row, int col, unsigned state)
{
    if (!IsValid(row, col))
        return false;
    // The selected bit lives in the selection, not in the row.
    if (state & GRIDSTATE_SELECTED)
        m_selection.Insert(row, col);
    else
        m_selection.Erase(row, col);
    m_row_data[row].SetState(col, state & ~GRIDSTATE_SELECTED);
    return true;
}

unsigned CGridCtrl::GetItemFormat(int row, int col) const
{
    return IsValid(row, col) ? m_formats.Get(m_row_data[row].FormatIndex(col)).format : 0;
}

int CGridCtrl::GetItemImage(int row, int col) const
{
    return IsValid(row, col) ? m_formats.Get(m_row_data[row].FormatIndex(col)).image : -1;
}

// Never returns null: a cell outside the grid or without its own font gets the grid's. The pointer
// refers to the grid's storage, so callers copy the font before they change its weight.
const QFont* CGridCtrl::GetItemFont(int row, int col) const
{
    if (!IsValid(row, col))
        return &m_logfont;
    const QFont* own = m_formats.FontOf(m_row_data[row].FormatIndex(col));
    return own ? own : &m_logfont;
}

// Works on a copy of the format, because other cells may share the entry; interning the changed
// copy leaves theirs alone. A font equal to the grid's is stored as 0, so the cell follows later
// changes of the grid's font. With a full format table the cell stays as it was and the result is
// false.
bool CGridCtrl::SetItemFont(int row, int col, const QFont* font)
{
    if (!IsValid(row, col) || !font)
        return false;
    CGridRow& r = m_row_data[row];
    CGridFormatTable::Format f = m_formats.Get(r.FormatIndex(col));
    f.font = (*font == m_logfont) ? 0 : m_formats.InternFont(*font);
    const std::uint32_t index = m_formats.Intern(f);
    if (index > kMaxFormatIndex)
        return false;
    r.SetFormatIndex(col, index);
    return true;
}

// Fills the fields named in info->mask and leaves the others as the caller had them. Colours may
// come back as GRID_DEFAULT_COLOR, which the caller resolves. False means a null pointer or a cell
// outside the grid, with nothing written.
bool CGridCtrl::GetCellInfo(GRIDITEMINFO* info) const
{
    if (!info || !IsValid(info->row, info->col))
        return false;
    const CGridRow& r = m_row_data[info->row];
    const CGridFormatTable::Format& f = m_formats.Get(r.FormatIndex(info->col));
    if (info->mask & GRIDMASK_TEXT)
        info->text = GetCellText(info->row, info->col);
    if (info->mask & GRIDMASK_PARAM)
        info->param = r.Data(info->col);
    if (info->mask & GRIDMASK_IMAGE)
        info->image = f.image;
    if (info->mask & GRIDMASK_STATE)
        info->state = GetItemState(info->row, info->col);
    if (info->mask & GRIDMASK_FORMAT)
        info->format = f.format;
    if (info->mask & GRIDMASK_BKCOLOR)
        info->bk = f.bk;
    if (info->mask & GRIDMASK_FGCOLOR)
        info->fg = f.fg;
    if (info->mask & GRIDMASK_FONT)
        info->font = *GetItemFont(info->row, info->col);
    return true;
}

bool CGridCtrl::IsCellEditable(int row, int col) const
{
    return IsValid(row, col) && m_editable && !(GetItemState(row, col) & GRIDSTATE_READONLY);
}

bool CGridCtrl::IsCellSelected(int row, int col) const
{
    return IsValid(row, col) && m_selection.Contains(row, col);
}

// With a cell, sets or clears that cell's bit; setting it also marks the grid. With row and column
// both negative, the grid's own flag is set. Clearing one cell leaves the grid marked, as other
// cells may still be changed.
void CGridCtrl::SetModified(bool modified, int row, int col)
{
    if (row >= 0 || col >= 0) {
        if (!IsValid(row, col))
            return;
        const unsigned state = GetItemState(row, col);
        if (modified) {
            SetItemState(row, col, state | GRIDSTATE_MODIFIED);
            m_modified = true;
        } else {
            SetItemState(row, col, state & ~GRIDSTATE_MODIFIED);
        }
    } else {
        m_modified = modified;
    }
    // An unmarked grid must hold no marked cell, so the bits are swept from the rows. This looks
    // at each cell of the grid.
    if (!m_modified) {
        // Only the modified bit goes: the selection is not touched.
        for (CGridRow& r : m_row_data)
            for (int c = 0; c < r.Columns(); ++c)
                if (r.State(c) & GRIDSTATE_MODIFIED)
                    r.SetState(c, r.State(c) & ~GRIDSTATE_MODIFIED);
    }
}

void CGridCtrl::ClearSelectedState()
{
    m_selection.KeepFirstRowAndColumn();
}

// Switches drawing off for a fill and on again afterwards. Switching it on asks for a full
// repaint, since the repaints requested through RedrawCell in between were refused.
void CGridCtrl::SetRedraw(bool allow, bool reset_scroll_bars)
{
    if (allow && !m_allow_draw)
        viewport()->update();
    // Set before ResetScrollBars, which returns at once while drawing is off.
    m_allow_draw = allow;
    if (reset_scroll_bars)
        ResetScrollBars();
}

// Calls the owner directly, within the operation that sends it. Without an owner the result is 0.
std::intptr_t CGridCtrl::SendNotify(int row, int col, int code)
{
    if (!m_notify)
        return 0;
    GRIDNOTIFY notify;
    notify.hdr.hwndFrom = this;
    notify.hdr.idFrom = m_id;
    notify.hdr.code = code;
    notify.row = row;
    notify.col = col;
    return m_notify(notify);
}

// ---------------------------------------------------------------- focus and selection

CGridCellPos CGridCtrl::SetFocusCell(int row, int col)
{
    // Moves the focus and returns the previous cell. m_focus_cell already holds the new position
    // when LVN_ITEMCHANGING goes out for the old one, and the answer to that notification is not
    // used, so an owner cannot hold the move back. (-1,-1) removes the focus, and LVN_ITEMCHANGED
    // is then not sent.
    const CGridCellPos cell(row, col);
    if (cell == m_focus_cell)
        return m_focus_cell;
    const CGridCellPos prev = m_focus_cell;
    m_focus_cell = cell;
    if (IsValid(prev.row, prev.col)) {
        SendNotify(prev.row, prev.col, LVN_ITEMCHANGING);
        SetItemState(prev.row, prev.col, GetItemState(prev.row, prev.col) & ~GRIDSTATE_FOCUSED);
        RedrawCell(prev.row, prev.col);
    }
    if (IsValid(row, col)) {
        SetItemState(row, col, GetItemState(row, col) | GRIDSTATE_FOCUSED);
        RedrawCell(row, col);
        SendNotify(row, col, LVN_ITEMCHANGED);
    }
    return prev;
}

void CGridCtrl::SetSelectedRange(const CGridCellRange& range, bool redraw_now)
{
    SetSelectedRange(range.min_row, range.min_col, range.max_row, range.max_col, redraw_now);
}

// The new selection is m_prev_selection plus the range, not the old selection plus the range, so a
// shrinking drag releases the cells it leaves. After a Ctrl press on top of cells A, dragging over
// B and then over the smaller C gives A plus C. An invalid range such as four times -1 leaves
// m_prev_selection alone.
void CGridCtrl::SetSelectedRange(int min_row, int min_col, int max_row, int max_col, bool redraw_now)
{
    if (!m_enable_selection)
        return;
    const CGridCellRange range(min_row, min_col, max_row, max_col);
    CGridSelection before = std::move(m_selection);
    m_selection = m_prev_selection;
    if (IsValid(range))
        m_selection.AddRange(range);
    RepaintSelectionChange(before, redraw_now);
}

// Compares the old and new selection for cells on screen and repaints those that differ. The cost
// follows the size of the window, not that of the selection, which may span millions of cells.
void CGridCtrl::RepaintSelectionChange(const CGridSelection& before, bool redraw_now)
{
    if (!m_allow_draw)
        return;
    // Only the cells on screen: the fixed ones and the visible range.
    const CGridCellRange vis = GetVisibleNonFixedCellRange();
    auto each_shown = [](int fixed, int first, int last, auto&& f) {
        for (int i = 0; i < fixed; ++i)
            f(i);
        for (int i = std::max(first, fixed); i <= last; ++i)
            f(i);
    };
    // Visits the fixed rows, then the scrolling ones on screen, and the columns likewise. With one
    // fixed row and rows 40 to 60 in view, the order is 0, 40 to 60; max(first, fixed) keeps a row
    // from being visited twice.
    each_shown(std::min(m_fixed_rows, m_rows), vis.min_row, std::min(vis.max_row, m_rows - 1), [&](int r) {
        each_shown(std::min(m_fixed_cols, m_cols), vis.min_col, std::min(vis.max_col, m_cols - 1), [&](int c) {
            if (before.Contains(r, c) == m_selection.Contains(r, c) || !IsCellVisible(r, c))
                return;
            if (redraw_now)
                RedrawCell(r, c);
            else
                InvalidateCellRect(CGridCellPos(r, c));
        });
    });
}

void CGridCtrl::ResetSelectedRange()
{
    // Cells kept by an earlier Ctrl+press would otherwise come back selected.
    m_prev_selection.Clear();
    SetSelectedRange(-1, -1, -1, -1);
    SetFocusCell(-1, -1);
}

// An empty selection gives minima at the counts and maxima of -1: (10, 5, -1, -1) in a grid of 10
// by 5. IsValid refuses such a range, which is how CanCopy and GetSelectionText find that nothing
// is selected.
CGridCellRange CGridCtrl::GetSelectedCellRange() const
{
    if (m_selection.Empty())
        return CGridCellRange(m_rows, m_cols, -1, -1);
    return m_selection.Bounds();
}

// Leaves the fixed cells out. In a grid with nothing but fixed rows the maximum falls below the
// minimum, the range is invalid, and no range is added.
void CGridCtrl::SelectAllCells()
{
    if (!m_enable_selection)
        return;
    SetSelectedRange(m_fixed_rows, m_fixed_cols, m_rows - 1, m_cols - 1);
}

// ---------------------------------------------------------------- sizes

int CGridCtrl::GetRowHeight(int row) const
{
    return (row >= 0 && row < m_rows) ? m_row_heights.Size(row) : -1;
}

int CGridCtrl::GetColumnWidth(int col) const
{
    return (col >= 0 && col < m_cols) ? m_col_widths.Size(col) : -1;
}

// Changes the axis alone. The scroll ranges and the picture stay old until the caller resets and
// repaints them, as OnLButtonUp does after a drag, so several sizes can be set for one repaint.
bool CGridCtrl::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= m_rows || height < 0)
        return false;
    m_row_heights.SetSize(row, height);
    return true;
}

bool CGridCtrl::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= m_cols || width < 0)
        return false;
    m_col_widths.SetSize(col, width);
    return true;
}

// The start of the first scrolling row equals the summed height of the fixed rows before it.
int CGridCtrl::GetFixedRowHeight() const
{
    return ClampInt(m_row_heights.Start(m_fixed_rows));
}

int CGridCtrl::GetFixedColumnWidth() const
{
    return ClampInt(m_col_widths.Start(m_fixed_cols));
}

int CGridCtrl::GetVirtualHeight() const
{
    return ClampInt(m_row_heights.Total());
}

int CGridCtrl::GetVirtualWidth() const
{
    return ClampInt(m_col_widths.Total());
}

// Continues from the width found so far, so a column can be measured in slices. A text of 100
// pixels with a margin of 4 asks for 116. The result may exceed the cap by the last text measured,
// and callers cut it back.
int CGridCtrl::MeasureColumn(int col, const QFont& font, int first_row, int end_row, int width) const
{
    // Past the cap no further text can change the result.
    for (int r = first_row; r < end_row && width < m_auto_size_max_width; ++r)
        width = std::max(width, m_measurer->TextExtent(font, m_row_data[r].Text(col)).width() + 4 * m_margin);
    return width;
}

// Measures the whole column with the font of its cell in row 0, whatever fonts the cells below
// have. A grid without rows gives the column width 0.
bool CGridCtrl::AutoSizeColumn(int col)
{
    if (col < 0 || col >= m_cols)
        return false;
    const int width = MeasureColumn(col, *GetItemFont(0, col), 0, m_rows, 0);
    m_col_widths.SetSize(col, std::min(width, m_auto_size_max_width));
    ResetScrollBars();
    return true;
}

void CGridCtrl::MeasureRows(int first_row, int end_row, MeasuredWidths& measured) const
{
    if (first_row == 0) {
        measured.rows = 0;
        measured.cap = m_auto_size_max_width;
        measured.widths.assign(static_cast<size_t>(m_cols), 0);
        measured.fonts.clear();
        for (int c = 0; c < m_cols; ++c)
            measured.fonts.push_back(*GetItemFont(0, c));
    }
    end_row = std::min(end_row, m_rows);
    if (measured.rows != first_row || measured.cap != m_auto_size_max_width ||
        measured.widths.size() != static_cast<size_t>(m_cols)) {
        measured.rows = -1;
        return;
    }
    for (int c = 0; c < m_cols; ++c)
        measured.widths[c] = MeasureColumn(c, measured.fonts[c], first_row, end_row, measured.widths[c]);
    measured.rows = std::max(first_row, end_row);
}

// Uses the measured widths if they cover exactly the present rows, under the same cap, column
// count and font. Otherwise it measures the column itself, so stale widths cost time but do not
// give a wrong size.
bool CGridCtrl::AutoSizeColumn(int col, const MeasuredWidths& measured)
{
    if (col < 0 || col >= m_cols)
        return false;
    if (measured.rows != m_rows || measured.cap != m_auto_size_max_width ||
        measured.widths.size() != static_cast<size_t>(m_cols) || measured.fonts[col] != *GetItemFont(0, col))
        return AutoSizeColumn(col);
    m_col_widths.SetSize(col, std::min(measured.widths[col], m_auto_size_max_width));
    ResetScrollBars();
    return true;
}

void CGridCtrl::AutoSizeColumns()
{
    for (int c = 0; c < m_cols; ++c)
        AutoSizeColumn(c);
}

// Takes the highest cell, with each cell measured in its own font. In a grid without columns the
// height becomes 0.
bool CGridCtrl::AutoSizeRow(int row)
{
    if (row < 0 || row >= m_rows)
        return false;
    int height = 0;
    for (int c = 0; c < m_cols; ++c)
        height = std::max(height, MeasureCell(row, c).height());
    m_row_heights.SetSize(row, height);
    ResetScrollBars();
    return true;
}

// Adds twice the margin across that GetTextExtent adds: a text of 100 by 15 with a margin of 4
// gives 116 by 23 here and 108 by 23 there. Fixed cells are measured in semi-bold type.
QSize CGridCtrl::MeasureCell(int row, int col) const
{
    QFont font = *GetItemFont(row, col);
    if (row < m_fixed_rows || col < m_fixed_cols)
        font.setWeight(QFont::DemiBold);
    const QSize size = m_measurer->TextExtent(font, GetCellText(row, col));
    return QSize(size.width() + 4 * m_margin, size.height() + 2 * m_margin);
}

QSize CGridCtrl::GetTextExtent(std::string_view text, bool bold) const
{
    QFont font = m_font;
    if (bold)
        font.setWeight(QFont::DemiBold);
    const QSize size = m_measurer->TextExtent(font, text);
    return QSize(size.width() + 2 * m_margin, size.height() + 2 * m_margin);
}

// ---------------------------------------------------------------- geometry

int CGridCtrl::ClientWidth() const
{
    return viewport()->width();
}

int CGridCtrl::ClientHeight() const
{
    return viewport()->height();
}

CGridCellPos CGridCtrl::GetTopLeftNonFixedCell() const
{
    const int v = verticalScrollBar()->value();
    const int h = horizontalScrollBar()->value();
    // The first row (column) whose start lies at or below the scroll position,
    // never past the last one.
    auto first = [](const CGridAxis& axis, int fixed, int count, int pos) {
        // With at most one scrolling row there is nothing to search. When every row is fixed the
        // result equals the row count and is no row; Walk and IsValid deal with that.
        if (fixed >= count - 1)
            return fixed;
        // Rows of 20 pixels, one of them fixed, with the bar at 25: the position sought is 20 + 25
        // = 45, the starts are 0, 20, 40 and 60, so row 3 comes first. The view therefore begins
        // at a row's edge even when the bar stands between two.
        const int i = axis.FirstStartingAtOrAfter(axis.Start(fixed) + pos, fixed);
        return std::clamp(i, fixed, count - 1);
    };
    return CGridCellPos(first(m_row_heights, m_fixed_rows, m_rows, v), first(m_col_widths, m_fixed_cols, m_cols, h));
}

namespace {

// The last index reached from first when filling client pixels after fixed
// pixels, and the edge reached; clamped to the client when it was reached.
struct Reach {
    int last;
    std::int64_t edge;
    bool overflow;  // the last one sticks out of the client
};

Reach Walk(const CGridAxis& axis, int first, int count, int fixed, int client, bool clamp)
{
    if (first >= count)
        return {first, fixed, false};
    // Rows of 20 pixels, one fixed, first row 1 and a client of 110: the target is 110 - 20 + 20 =
    // 110, and the first start at or after it is row 6 at 120. So row 5 is the last one, its edge
    // lies at 120, and it sticks out of the client by 10 pixels.
    const std::int64_t target = std::int64_t(client) - fixed + axis.Start(first);
    const int j = axis.FirstStartingAtOrAfter(target, first + 1);
    // The items end before the client's far edge. last is then the count itself, one too many, and
    // the callers cut it back to the last index.
    if (j > count)
        return {count, fixed + axis.Sum(first, count), false};
    const std::int64_t edge = fixed + axis.Sum(first, j);
    return {j - 1, clamp ? std::int64_t(client) : edge, edge > client};
}

} // namespace

// A last row or column that is cut off by the client's edge counts as visible here. rect starts at
// (0, 0), so its width and height are the exclusive right and bottom edges of the area the cells
// cover.
CGridCellRange CGridCtrl::GetVisibleNonFixedCellRange(QRect* rect) const
{
    const CGridCellPos tl = GetTopLeftNonFixedCell();
    const Reach rows = Walk(m_row_heights, tl.row, m_rows, GetFixedRowHeight(), ClientHeight(), true);
    const Reach cols = Walk(m_col_widths, tl.col, m_cols, GetFixedColumnWidth(), ClientWidth(), true);
    if (rect)
        *rect = QRect(0, 0, ClampInt(cols.edge), ClampInt(rows.edge));
    return CGridCellRange(tl.row, tl.col, std::min(rows.last, m_rows - 1), std::min(cols.last, m_cols - 1));
}

CGridCellRange CGridCtrl::GetUnobstructedNonFixedCellRange() const
{
    const CGridCellPos tl = GetTopLeftNonFixedCell();
    const Reach rows = Walk(m_row_heights, tl.row, m_rows, GetFixedRowHeight(), ClientHeight(), false);
    const Reach cols = Walk(m_col_widths, tl.col, m_cols, GetFixedColumnWidth(), ClientWidth(), false);
    int max_row = std::min(rows.last, m_rows - 1);
    int max_col = std::min(cols.last, m_cols - 1);
    // The last row is partly hidden, so the range ends one row earlier. Index 0 is kept, so this
    // step does not bring the end below 0.
    if (max_row > 0 && rows.overflow)
        --max_row;
    if (max_col > 0 && cols.overflow)
        --max_col;
    return CGridCellRange(tl.row, tl.col, max_row, max_col);
}

// Gives a cell's corner in client pixels. It fails for cells outside the grid and for those
// scrolled off at the top or left; a cell past the right or bottom edge still gets a position,
// which IsCellVisible then tests against the client.
bool CGridCtrl::GetCellOrigin(int row, int col, QPoint* origin) const
{
    if (!IsValid(row, col))
        return false;
    CGridCellPos tl;
    if (row >= m_fixed_rows || col >= m_fixed_cols) {
        tl = GetTopLeftNonFixedCell();
        if ((col >= m_fixed_cols && col < tl.col) || (row >= m_fixed_rows && row < tl.row))
            return false;
    }
    // A scrolling column stands after the fixed ones, at the distance from the first scrolled
    // column. With one fixed column, all 50 wide and column 4 first, column 6 lies at 50 + 100 =
    // 150.
    const std::int64_t x = col < m_fixed_cols ? m_col_widths.Start(col)
                                              : m_col_widths.Start(m_fixed_cols) + m_col_widths.Sum(tl.col, col);
    const std::int64_t y = row < m_fixed_rows ? m_row_heights.Start(row)
                                              : m_row_heights.Start(m_fixed_rows) + m_row_heights.Sum(tl.row, row);
    if (origin)
        *origin = QPoint(ClampInt(x), ClampInt(y));
    return true;
}

bool CGridCtrl::GetCellRect(int row, int col, QRect* rect) const
{
    QPoint origin;
    if (!GetCellOrigin(row, col, &origin))
        return false;
    if (rect)
        *rect = QRect(origin, QSize(m_col_widths.Size(col), m_row_heights.Size(row)));
    return true;
}

bool CGridCtrl::GetTextRect(int row, int col, QRect* rect) const
{
    // No cell carries an image, so the text has the whole cell.
    return GetCellRect(row, col, rect);
}

CGridCellPos CGridCtrl::GetCellFromPt(QPoint point, bool allow_fixed) const
{
    const CGridCellPos tl = GetTopLeftNonFixedCell();
    auto find = [allow_fixed](const CGridAxis& axis, int fixed, int count, int first, int p) {
        const int fixed_size = ClampInt(axis.Start(fixed));
        if (p < 0 || (!allow_fixed && p < fixed_size))
            return -1;
        if (p < fixed_size)
            return axis.FirstEndingAfter(p, 0);
        // Turns a client pixel into a position along the axis. With 20 pixels fixed and row 3
        // first, starting at 60, pixel 45 becomes 45 - 20 + 60 = 85, which lies in row 4 from 80
        // to 99. An index at or past the count means empty space behind the last row and gives -1.
        const int i = axis.FirstEndingAfter(std::int64_t(p) - fixed_size + axis.Start(first), first);
        return i >= count ? -1 : i;
    };
    return CGridCellPos(find(m_row_heights, m_fixed_rows, m_rows, tl.row, point.y()),
                        find(m_col_widths, m_fixed_cols, m_cols, tl.col, point.x()));
}

// Looks at the corner alone: a cell with its first pixel inside the client counts as visible, even
// when the rest is cut off.
bool CGridCtrl::IsCellVisible(int row, int col) const
{
    QPoint origin;
    if (!GetCellOrigin(row, col, &origin))
        return false;
    return origin.x() < ClientWidth() && origin.y() < ClientHeight();
}

// The distances come from one reading of the visible range, and each step scrolls one line. With
// columns up to 5 in view, column 8 takes three steps to the right.
void CGridCtrl::EnsureVisible(int row, int col)
{
    const CGridCellRange vis = GetVisibleNonFixedCellRange();
    for (int n = col - vis.max_col; n > 0; --n)
        OnHScroll(SB_LINERIGHT);
    for (int n = vis.min_col - col; n > 0; --n)
        OnHScroll(SB_LINELEFT);
    for (int n = row - vis.max_row; n > 0; --n)
        OnVScroll(SB_LINEDOWN);
    for (int n = vis.min_row - row; n > 0; --n)
        OnVScroll(SB_LINEUP);
    QRect rect;
    if (GetCellRect(row, col, &rect)) {
        // The cell may now be the last one and cut off. One more line is scrolled for it; QRect's
        // right edge is inclusive, hence the test with >=.
        if (rect.right() >= ClientWidth())
            OnHScroll(SB_LINERIGHT);
        if (rect.bottom() >= ClientHeight())
            OnVScroll(SB_LINEDOWN);
    }
}

// ---------------------------------------------------------------- scrolling

void CGridCtrl::ResetScrollBars()
{
    if (!m_allow_draw)
        return;
    // Showing or hiding a bar can resize the client area meanwhile: then once more.
    for (int pass = 0; pass < 3; ++pass) {
        const QSize before = viewport()->size();
        SetScrollRanges();
        if (viewport()->size() == before)
            break;
    }
}

void CGridCtrl::SetScrollRanges()
{
    // What is left for the scrolling cells. When the fixed cells fill the client there is no page
    // to scroll by, and the bars keep their values.
    const int page_w = ClientWidth() - GetFixedColumnWidth();
    const int page_h = ClientHeight() - GetFixedRowHeight();
    if (page_w <= 0 || page_h <= 0)
        return;
    // A grid without scrolling rows or columns gets empty ranges here too, so a
    // refilled grid never keeps the range of its previous contents.
    const std::int64_t scroll_h = m_row_heights.Total() - GetFixedRowHeight();
    const std::int64_t scroll_w = m_col_widths.Total() - GetFixedColumnWidth();
    // With 1,000 pixels to scroll and a page of 300, m_vscroll_max is 999 and Qt's maximum 999 -
    // 300 + 1 = 700; position 700 then shows pixels 700 to 999. Content that fits the page gives
    // 0.
    m_vscroll_max = scroll_h > page_h ? ClampInt(scroll_h - 1) : 0;
    m_hscroll_max = scroll_w > page_w ? ClampInt(scroll_w - 1) : 0;
    // Qt's maximum is the last position; the range above ends a page later.
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    v->setPageStep(page_h);
    v->setSingleStep(std::max(1, m_default_row_height));
    v->setRange(0, m_vscroll_max > 0 ? m_vscroll_max - page_h + 1 : 0);
    h->setPageStep(page_w);
    h->setSingleStep(std::max(1, m_default_col_width));
    h->setRange(0, m_hscroll_max > 0 ? m_hscroll_max - page_w + 1 : 0);
}

int CGridCtrl::GetScrollPos32(int bar, bool track) const
{
    const QScrollBar* sb = bar == SB_VERT ? verticalScrollBar() : horizontalScrollBar();
    return track ? sb->sliderPosition() : sb->value();
}

// Qt cuts pos to the bar's range, so a caller may pass m_hscroll_max, which lies a page beyond the
// last position, to reach the end.
bool CGridCtrl::SetScrollPos32(int bar, int pos, bool redraw)
{
    QScrollBar* sb = bar == SB_VERT ? verticalScrollBar() : horizontalScrollBar();
    sb->setValue(pos);
    if (redraw)
        viewport()->update();
    return true;
}

void CGridCtrl::OnVScroll(int code, int pos)
{
    ScrollLines(SB_VERT, code, pos);
}

void CGridCtrl::OnHScroll(int code, int pos)
{
    ScrollLines(SB_HORZ, code, pos);
}

// Turns one scroll code into a new bar position for either direction; the picture follows through
// scrollContentsBy. Horizontal codes use the same cases, because SB_LINELEFT and SB_LINERIGHT have
// the values of SB_LINEUP and SB_LINEDOWN in Win32. max is the end of the content, not Qt's last
// position, and setValue cuts what lies beyond.
void CGridCtrl::ScrollLines(int bar, int code, int pos)
{
    // Scrolling by key or wheel belongs to the grid: it takes the keyboard
    // (which ends an in-place edit).
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    const bool vert = bar == SB_VERT;
    QScrollBar* sb = vert ? verticalScrollBar() : horizontalScrollBar();
    const CGridAxis& axis = vert ? m_row_heights : m_col_widths;
    const int fixed = vert ? m_fixed_rows : m_fixed_cols;
    const int max = vert ? m_vscroll_max : m_hscroll_max;
    const int page = (vert ? ClientHeight() - GetFixedRowHeight() : ClientWidth() - GetFixedColumnWidth());
    const CGridCellPos tl = GetTopLeftNonFixedCell();
    const int first = vert ? tl.row : tl.col;
    const int count = vert ? m_rows : m_cols;
    const int current = sb->value();
    switch (code) {
    case SB_LINEDOWN:
        // A line is the size of the first scrolled row, not a fixed step. With rows of 20 pixels,
        // one fixed, and the bar at 20, row 2 is first; the bar goes to 40 and row 3 takes its
        // place.
        if (current < max && first < count)
            sb->setValue(current + axis.Size(first));
        break;
    case SB_LINEUP:
        if (current >= 1 && first > fixed)
            sb->setValue(std::max(current - axis.Size(first - 1), 0));
        break;
    case SB_PAGEDOWN:
        if (current < max)
            sb->setValue(std::min(current + page, max));
        break;
    case SB_PAGEUP:
        if (current >= 1)
            sb->setValue(std::max(current - page, 0));
        break;
    case SB_TOP:
        if (current > 0)
            sb->setValue(0);
        break;
    case SB_BOTTOM:
        if (current < max)
            sb->setValue(max);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        sb->setValue(pos);
        break;
    default:
        break;
    }
}

// Called by Qt whenever a bar's value changes. The pixels are not shifted as the base class does
// by default: the fixed rows and columns have to stay where they are, so the whole viewport is
// painted again.
void CGridCtrl::scrollContentsBy(int, int)
{
    if (m_title_tip)
        m_title_tip->Hide();
    viewport()->update();
}

void CGridCtrl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The editor's cell moves: the grid takes the keyboard, which ends the edit.
    if (IsEditing())
        setFocus(Qt::OtherFocusReason);
    // Showing or hiding a scroll bar resizes the viewport again: no re-entry.
    static bool busy = false;
    if (busy)
        return;
    // Guards against the nested resize that ResetScrollBars can cause; its own passes already look
    // at the changed size.
    busy = true;
    ResetScrollBars();
    busy = false;
}

// ---------------------------------------------------------------- drawing

bool CGridCtrl::IsPrinting(QPainter* dc) const
{
    return dc->device() && dc->device()->devType() == QInternal::Printer;
}

void CGridCtrl::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect clip = event->rect();
    if (m_double_buffer) {
        // Lives until the end of this block. Its destructor copies the image to painter, so the
        // cells are on the widget before the sizing band below inverts them.
        CGridBufferDC buffer(&painter, clip);
        QPainter* dc = buffer.Painter();
        if (!buffer.IsOffscreen())
            dc->setClipRect(clip);
        DrawGrid(dc);
    } else {
        painter.setClipRect(clip);
        DrawGrid(&painter);
    }
    if (m_mouse_mode == GRIDMOUSE_SIZING_COL || m_mouse_mode == GRIDMOUSE_SIZING_ROW) {
        // The divider being dragged: an inverted band at the pointer.
        painter.setClipRect(clip);
        // White in difference mode inverts what lies below, so the band stays visible on light and
        // dark cells alike. It is drawn at m_last_mouse_point, which OnMouseMove brings up to date
        // before the paint event comes.
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.fillRect(SizingBand(m_last_mouse_point), Qt::white);
    }
}

// Paints the areas first, then the fixed cells, the scrolling cells and the grid lines last. The
// viewport is not erased beforehand, so the areas together have to cover the clip, the space
// behind the last row and column included.
void CGridCtrl::DrawGrid(QPainter* dc)
{
    const QRect clip = dc->hasClipping() ? dc->clipBoundingRect().toAlignedRect() : viewport()->rect();
    if (clip.isEmpty())
        return;
    const int fixed_w = GetFixedColumnWidth();
    const int fixed_h = GetFixedRowHeight();
    QRect vis_rect;
    const CGridCellRange vis = GetVisibleNonFixedCellRange(&vis_rect);
    // vis_rect starts at 0, so its width is the exclusive right edge of the columns. It is cut to
    // the client, as a last column may reach beyond.
    const int vis_right = std::min(vis_rect.width(), ClientWidth());
    const int vis_bottom = std::min(vis_rect.height(), ClientHeight());
    const QColor fixed_bk = ToQColor(m_fixed_bk_color);
    const QColor grid_bk = ToQColor(m_grid_bk_color);

    FillArea(dc, 0, clip.top(), fixed_w, vis_bottom, fixed_bk);
    FillArea(dc, fixed_w - 1, 0, vis_right, fixed_h, fixed_bk);
    FillArea(dc, fixed_w, fixed_h, vis_right, vis_bottom, ToQColor(m_text_bk_color));
    FillArea(dc, vis_right, clip.top(), clip.right() + 1, clip.bottom() + 1, grid_bk);
    FillArea(dc, clip.left(), vis_bottom, vis_right, clip.bottom() + 1, grid_bk);

    // The visible scrolling rows and columns with their positions.
    struct Line {
        int index, pos, size;
    };
    std::vector<Line> rows, cols;
    // Positions are added up from the first visible row, so the sizes are summed once per paint
    // and not once per cell. In an empty grid max_row is -1 and the loop does not run.
    for (int r = vis.min_row, y = fixed_h; r <= vis.max_row && r >= 0; ++r) {
        const int h = m_row_heights.Size(r);
        rows.push_back({r, y, h});
        y += h;
    }
    for (int c = vis.min_col, x = fixed_w; c <= vis.max_col && c >= 0; ++c) {
        const int w = m_col_widths.Size(c);
        cols.push_back({c, x, w});
        x += w;
    }
    // A row at 40 with a size of 20 covers pixels 40 to 59: it is skipped when the clip starts at
    // 60 and drawn when it starts at 59.
    auto rows_in_clip = [&](const Line& l) { return l.pos + l.size - 1 >= clip.top() && l.pos <= clip.bottom(); };
    auto cols_in_clip = [&](const Line& l) { return l.pos + l.size - 1 >= clip.left() && l.pos <= clip.right(); };

    for (int r = 0; r < m_fixed_rows; ++r)
        for (int c = 0; c < m_fixed_cols; ++c)
            DrawFixedCell(dc, r, c, QRect(ClampInt(m_col_widths.Start(c)), ClampInt(m_row_heights.Start(r)),
                                          m_col_widths.Size(c), m_row_heights.Size(r)));
    for (const Line& row : rows) {
        if (!rows_in_clip(row))
            continue;
        for (int c = 0; c < m_fixed_cols; ++c)
            DrawFixedCell(dc, row.index, c,
                          QRect(ClampInt(m_col_widths.Start(c)), row.pos, m_col_widths.Size(c), row.size));
    }
    for (int r = 0; r < m_fixed_rows; ++r) {
        for (const Line& col : cols) {
            if (cols_in_clip(col))
                DrawFixedCell(dc, r, col.index,
                              QRect(col.pos, ClampInt(m_row_heights.Start(r)), col.size, m_row_heights.Size(r)));
        }
    }
    for (const Line& row : rows) {
        if (!rows_in_clip(row))
            continue;
        for (const Line& col : cols)
            if (cols_in_clip(col))
                DrawCell(dc, row.index, col.index, QRect(col.pos, row.pos, col.size, row.size));
    }

    // Lines come after the cells, whose backgrounds fill their whole rectangles and would cover
    // them. Each line takes the last pixel of its row or column, and width 0 keeps it one pixel
    // thin at any scale.
    dc->setPen(QPen(ToQColor(m_grid_line_color), 0));
    if (m_grid_lines == GRIDLINES_BOTH || m_grid_lines == GRIDLINES_VERT) {
        for (const Line& col : cols) {
            const int x = col.pos + col.size - 1;
            dc->drawLine(x, fixed_h, x, vis_bottom - 1);
        }
    }
    if (m_grid_lines == GRIDLINES_BOTH || m_grid_lines == GRIDLINES_HORZ) {
        for (const Line& row : rows) {
            const int y = row.pos + row.size - 1;
            dc->drawLine(fixed_w, y, vis_right - 1, y);
        }
    }
    dc->setPen(Qt::NoPen);
}

bool CGridCtrl::DrawFixedCell(QPainter* dc, int row, int col, QRect rect, bool)
{
    if (!m_allow_draw)
        return false;
    GRIDITEMINFO info;
    info.row = row;
    info.col = col;
    info.mask = GRIDMASK_TEXT | GRIDMASK_IMAGE | GRIDMASK_BKCOLOR | GRIDMASK_FGCOLOR | GRIDMASK_FORMAT;
    if (!GetCellInfo(&info))
        return false;
    // On a printer the paper stays as the background. GRID_DEFAULT_COLOR is resolved here, at
    // painting time, so a changed grid colour shows without a visit to the cells.
    if (!IsPrinting(dc))
        dc->fillRect(rect, ToQColor(info.bk == GRID_DEFAULT_COLOR ? m_fixed_bk_color : info.bk));
    const QColor text = ToQColor(info.fg == GRID_DEFAULT_COLOR ? m_fixed_text_color : info.fg);
    dc->save();
    dc->setFont(*GetItemFont(row, col));
    // A raised edge.
    const QPoint tl = rect.topLeft(), tr = rect.topRight(), bl = rect.bottomLeft(), br = rect.bottomRight();
    // Light along the top and left, dark along the bottom and right makes the cell look raised.
    // The rectangle then shrinks by this one pixel, and by the margin at both sides, before the
    // text is drawn.
    dc->setPen(QPen(SysColor(QPalette::Light), 0));
    dc->drawLine(tr, tl);
    dc->drawLine(tl, bl);
    dc->setPen(QPen(SysColor(QPalette::Shadow), 0));
    dc->drawLine(tr, br);
    dc->drawLine(br, bl);
    rect.adjust(1, 1, -1, -1);
    rect.adjust(m_margin, 0, -m_margin, 0);
    dc->setPen(text);
    dc->drawText(rect, TextFlags(info.format), PaintText(info.text));
    dc->restore();
    return true;
}

bool CGridCtrl::DrawCell(QPainter* dc, int row, int col, QRect rect, bool)
{
    if (!m_allow_draw)
        return false;
    GRIDITEMINFO info;
    info.row = row;
    info.col = col;
    info.mask = GRIDMASK_TEXT | GRIDMASK_IMAGE | GRIDMASK_STATE | GRIDMASK_BKCOLOR | GRIDMASK_FGCOLOR | GRIDMASK_FORMAT;
    if (!GetCellInfo(&info))
        return false;
    const QColor bk = ToQColor(info.bk == GRID_DEFAULT_COLOR ? m_text_bk_color : info.bk);
    QColor text = ToQColor(info.fg == GRID_DEFAULT_COLOR ? m_text_color : info.fg);
    dc->save();
    if (!IsPrinting(dc)) {
        // Focus is tested before selection, so a cell with both states shows its normal background
        // with a dotted frame. Printing skips these backgrounds and state colours.
        if (info.state & GRIDSTATE_FOCUSED) {
            // The focus cell keeps its background even when selected.
            dc->fillRect(rect, bk);
            dc->setPen(QPen(Qt::black, 0, Qt::DotLine));
            dc->setBrush(Qt::NoBrush);
            // A thin pen draws one pixel beyond a rectangle's width. Two pixels less therefore end
            // the frame one pixel before the cell's edge, where the grid line runs.
            dc->drawRect(rect.adjusted(0, 0, -2, -2));
        } else if (info.state & GRIDSTATE_SELECTED) {
            dc->fillRect(rect, SysColor(QPalette::Highlight));
            text = SysColor(QPalette::HighlightedText);
        } else {
            dc->fillRect(rect, bk);
        }
    }
    dc->setFont(*GetItemFont(row, col));
    rect.adjust(m_margin, 0, -m_margin, 0);
    rect.setTop(rect.top() + 2);
    rect.setLeft(rect.left() - 1);
    dc->setPen(text);
    dc->drawText(rect, TextFlags(info.format), PaintText(info.text));
    dc->restore();
    return true;
}

// Does for one cell what the end of DrawGrid does for the visible ones; RedrawCell needs it
// because the cell's background covers its lines.
void CGridCtrl::DrawGridLinesOfCell(QPainter* dc, const QRect& rect)
{
    dc->save();
    dc->setPen(QPen(ToQColor(m_grid_line_color), 0));
    if (m_grid_lines == GRIDLINES_BOTH || m_grid_lines == GRIDLINES_HORZ)
        dc->drawLine(rect.left(), rect.bottom(), rect.right() + 1, rect.bottom());
    if (m_grid_lines == GRIDLINES_BOTH || m_grid_lines == GRIDLINES_VERT)
        dc->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom() + 1);
    dc->restore();
}

// Without a painter, asks for a repaint of the cell's box and returns true although nothing is
// drawn yet. With one, it draws at once, lines included. False means that drawing is off or the
// cell is not on screen.
bool CGridCtrl::RedrawCell(int row, int col, QPainter* dc)
{
    if (!m_allow_draw || !IsCellVisible(row, col))
        return false;
    QRect rect;
    if (!GetCellRect(row, col, &rect))
        return false;
    if (!dc) {
        // Widgets paint only in their paint event: the cell is painted there.
        viewport()->update(rect);
        return true;
    }
    if (row < m_fixed_rows || col < m_fixed_cols)
        return DrawFixedCell(dc, row, col, rect);
    const bool drawn = DrawCell(dc, row, col, rect);
    DrawGridLinesOfCell(dc, rect);
    return drawn;
}

bool CGridCtrl::RedrawRow(int row)
{
    bool all = true;
    // The call stands before all in the condition, so a cell that fails does not keep the later
    // ones from being redrawn.
    for (int c = 0; c < m_cols; ++c)
        all = RedrawCell(row, c) && all;
    return all;
}

bool CGridCtrl::InvalidateCellRect(const CGridCellPos& cell)
{
    if (!m_allow_draw || !IsValid(cell.row, cell.col))
        return false;
    QRect rect;
    if (!GetCellRect(cell.row, cell.col, &rect))
        return false;
    viewport()->update(rect);
    return true;
}

// ---------------------------------------------------------------- range selection

void CGridCtrl::SelectColumns(CGridCellPos cell)
{
    if (!m_enable_selection || !IsValid(cell.row, cell.col) || cell.col < m_fixed_cols)
        return;
    // Spans the columns between the start cell and this one, in either direction, over the data
    // rows. Start column 5 and cell column 3 select columns 3 to 5.
    const CGridCellPos& s = m_selection_start_cell;
    SetSelectedRange(m_fixed_rows, std::min(s.col, cell.col), m_rows - 1, std::max(s.col, cell.col));
}

// Start cell (5, 2) and cell (3, 0), with one fixed column of ten, select rows 3 to 5 in columns 1
// to 9.
void CGridCtrl::SelectRows(CGridCellPos cell)
{
    if (!m_enable_selection || !IsValid(cell.row, cell.col) || cell.row < m_fixed_rows)
        return;
    const CGridCellPos& s = m_selection_start_cell;
    SetSelectedRange(std::min(s.row, cell.row), m_fixed_cols, std::max(s.row, cell.row), m_cols - 1);
}

// The start cell is one corner and cell the other, whichever way the drag goes. A cell among the
// fixed ones changes nothing, so the last selection stays while the pointer crosses the headings.
void CGridCtrl::SelectCells(CGridCellPos cell)
{
    if (!m_enable_selection || !IsValid(cell.row, cell.col) || cell.row < m_fixed_rows || cell.col < m_fixed_cols)
        return;
    const CGridCellPos& s = m_selection_start_cell;
    SetSelectedRange(std::min(s.row, cell.row), std::min(s.col, cell.col), std::max(s.row, cell.row),
                     std::max(s.col, cell.col));
}

// Selection by keyboard. A plain move puts the start cell on the new cell and selects it alone;
// extending keeps the start cell, so the range runs from there. Cells kept by an earlier Ctrl
// press are let go in both cases.
void CGridCtrl::SelectTo(CGridCellPos cell, bool extend)
{
    m_prev_selection.Clear();
    if (!extend)
        m_selection_start_cell = cell;
    SelectCells(cell);
}

void CGridCtrl::OnSelecting(CGridCellPos cell)
{
    switch (m_mouse_mode) {
    case GRIDMOUSE_SELECT_ALL:
        SelectAllCells();
        break;
    case GRIDMOUSE_SELECT_COL:
        SelectColumns(cell);
        break;
    case GRIDMOUSE_SELECT_ROW:
        SelectRows(cell);
        break;
    case GRIDMOUSE_SELECT_CELLS:
        SelectCells(cell);
        break;
    default:
        break;
    }
}

// A press in the corner, where the fixed rows and columns meet, selects the whole table; elsewhere
// in the heading it starts a column selection. The mode set here also decides what OnSelecting
// does as the drag goes on.
void CGridCtrl::OnFixedRowClick(CGridCellPos& cell)
{
    if (!IsValid(cell.row, cell.col))
        return;
    m_mouse_mode = cell.col < m_fixed_cols ? GRIDMOUSE_SELECT_ALL : GRIDMOUSE_SELECT_COL;
    OnSelecting(cell);
}

void CGridCtrl::OnFixedColumnClick(CGridCellPos& cell)
{
    if (!IsValid(cell.row, cell.col))
        return;
    m_mouse_mode = cell.row < m_fixed_rows ? GRIDMOUSE_SELECT_ALL : GRIDMOUSE_SELECT_ROW;
    OnSelecting(cell);
}


// ---------------------------------------------------------------- dividers and cursors

// Near a column's left edge (not column 0) or right edge, inside the fixed rows.
bool CGridCtrl::IsOverColDivide(QPoint point) const
{
    if (point.y() >= GetFixedRowHeight())
        return false;
    const CGridCellPos cell = GetCellFromPt(point);
    QPoint origin;
    if (!IsValid(cell.row, cell.col) || !GetCellOrigin(cell.row, cell.col, &origin))
        return false;
    const int left = origin.x();
    const int right = left + GetColumnWidth(cell.col);
    // A column from 50 to 80 with a capture range of 3 answers for x from 50 to 53 and from 77 to
    // 79. Column 0 has no left neighbour to size, so its left edge does not count.
    return (cell.col != 0 && point.x() - left <= m_resize_capture_range) ||
           right - point.x() <= m_resize_capture_range;
}

// The same across rows, inside the fixed columns.
bool CGridCtrl::IsOverRowDivide(QPoint point) const
{
    if (point.x() >= GetFixedColumnWidth())
        return false;
    const CGridCellPos cell = GetCellFromPt(point);
    QPoint origin;
    if (!IsValid(cell.row, cell.col) || !GetCellOrigin(cell.row, cell.col, &origin))
        return false;
    const int top = origin.y();
    const int bottom = top + GetRowHeight(cell.row);
    return (cell.row != 0 && point.y() - top <= m_resize_capture_range) ||
           bottom - point.y() <= m_resize_capture_range;
}

// The mode a pointer without a drag has at point; the column test comes first.
void CGridCtrl::UpdateHoverMode(QPoint point)
{
    if (m_allow_col_resize && IsOverColDivide(point))
        m_mouse_mode = GRIDMOUSE_OVER_COL_DIVIDE;
    else if (m_allow_row_resize && IsOverRowDivide(point))
        m_mouse_mode = GRIDMOUSE_OVER_ROW_DIVIDE;
    else if (m_mouse_mode != GRIDMOUSE_NOTHING)
        m_mouse_mode = GRIDMOUSE_NOTHING;
    ApplyCursor();
}

void CGridCtrl::ApplyCursor()
{
    switch (m_mouse_mode) {
    case GRIDMOUSE_OVER_COL_DIVIDE:
    case GRIDMOUSE_SIZING_COL:
        viewport()->setCursor(Qt::SizeHorCursor);
        break;
    case GRIDMOUSE_OVER_ROW_DIVIDE:
    case GRIDMOUSE_SIZING_ROW:
        viewport()->setCursor(Qt::SizeVerCursor);
        break;
    default:
        viewport()->setCursor(Qt::ArrowCursor);
        break;
    }
}

// The column (row) a divider press or double-click at point sizes: the one under
// it, or the one left of (above) it when point is just past its left (top) edge.
// Left of the first scrolled column lies the last fixed one on screen.
int CGridCtrl::SizedNeighbour(bool cols, CGridCellPos cell, QPoint point) const
{
    QPoint origin;
    if (!GetCellOrigin(cell.row, cell.col, &origin))
        return cols ? cell.col : cell.row;
    const int index = cols ? cell.col : cell.row;
    const int offset = cols ? point.x() - origin.x() : point.y() - origin.y();
    if (offset > m_resize_capture_range || index == 0)
        return index;
    const int fixed = cols ? m_fixed_cols : m_fixed_rows;
    const CGridCellPos tl = GetTopLeftNonFixedCell();
    const int first = cols ? tl.col : tl.row;
    // The neighbour on screen is not index - 1 when columns are scrolled away between them. With
    // two fixed columns and column 7 first, a point just past the left edge of 7 sizes column 1.
    // Without fixed columns there is no neighbour in view, and column 7 itself is sized.
    if (index == first && index > fixed)
        return fixed > 0 ? fixed - 1 : index;
    return index - 1;
}

QRect CGridCtrl::SizingBand(QPoint point) const
{
    if (m_mouse_mode == GRIDMOUSE_SIZING_ROW)
        return QRect(0, point.y(), ClientWidth(), 2);
    return QRect(point.x(), 0, 2, ClientHeight());
}

// Asks for a repaint of the old place as well as the new one, or the inverted band would leave a
// trail.
void CGridCtrl::MoveSizingBand(QPoint from, QPoint to)
{
    viewport()->update(SizingBand(from));
    viewport()->update(SizingBand(to));
}

void CGridCtrl::KillAutoScroll()
{
    if (m_timer_id) {
        killTimer(m_timer_id);
        m_timer_id = 0;
    }
}

// ---------------------------------------------------------------- mouse

void CGridCtrl::OnLButtonDown(Qt::KeyboardModifiers modifiers, QPoint point)
{
    // Chooses the mode for the whole press: preparing an edit, sizing a divider or selecting. A
    // press outside the cells leaves an invalid pressed cell, which later keeps the move and
    // release handling from acting on it.
    m_left_click_down_point = point;
    m_left_click_down_cell = GetCellFromPt(point);
    if (!IsValid(m_left_click_down_cell.row, m_left_click_down_cell.col))
        return;
    // Shift extends from the focus cell of before the click, so this is read before SetFocusCell
    // moves it.
    m_selection_start_cell = (modifiers & Qt::ShiftModifier) ? m_focus_cell : m_left_click_down_cell;
    // Taking the keyboard makes an open editor lose its focus and commit. This happens before the
    // click moves the focus cell.
    setFocus(Qt::MouseFocusReason);
    // A press on the focus cell starts no selection; the edit begins when the button is released.
    if (m_left_click_down_cell == m_focus_cell) {
        m_mouse_mode = GRIDMOUSE_PREPARE_EDIT;
        return;
    }
    if (m_mouse_mode != GRIDMOUSE_OVER_COL_DIVIDE && m_mouse_mode != GRIDMOUSE_OVER_ROW_DIVIDE) {
        // Cleared first, so the old cell loses its focus before the new one gains it. A press on a
        // heading gives the focus to the nearest data cell: with one fixed row, a press on (0, 3)
        // leads to (1, 3).
        SetFocusCell(-1, -1);
        SetFocusCell(std::max(m_left_click_down_cell.row, m_fixed_rows),
                     std::max(m_left_click_down_cell.col, m_fixed_cols));
    }
    if (m_mouse_mode == GRIDMOUSE_NOTHING)
        UpdateHoverMode(point);

    // From here on m_left_click_down_cell names the column to be sized, which is the left
    // neighbour when the press was just past a left edge. OnLButtonUp reads it again.
    if (m_mouse_mode == GRIDMOUSE_OVER_COL_DIVIDE) {
        m_mouse_mode = GRIDMOUSE_SIZING_COL;
        m_left_click_down_cell.col = SizedNeighbour(true, m_left_click_down_cell, point);
        ApplyCursor();
        MoveSizingBand(point, point);
    } else if (m_mouse_mode == GRIDMOUSE_OVER_ROW_DIVIDE) {
        m_mouse_mode = GRIDMOUSE_SIZING_ROW;
        m_left_click_down_cell.row = SizedNeighbour(false, m_left_click_down_cell, point);
        ApplyCursor();
        MoveSizingBand(point, point);
    } else {
        m_prev_selection.Clear();
        // With Ctrl the present selection becomes the base that SetSelectedRange adds the dragged
        // range to; without it the base is empty.
        if (modifiers & Qt::ControlModifier)
            m_prev_selection = m_selection;
        if (m_left_click_down_cell.row < m_fixed_rows) {
            OnFixedRowClick(m_left_click_down_cell);
        } else if (m_left_click_down_cell.col < m_fixed_cols) {
            OnFixedColumnClick(m_left_click_down_cell);
        } else {
            m_mouse_mode = GRIDMOUSE_SELECT_CELLS;
            OnSelecting(m_left_click_down_cell);
        }
        // An old timer is stopped first, since its id would be lost and it could no longer be
        // killed. The timer scrolls while the pointer waits outside the cells.
        KillAutoScroll();
        m_timer_id = startTimer(m_timer_interval);
    }
    m_last_mouse_point = point;
}

// Without the left button this sets the cursor and may show a title tip; during a drag it extends
// the selection or moves the sizing band.
void CGridCtrl::OnMouseMove(Qt::MouseButtons buttons, QPoint point)
{
    if (!(buttons & Qt::LeftButton) || m_mouse_mode == GRIDMOUSE_NOTHING) {
        UpdateHoverMode(point);
        if (!(buttons & Qt::LeftButton) && m_mouse_mode == GRIDMOUSE_NOTHING)
            UpdateTitleTip(point);
    } else if (IsValid(m_left_click_down_cell.row, m_left_click_down_cell.col)) {
        switch (m_mouse_mode) {
        case GRIDMOUSE_SELECT_COL:
        case GRIDMOUSE_SELECT_ROW:
        case GRIDMOUSE_SELECT_CELLS: {
            const CGridCellPos cell = GetCellFromPt(point);
            if (!IsValid(cell.row, cell.col))
                return;
            // Moves within the focus cell change nothing. Otherwise the range is extended first,
            // and then the focus follows, except into the fixed cells.
            if (cell != m_focus_cell) {
                OnSelecting(cell);
                if (cell.row >= m_fixed_rows && cell.col >= m_fixed_cols)
                    SetFocusCell(cell);
            }
            break;
        }
        case GRIDMOUSE_SIZING_ROW:
        case GRIDMOUSE_SIZING_COL:
            MoveSizingBand(m_last_mouse_point, point);
            break;
        default:
            break;
        }
    }
    m_last_mouse_point = point;
}

// Ends what the press began. The timer goes first, so no scroll step follows the release, and the
// mode returns to GRIDMOUSE_NOTHING in every case.
void CGridCtrl::OnLButtonUp(QPoint point)
{
    KillAutoScroll();
    switch (m_mouse_mode) {
    case GRIDMOUSE_PREPARE_EDIT:
        BeginCellEdit(m_focus_cell.row, m_focus_cell.col, VK_LBUTTON);
        break;
    case GRIDMOUSE_SIZING_COL:
    case GRIDMOUSE_SIZING_ROW: {
        const bool cols = m_mouse_mode == GRIDMOUSE_SIZING_COL;
        viewport()->update(SizingBand(m_last_mouse_point));
        QPoint origin;
        // A press and release at the same point sizes nothing, so a click on a divider, such as
        // the first half of a double-click, leaves the column as it was.
        if (point != m_left_click_down_point &&
            GetCellOrigin(m_left_click_down_cell.row, m_left_click_down_cell.col, &origin)) {
            // The pointer is not held inside the client area as it moves, so a
            // release left of (above) the edge gives an empty column, never a
            // negative size.
            if (cols)
                SetColumnWidth(m_left_click_down_cell.col, std::max(0, point.x() - origin.x()));
            else
                SetRowHeight(m_left_click_down_cell.row, std::max(0, point.y() - origin.y()));
            ResetScrollBars();
            viewport()->update();
        }
        break;
    }
    default:
        break;
    }
    m_mouse_mode = GRIDMOUSE_NOTHING;
    ApplyCursor();
    // Emitted from the event loop after this handler has returned, so a slot that changes the
    // grid's rows does not do so in the middle of the release.
    if (IsValid(m_left_click_down_cell.row, m_left_click_down_cell.col))
        QMetaObject::invokeMethod(this, [this] { emit Clicked(m_id); }, Qt::QueuedConnection);
}

// Over a divider, fits the column or row to its contents. On a data cell, tells the owner and then
// opens the editor, and on a fixed row sends GRIDN_HEADERDBLCLK. The cell comes from the first
// press, because Qt reports the second one as a double-click.
void CGridCtrl::OnLButtonDblClk(QPoint point)
{
    // The release of the first click left the divider mode; the pointer is
    // still where it was, so it is still over the divider.
    if (m_mouse_mode == GRIDMOUSE_NOTHING)
        UpdateHoverMode(point);
    const CGridCellPos cell = GetCellFromPt(point);
    if (m_mouse_mode == GRIDMOUSE_OVER_COL_DIVIDE) {
        if (IsValid(cell.row, cell.col))
            AutoSizeColumn(SizedNeighbour(true, cell, point));
        viewport()->update();
    } else if (m_mouse_mode == GRIDMOUSE_OVER_ROW_DIVIDE) {
        if (IsValid(cell.row, cell.col))
            AutoSizeRow(SizedNeighbour(false, cell, point));
        viewport()->update();
    } else if (m_mouse_mode == GRIDMOUSE_NOTHING) {
        const CGridCellPos& down = m_left_click_down_cell;
        if (IsValid(down.row, down.col) && down.row >= m_fixed_rows && down.col >= m_fixed_cols) {
            SendNotify(m_focus_cell.row, m_focus_cell.col, GRIDN_CELLDBLCLK);
            BeginCellEdit(m_focus_cell.row, m_focus_cell.col, VK_LBUTTON);
        } else if (cell.row >= 0 && cell.row < m_fixed_rows) {
            SendNotify(cell.row, cell.col, GRIDN_HEADERDBLCLK);
        }
    }
}

void CGridCtrl::OnTimer(int id)
{
    if (id != GRID_AUTOSCROLL_TIMER)
        return;
    // The position is asked for, not taken from the last move: a pointer that rests outside the
    // client sends no move events, yet the scrolling has to go on.
    const QPoint pt = viewport()->mapFromGlobal(QCursor::pos());
    const QRect client = viewport()->rect();
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const int x = std::clamp(pt.x(), client.left(), std::max(client.left(), client.right()));
    const int y = std::clamp(pt.y(), client.top(), std::max(client.top(), client.bottom()));
    // An arrow key moves the focus and scrolls one line; OnSelecting then extends the range to the
    // cell at the edge where the pointer left. The other coordinate is held inside the client, so
    // the point meets a cell when the pointer is past a corner. The two directions are handled
    // apart and can both apply.
    if (pt.y() > client.bottom()) {
        OnKeyDown(Qt::Key_Down, modifiers);
        OnSelecting(GetCellFromPt(QPoint(x, client.bottom())));
    } else if (pt.y() < GetFixedRowHeight()) {
        OnKeyDown(Qt::Key_Up, modifiers);
        OnSelecting(GetCellFromPt(QPoint(x, GetFixedRowHeight() + 1)));
    }
    if (pt.x() > client.right()) {
        OnKeyDown(Qt::Key_Right, modifiers);
        OnSelecting(GetCellFromPt(QPoint(client.right(), y)));
    } else if (pt.x() < GetFixedColumnWidth()) {
        OnKeyDown(Qt::Key_Left, modifiers);
        OnSelecting(GetCellFromPt(QPoint(GetFixedColumnWidth() + 1, y)));
    }
}

// ---------------------------------------------------------------- keyboard

// The rows the view's top moved by a page scroll, counted in its direction.
int CGridCtrl::ScrolledRows(int code)
{
    // Measured by the first visible row before and after, since a page holds a varying number of
    // rows and a scroll near the end moves less. From row 40 to 61 gives 21, and from 61 back to
    // 40 with SB_PAGEUP also 21.
    const int before = GetTopLeftNonFixedCell().row;
    OnVScroll(code);
    const int moved = GetTopLeftNonFixedCell().row - before;
    return code == SB_PAGEUP ? -moved : moved;
}

// Returns true when the grid has used the key. Page keys scroll first, because the navigation
// needs the number of rows that went by. Then the navigation names an action or a target cell, the
// selection and focus follow, and last the cell is brought into view. OnTimer and an ended edit
// also move the focus through here.
bool CGridCtrl::OnKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    using Nav = CGridKeyNavigation;
    const Nav nav({m_rows, m_cols, m_fixed_rows, m_fixed_cols});
    const CGridCellPos focus = m_focus_cell;
    int scrolled = 0;
    switch (nav.ScrollBefore(focus, key)) {
    case Nav::Scroll::PageDown: scrolled = ScrolledRows(SB_PAGEDOWN); break;
    case Nav::Scroll::PageUp: scrolled = ScrolledRows(SB_PAGEUP); break;
    case Nav::Scroll::Top: OnVScroll(SB_TOP); break;
    case Nav::Scroll::Bottom: OnVScroll(SB_BOTTOM); break;
    case Nav::Scroll::None: break;
    }
    const Nav::Step step = nav.Navigate(focus, key, modifiers, scrolled);
    switch (step.action) {
    case Nav::Action::Ignore: return false;
    case Nav::Action::Stay: return true;
    case Nav::Action::SelectAll: OnEditSelectAll(); return true;
    case Nav::Action::Copy: OnEditCopy(); return true;
    case Nav::Action::Paste: OnEditPaste(); return true;
    case Nav::Action::Cut: OnEditCut(); return true;
    case Nav::Action::ClearCell: ClearCellByKey(focus); return true;
    case Nav::Action::Move: break;
    }
    const CGridCellPos n = step.cell;
    // No move, for example at the edge of the grid: the key counts as used, and the selection
    // stays as it is.
    if (n == m_focus_cell)
        return true;
    // While a drag scrolls by these keys, the drag owns the selection.
    if (m_mouse_mode == GRIDMOUSE_NOTHING)
        SelectTo(n, step.selection == Nav::Selection::Extend);
    SetFocusCell(n);
    if (IsCellVisible(n.row, n.col))
        return true;
    EnsureVisible(n.row, n.col);
    // EnsureVisible has done the scrolling to the cell; this adds the step the navigation asks
    // for. When the move goes on to another row, the view is also taken to the far left or right.
    switch (step.reveal) {
    case Nav::Reveal::Left: OnHScroll(SB_LINELEFT); break;
    case Nav::Reveal::Right: OnHScroll(SB_LINERIGHT); break;
    case Nav::Reveal::Up: OnVScroll(SB_LINEUP); break;
    case Nav::Reveal::Down: OnVScroll(SB_LINEDOWN); break;
    case Nav::Reveal::NextRowStart:
        OnVScroll(SB_LINEDOWN);
        SetScrollPos32(SB_HORZ, 0);
        break;
    case Nav::Reveal::PreviousRowEnd:
        OnVScroll(SB_LINEUP);
        SetScrollPos32(SB_HORZ, m_hscroll_max);
        break;
    case Nav::Reveal::None: break;
    }
    viewport()->update();
    return true;
}

// Delete empties an editable cell as an edit would, with the owner told of it.
void CGridCtrl::ClearCellByKey(CGridCellPos cell)
{
    if (!IsCellEditable(cell.row, cell.col))
        return;
    // The same order as an edit: the owner hears of the beginning before the text changes and of
    // the end once it is stored and marked.
    SendNotify(cell.row, cell.col, LVN_BEGINLABELEDIT);
    SetCellText(cell.row, cell.col, "");
    SetModified(true, cell.row, cell.col);
    SendNotify(cell.row, cell.col, LVN_ENDLABELEDIT);
    RedrawCell(cell.row, cell.col);
}

// ---------------------------------------------------------------- wheel

void CGridCtrl::PostScroll(int code, int times)
{
    // Posts the steps one by one instead of scrolling in a loop, so each runs on its own from the
    // event loop.
    for (int i = 0; i < times; ++i)
        QMetaObject::invokeMethod(this, [this, code] { OnVScroll(code); }, Qt::QueuedConnection);
}

void CGridCtrl::OnMouseWheel(int delta)
{
    // -1 stands for a page at a time: a delta of 240 turns two pages up.
    if (m_wheel_scroll_lines == -1) {
        const int n = delta / 120;
        if (n > 0)
            PostScroll(SB_PAGEUP, n);
        else if (n < 0)
            PostScroll(SB_PAGEDOWN, -n);
        return;
    }
    // One notch is 120 units. With three lines per notch, 120 gives 3 lines up, -240 gives 6 lines
    // down, and a finer step of 40 gives 1. The product is taken in 64 bits so that a large delta
    // does not overflow.
    const int n = static_cast<int>(std::int64_t(delta) * m_wheel_scroll_lines / 120);
    if (n > 0)
        PostScroll(SB_LINEUP, n);
    else if (n < 0)
        PostScroll(SB_LINEDOWN, -n);
}

// ---------------------------------------------------------------- widget events

bool CGridCtrl::event(QEvent* event)
{
    // Tab moves between cells while the grid handles it; from the last cell (or
    // with Ctrl) it moves the keyboard focus on as usual.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool is_tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // OnKeyDown runs as part of the condition. When it returns false, the event goes on to the
        // base class and the keyboard focus leaves the grid.
        if (is_tab && m_handle_tab && !(key->modifiers() & Qt::ControlModifier) &&
            OnKeyDown(key->key(), key->modifiers())) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void CGridCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    OnLButtonDown(event->modifiers(), event->position().toPoint());
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(event->buttons(), event->position().toPoint());
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    OnLButtonUp(event->position().toPoint());
}

void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Not a second press: the double-click has its own handling.
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    OnLButtonDblClk(event->position().toPoint());
}

void CGridCtrl::wheelEvent(QWheelEvent* event)
{
    OnMouseWheel(event->angleDelta().y());
    event->accept();
}

// The key is offered to the navigation first, and what it does not use may start an edit. A key
// that does neither is ignored and so passed to the parent.
void CGridCtrl::keyPressEvent(QKeyEvent* event)
{
    if (m_title_tip)
        m_title_tip->Hide();
    if (OnKeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    // What the key types starts an edit: a printable character, Backspace or Enter.
    const QString text = event->text();
    // Read as a full code point, so a character made of two UTF-16 units is not cut in half. A key
    // without text gives 0 and starts nothing.
    const char32_t ch = text.isEmpty() ? 0 : text.toUcs4().value(0);
    // Of the control characters Backspace and Enter pass; Escape and Delete, 0x7F, do not.
    const bool typed = ch >= 0x20 ? ch != 0x7F : (ch == VK_BACK || ch == VK_RETURN);
    if (typed && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        OnChar(static_cast<unsigned>(ch), text);
        event->accept();
        return;
    }
    event->ignore();
}

void CGridCtrl::inputMethodEvent(QInputMethodEvent* event)
{
    // Japanese input starts an edit: a composition opens the editor (with the
    // cell's text selected, to be replaced) and goes on there; a commit made
    // without one is typed like a character.
    if (!IsEditing() && IsValid(m_focus_cell.row, m_focus_cell.col)) {
        if (!event->commitString().isEmpty() && event->preeditString().isEmpty()) {
            const QString commit = event->commitString();
            OnChar(static_cast<unsigned>(commit.toUcs4().value(0)), commit);
            event->accept();
            return;
        }
        if (!event->preeditString().isEmpty()) {
            // Opened as if by the space key, which makes the editor select its whole text, so the
            // composition replaces it. The event is then handed on, or the first composed
            // character would be lost. If the cell cannot be edited, there is no editor and the
            // base class gets the event.
            BeginCellEdit(m_focus_cell.row, m_focus_cell.col, VK_SPACE);
            if (CGridCellEditor* editor = GetCellEditor()) {
                QApplication::sendEvent(editor, event);
                return;
            }
        }
    }
    QAbstractScrollArea::inputMethodEvent(event);
}

// Input methods are offered while the grid can be edited. The focus cell's box tells them where to
// place their window, as there is no text cursor before the editor opens.
QVariant CGridCtrl::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImEnabled)
        return m_editable;
    if (query == Qt::ImCursorRectangle) {
        QRect rect;
        if (GetCellRect(m_focus_cell.row, m_focus_cell.col, &rect))
            return rect;
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

void CGridCtrl::leaveEvent(QEvent* event)
{
    if (m_title_tip)
        m_title_tip->Hide();
    QAbstractScrollArea::leaveEvent(event);
}

// The grid has one timer of its own; others belong to the base class. The test of m_timer_id keeps
// a timer that was already stopped from being taken for it.
void CGridCtrl::timerEvent(QTimerEvent* event)
{
    if (m_timer_id && event->timerId() == m_timer_id)
        OnTimer(GRID_AUTOSCROLL_TIMER);
    else
        QAbstractScrollArea::timerEvent(event);
}

void CGridCtrl::focusOutEvent(QFocusEvent* event)
{
    // Another window took the input (a popup, say): the drag is over for us.
    KillAutoScroll();
    QAbstractScrollArea::focusOutEvent(event);
}

// ---------------------------------------------------------------- in-place edit

namespace {

// The Qt key of a virtual-key code that ends an edit and moves on.
int QtKeyOf(unsigned vk)
{
    switch (vk) {
    case VK_TAB: return Qt::Key_Tab;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    default: return 0;
    }
}

} // namespace

// Starts an edit with a typed character, but not during a drag or with Ctrl held. Tab is left
// alone while the grid uses it to move between cells.
void CGridCtrl::OnChar(unsigned ch, const QString& typed)
{
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        return;
    if (m_mouse_mode != GRIDMOUSE_NOTHING || (ch == VK_TAB && m_handle_tab))
        return;
    // Handed to CreateCellEditor through the member, since BeginCellEdit takes a single code. An
    // input method may commit several characters at once, and the editor then gets the whole text.
    // It is cleared afterwards, so a later edit does not start with it.
    m_typed = typed;
    BeginCellEdit(m_focus_cell.row, m_focus_cell.col, ch);
    m_typed.clear();
}

// Opens the editor over a cell, or does nothing when the cell is outside the grid, read-only or
// cannot be brought into view. first_char tells the editor how it was started and thereby whether
// it selects, keeps or replaces the text.
void CGridCtrl::BeginCellEdit(int row, int col, unsigned first_char)
{
    if (!IsValid(row, col))
        return;
    // Scrolls before the box is computed; the other way round the editor would open at the cell's
    // old place.
    EnsureVisible(row, col);
    QRect rect;
    if (!IsCellEditable(row, col) || !IsCellVisible(row, col) || !GetCellRect(row, col, &rect))
        return;
    // Sent before the format and text are read, so a change the owner makes to this cell now
    // appears in the editor.
    SendNotify(row, col, LVN_BEGINLABELEDIT);
    const unsigned format = GetItemFormat(row, col);
    const unsigned style = (format & DT_RIGHT) ? ES_RIGHT : (format & DT_CENTER) ? ES_CENTER : 0;
    CreateCellEditor(rect, style, GRID_EDITOR_ID, row, col, GetCellText(row, col), first_char);
}

CGridCellEditor* CGridCtrl::CreateCellEditor(const QRect& rect, unsigned style, unsigned id, int row, int col,
                                             const std::string& text, unsigned first_char)
{
    // At most one editor: an earlier one (ended, not yet deleted) goes now.
    if (m_editor && !m_editor->HasEnded())
        m_editor->Abandon();
    // The editor belongs to the viewport and deletes itself after it has ended. The generation is
    // stored with it, so that its closing notification can be told from one that belongs to rows
    // since changed.
    auto* editor = new CGridCellEditor(this, rect, style, id, row, col, text, first_char, m_typed);
    editor->SetGeneration(m_edit_generation);
    OnCtlColor(editor);
    m_editor = editor;
    return editor;
}

// Gives the editor the colours of the grid's cells. The name is compared with the id that
// BeginCellEdit passes, so other child widgets keep their own palette.
void CGridCtrl::OnCtlColor(QWidget* child)
{
    if (!child || child->objectName() != QString::number(GRID_EDITOR_ID))
        return;
    QPalette pal = child->palette();
    pal.setColor(QPalette::Base, ToQColor(m_text_bk_color));
    pal.setColor(QPalette::Text, ToQColor(m_text_color));
    child->setPalette(pal);
}

// An editor that has ended may still exist until Qt deletes it. It counts as none here, which is
// what IsEditing-style tests and AbandonCellEdit need.
CGridCellEditor* CGridCtrl::GetCellEditor() const
{
    return (m_editor && !m_editor->HasEnded()) ? m_editor.data() : nullptr;
}

// An unchanged text is not marked as modified, so passing through cells with Tab leaves them
// unmarked.
void CGridCtrl::CommitCellEdit(int row, int col, std::string_view text)
{
    if (GetCellText(row, col) == text)
        return;
    SetModified(true, row, col);
    SetCellText(row, col, text);
}

// Receives the one notification an editor sends when it ends. It stores the text, tells the owner,
// and for Tab, arrow and page keys moves on and opens the next cell's editor. Enter, Escape and a
// lost focus map to 0, so the edit simply ends.
int CGridCtrl::OnEndCellEditNotify(const GRIDEDITNOTIFY& n)
{
    if (n.generation != m_edit_generation)
        return 0;  // the rows changed under the edit: it belongs to no cell any more
    const int row = n.item.row, col = n.item.col;
    // While the rows are being written back no edit is taken.
    if (m_editable)
        CommitCellEdit(row, col, n.item.text);
    InvalidateCellRect(CGridCellPos(row, col));
    SendNotify(row, col, LVN_ENDLABELEDIT);
    const unsigned vk = static_cast<unsigned>(n.item.param);
    if (const int key = QtKeyOf(vk)) {
        // Shift+Tab becomes Backtab, which moves the other way. Ctrl is removed, because the
        // editor also accepts Ctrl with an arrow key as an end and the grid should then move one
        // cell as without it.
        OnKeyDown(key == Qt::Key_Tab && (n.modifiers & Qt::ShiftModifier) ? Qt::Key_Backtab : key,
                  n.modifiers & ~Qt::ControlModifier);
        // Uses the focus cell after the move, not the row and column of the ended edit. Passing
        // the key as first_char makes the next editor select its whole text.
        BeginCellEdit(m_focus_cell.row, m_focus_cell.col, GridKeyChar(vk));
    }
    return 0;
}

// Closes an open editor without storing its text and does nothing when there is none. The owner
// has heard LVN_BEGINLABELEDIT, so it gets the matching end; position (-1,-1) tells it that no
// cell was changed.
void CGridCtrl::AbandonCellEdit()
{
    CGridCellEditor* editor = GetCellEditor();
    if (!editor)
        return;
    editor->Abandon();
    // The owner began an edit: it hears that it ended, for no cell.
    SendNotify(-1, -1, LVN_ENDLABELEDIT);
}

void CGridCtrl::EndCellEdit()
{
    if (CGridCellEditor* editor = GetCellEditor())
        editor->End();
}

// Has to run before rows move, go or are widened. The raised generation also covers an editor
// whose notification arrives late: it no longer matches, and OnEndCellEditNotify leaves the cells
// alone.
void CGridCtrl::RowsChanging()
{
    // Rows may go: the bulk fill's open block is not kept alive for later ones.
    m_row_builder.Close();
    AbandonCellEdit();
    ++m_edit_generation;
}

// ---------------------------------------------------------------- title tips

void CGridCtrl::UpdateTitleTip(QPoint point)
{
    // An existing tip hears of the move before the tests below, which can return early. Tips are
    // not started during an edit, and cells without text get none; the tip window itself is made
    // when first needed.
    if (m_title_tip)
        m_title_tip->PointerMoved(point);
    if (!m_title_tips || IsEditing())
        return;
    const CGridCellPos cell = GetCellFromPt(point);
    QRect rect;
    if (!IsValid(cell.row, cell.col) || !GetTextRect(cell.row, cell.col, &rect))
        return;
    const std::string text = GetCellText(cell.row, cell.col);
    if (text.empty())
        return;
    if (!m_title_tip)
        m_title_tip = new CGridTipWnd(viewport());
    QFont font = *GetItemFont(cell.row, cell.col);
    if (cell.row < m_fixed_rows || cell.col < m_fixed_cols)
        font.setWeight(QFont::DemiBold);
    m_title_tip->Show(rect, text, 0, rect, &font);
}

// ---------------------------------------------------------------- clipboard

bool CGridCtrl::GetSelectionText(std::string* out) const
{
    // Builds tab-separated text over the bounding range of the selection, with a line feed between
    // rows and none at the end. Returns false and leaves out untouched when nothing is selected.
    const CGridCellRange range = GetSelectedCellRange();
    if (!IsValid(range))
        return false;
    std::string text;
    // Whole columns selected: at least one column of the range is selected in
    // every data row, and then row 0's names lead.
    if (m_fixed_rows > 0) {
        // With fewer than two rows there is no data row to test, so the columns count as whole.
        // Otherwise the search stops at the first column that is selected from row 1 down.
        bool whole = m_rows < 2;
        for (int c = range.min_col; c <= range.max_col && !whole; ++c) {
            bool all = true;
            for (int r = 1; r < m_rows && all; ++r)
                all = IsCellSelected(r, c);
            whole = all;
        }
        if (whole) {
            for (int c = range.min_col; c <= range.max_col; ++c) {
                text += m_row_data[0].Text(c);
                if (c < range.max_col)
                    text += '\t';
            }
            text += '\n';
        }
    }
    for (int r = range.min_row; r <= range.max_row; ++r) {
        const CGridRow& row = m_row_data[r];
        for (int c = range.min_col; c <= range.max_col; ++c) {
            // An unselected cell inside the range leaves its field empty but keeps its tab, so the
            // columns stay aligned.
            if (m_selection.Contains(r, c)) {
                const std::string_view cell = row.Text(c);
                // A selected empty cell becomes one space. PasteString skips runs of separators,
                // so an empty field would let the later values slide left; the space holds the
                // place and is trimmed to an empty text there.
                text += cell.empty() ? std::string_view(" ") : cell;
            }
            if (c < range.max_col)
                text += '\t';
        }
        if (r < range.max_row)
            text += '\n';
    }
    *out = std::move(text);
    return true;
}

QMimeData* CGridCtrl::CopySelection()
{
    std::string text;
    if (!GetSelectionText(&text))
        return nullptr;
    auto* data = new QMimeData;
    data->setText(platform::ToQt(text));
    return data;
}

// Empties the selected cells that can be edited, with a begin and an end notification for each.
// The text is not put on the clipboard here; OnEditCut does that first.
void CGridCtrl::CutSelection()
{
    if (!m_editable)
        return;
    // Emptying a cell unselects it: the selection is walked from a copy, range by
    // range, and the cells that stay (read-only ones) are selected again one by one.
    const CGridSelection cut = std::move(m_selection);
    m_selection.Clear();
    cut.ForEach([this](int r, int c) {
        if (!IsCellEditable(r, c)) {
            m_selection.Insert(r, c);
            return;
        }
        SendNotify(r, c, LVN_BEGINLABELEDIT);
        ClearCellEntry(r, c);
        // After ClearCellEntry, which sets the whole state to 0 and would wipe out the modified
        // bit again.
        SetModified(true, r, c);
        SendNotify(r, c, LVN_ENDLABELEDIT);
    });
    viewport()->update();
}

bool CGridCtrl::PasteText(int row, int col, const QMimeData* data)
{
    if (!IsCellEditable(row, col) || !data || !data->hasText())
        return false;
    return PasteString(row, col, platform::FromQt(data->text()));
}

// Writes lines to rows and values to columns, starting at (row, col). At (2, 1), the text "a,b"
// followed by a line "c" puts a into (2, 1), b into (2, 2) and c into (3, 1). Values outside the
// grid or meant for read-only cells are dropped. True means that the start cell could be edited,
// not that something changed.
bool CGridCtrl::PasteString(int row, int col, std::string_view text)
{
    if (!IsCellEditable(row, col))
        return false;
    // The text ends at its first NUL, as a clipboard text does.
    text = text.substr(0, text.find('\0'));
    static constexpr std::string_view kSeparators = "\t,\n";
    static constexpr std::string_view kBlanks = " \t\r\n\v\f";
    int line = 0;
    size_t start = 0;
    // Runs while start is at most the size, so a text that ends with a line feed has a last, empty
    // piece. It contains no values, and the row below stays as it is.
    while (start <= text.size()) {
        const size_t nl = text.find('\n', start);
        std::string_view piece = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (piece.empty() && nl != std::string_view::npos)
            piece = " ";  // an empty line empties the first cell of its row
        int k = 0;
        for (size_t p = 0; p < piece.size();) {
            // Skips separators in a row, so two tabs count as one. A comma separates as a tab
            // does, and a value with a comma in it fills two cells.
            const size_t b = piece.find_first_not_of(kSeparators, p);
            if (b == std::string_view::npos)
                break;
            const size_t e = std::min(piece.find_first_of(kSeparators, b), piece.size());
            std::string_view value = piece.substr(b, e - b);
            const size_t vb = value.find_first_not_of(kBlanks);
            // Trims blanks at both ends. This also removes the carriage return that a line ending
            // in CR LF leaves behind. A value of blanks alone becomes an empty text.
            value = vb == std::string_view::npos ? std::string_view() : value.substr(vb, value.find_last_not_of(kBlanks) - vb + 1);
            const int r = row + line, c = col + k;
            // Every target is tested: a read-only cell inside the block stays.
            if (IsValid(r, c) && IsCellEditable(r, c)) {
                SendNotify(r, c, LVN_BEGINLABELEDIT);
                SetCellText(r, c, value);
                SetModified(true, r, c);
                SendNotify(r, c, LVN_ENDLABELEDIT);
                SetItemState(r, c, GetItemState(r, c) & ~GRIDSTATE_SELECTED);
            }
            // Counted for skipped cells too, so a value for a read-only cell does not slip into
            // its neighbour.
            ++k;
            p = e;
        }
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
        ++line;
    }
    viewport()->update();
    return true;
}

void CGridCtrl::OnEditSelectAll()
{
    SelectAllCells();
}

void CGridCtrl::OnEditCopy()
{
    if (QMimeData* data = CopySelection())
        QGuiApplication::clipboard()->setMimeData(data);
}

// Cuts only after the text has been copied; without a selection nothing is emptied. The clipboard
// takes ownership of the data.
void CGridCtrl::OnEditCut()
{
    if (!m_editable)
        return;
    if (QMimeData* data = CopySelection()) {
        QGuiApplication::clipboard()->setMimeData(data);
        CutSelection();
    }
}

// Pastes at the focus cell or, when there is none, at the first scrolled cell in view. In a grid
// without such a cell nothing happens.
void CGridCtrl::OnEditPaste()
{
    if (!m_editable)
        return;
    CGridCellPos target = m_focus_cell;
    if (!IsValid(target.row, target.col))
        target = GetTopLeftNonFixedCell();
    if (!IsValid(target.row, target.col))
        return;
    PasteText(target.row, target.col, QGuiApplication::clipboard()->mimeData());
}

bool CGridCtrl::CanCopy() const
{
    return IsValid(GetSelectedCellRange());
}

bool CGridCtrl::CanCut() const
{
    return m_editable && CanCopy();
}

// Unlike OnEditPaste, which can fall back to the first cell in view, this asks for a focus cell
// that can be edited.
bool CGridCtrl::CanPaste() const
{
    if (!IsCellEditable(m_focus_cell.row, m_focus_cell.col))
        return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// ---------------------------------------------------------------- sort

namespace {

// An integer text as sign and significant digits, compared exactly at any length
// (a bigint column's 3000000000 must not wrap).
struct IntegerKey {
    bool negative = false;
    std::uint64_t prefix = 0;  // the first eight digits as bytes, big-endian
    std::string_view digits;   // no leading zeros; empty for 0
};

// Packs the first eight bytes into one number that orders as the bytes do. "12" gives
// 0x3132000000000000. Shorter texts are filled with zeros, so equal prefixes do not prove equal
// texts and the full texts must be compared then.
std::uint64_t BytePrefix(std::string_view t)
{
    std::uint64_t prefix = 0;
    for (size_t k = 0; k < 8; ++k)
        prefix = (prefix << 8) | (k < t.size() ? static_cast<unsigned char>(t[k]) : 0u);
    return prefix;
}

// Accepts an optional sign followed by digits and nothing else; an empty text, a lone sign or a
// blank is refused. "-007" gives the digits 7 with a minus. The digits are a view of the row's
// text, so the row must not change while the key is in use.
bool ParseInteger(std::string_view text, IntegerKey* key)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9')
            return false;
    while (i < text.size() && text[i] == '0')
        ++i;
    key->digits = text.substr(i);
    // "-0" has no digits left and counts as plain 0, so both forms compare as equal.
    key->negative = negative && !key->digits.empty();
    key->prefix = BytePrefix(key->digits);
    return true;
}

// Without leading zeros the longer number is the larger one, and for equal lengths the digits
// decide from the left. For negatives the result is turned round: -12 against -7 first gives 1,
// two digits against one, and then -1, so -12 comes first.
int CompareIntegers(const IntegerKey& a, const IntegerKey& b)
{
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    int c = a.digits.size() < b.digits.size()   ? -1
            : a.digits.size() > b.digits.size() ? 1
            : a.prefix != b.prefix              ? (a.prefix < b.prefix ? -1 : 1)
                                                : a.digits.compare(b.digits);
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
    return a.negative ? -c : c;
}

} // namespace

// Sorts an index list and then moves the rows once. A numeric sort is refused with a message and
// the result false when a text is not an integer; the rows have not moved then, but selection and
// focus are already gone. Repainting is left to the caller.
bool CGridCtrl::SortColumn(int col, bool ascending, bool numeric)
{
    ResetSelectedRange();
    const int first = m_fixed_rows;
    int last = m_rows - 1;
    // A last row with data -1 in column 0 takes no part and stays at the end. With one fixed row
    // and ten rows in all, rows 1 to 8 are then sorted.
    if (last >= 0 && m_cols > 0 && GetCellData(last, 0) == -1)
        --last;
    if (last <= 0 || last < first || col < 0 || col >= m_cols)
        return true;
    const int count = last - first + 1;
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[i] = first + i;
    if (numeric) {
        std::vector<IntegerKey> keys(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            if (!ParseInteger(m_row_data[first + i].Text(col), &keys[i])) {
                platform::ShowMessageBox(platform::BoxKind::Plain,
                                         "指定された列には数値でない値が含まれているため、並べ替えをすることはできません。");
                return false;
            }
        }
        // Stable, so rows with equal values keep their order. Descending turns the comparison
        // round and does not reverse the result, which keeps equal rows in order there as well.
        // The entries are row indexes, hence the - first for the keys.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = CompareIntegers(keys[a - first], keys[b - first]);
            return ascending ? c < 0 : c > 0;
        });
    } else {
        // The first eight bytes, big-endian, decide most comparisons without
        // reaching into the rows.
        struct TextKey {
            std::uint64_t prefix;
            std::string_view text;
        };
        // The keys view the texts inside the rows, so the rows must stay put until the sort is
        // done.
        std::vector<TextKey> keys(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const std::string_view t = m_row_data[first + i].Text(col);
            keys[i] = {BytePrefix(t), t};
        }
        auto compare = [](const TextKey& a, const TextKey& b) {
            // Prefixes compare as unsigned bytes, the same order that compare uses on the full
            // text, so both tests agree and the short one may decide first.
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix ? -1 : 1;
            return a.text.compare(b.text);
        };
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = compare(keys[a - first], keys[b - first]);
            return ascending ? c < 0 : c > 0;
        });
    }
    RowsChanging();
    // Rows move whole, with their states (a modified cell stays modified), data
    // and heights.
    std::vector<CGridRow> moved(static_cast<size_t>(count));
    // Heights are copied along with the rows because the axis knows them by index, and a row would
    // otherwise take over the height of its new place.
    std::vector<int> heights(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Goes through a second vector: moving within m_row_data would overwrite rows that are
        // still needed. With the order 3, 1, 2, row 3 goes to the first place, whose own row is
        // needed for the second.
        moved[i] = std::move(m_row_data[order[i]]);
        heights[i] = m_row_heights.Size(order[i]);
    }
    for (int i = 0; i < count; ++i) {
        m_row_data[first + i] = std::move(moved[i]);
        m_row_heights.SetSize(first + i, heights[i]);
    }
    return true;
}
