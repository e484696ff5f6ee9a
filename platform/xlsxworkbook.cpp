/*
 * Turns the sheet models into an .xlsx file in two stages: Render builds the workbook in a
 * temporary folder, then CopyInto streams the finished file to the target. Rendering first
 * flattens each sheet's cells and lines into one sorted list, in which each position appears once
 * with its complete look, since the file format keeps borders in the cell's format. FormatCache
 * turns those looks into shared formats. A failing stage leaves a short text in m_detail and an
 * error code through SetLastSystemError.
 */
#include "platform/xlsxworkbook.h"

#include "platform/fileaccess.h"
#include "platform/safefilewriter.h"
#include "platform/sjistext.h"

#include <QDir>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <algorithm>
#include <vector>

namespace platform {

namespace {

uint8_t Border(LineStyle style)
{
    switch (style) {
    case LineStyle::Thin: return LXW_BORDER_THIN;
    case LineStyle::Medium: return LXW_BORDER_MEDIUM;
    case LineStyle::Dotted: return LXW_BORDER_DOTTED;
    case LineStyle::None: break;
    }
    return LXW_BORDER_NONE;
}

// The look of one cell; cells that look alike share one format of the file.
struct CellLook {
    bool bold = false;
    CellAlign align = CellAlign::General;
    LineStyle top = LineStyle::None, bottom = LineStyle::None, left = LineStyle::None, right = LineStyle::None;

    // Packs the look into one integer: bit 0 for bold, then two bits for each other field, which
    // is enough while their enum values stay within 0 to 3. Bold, centred, with a thin top line
    // gives 1 + (2 << 1) + (1 << 3) = 13. A larger enum value would spill into the next field and
    // make different looks share a format.
    int Key() const
    {
        return (bold ? 1 : 0) | static_cast<int>(align) << 1 | static_cast<int>(top) << 3 |
               static_cast<int>(bottom) << 5 | static_cast<int>(left) << 7 | static_cast<int>(right) << 9;
    }
};

// Formats of one workbook by look and font size.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook* book) : m_book(book) {}

    // Returned formats belong to the workbook and end with workbook_close, so the cache must not
    // be used after that. The font size is part of the key because sheets of one book can differ
    // in it.
    lxw_format* Get(const CellLook& look, double fontSize)
    {
        const auto key = std::make_pair(look.Key(), fontSize);
        auto it = m_formats.find(key);
        if (it != m_formats.end())
            return it->second;
        lxw_format* format = workbook_add_format(m_book);
        format_set_font_size(format, fontSize);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        if (look.align == CellAlign::Left)
            format_set_align(format, LXW_ALIGN_LEFT);
        else if (look.align == CellAlign::Centre)
            format_set_align(format, LXW_ALIGN_CENTER);
        if (look.bold)
            format_set_bold(format);
        format_set_top(format, Border(look.top));
        format_set_bottom(format, Border(look.bottom));
        format_set_left(format, Border(look.left));
        format_set_right(format, Border(look.right));
        m_formats.emplace(key, format);
        return format;
    }

private:
    lxw_workbook* m_book;
    std::map<std::pair<int, double>, lxw_format*> m_formats;
};

// What is written to one cell: its content and format, and the lines on its edges.
struct CellOut {
    CWorkbookSheet::Position pos;
    const CWorkbookSheet::Cell* cell = nullptr;
    CellLook look;
};

// Every cell that has content or a format or lies beside a line, in row and column
// order: one pass over the cells and each line map, then a sort, so that no cell
// looks its edges up one by one.
std::vector<CellOut> CellsToWrite(const CWorkbookSheet& sheet)
{
    std::vector<CellOut> parts;
    // A line yields at most two parts, one for each cell it touches, so this is an upper bound.
    parts.reserve(sheet.Cells().size() + 2 * (sheet.HorizontalLines().size() + sheet.VerticalLines().size()));
    for (const auto& [pos, cell] : sheet.Cells()) {
        CellOut out{pos, &cell, {}};
        out.look.bold = cell.bold;
        out.look.align = cell.align;
        parts.push_back(out);
    }
    // A line at (5, 2) becomes the bottom of cell (4, 2) and the top of cell (5, 2), so both
    // neighbours agree. Row 0 has no cell above it and gives only the top part.
    for (const auto& [pos, style] : sheet.HorizontalLines()) {
        if (pos.first > 0) {
            parts.push_back({{pos.first - 1, pos.second}, nullptr, {}});
            parts.back().look.bottom = style;
        }
        parts.push_back({pos, nullptr, {}});
        parts.back().look.top = style;
    }
    // The same split sideways: right edge of the cell before, left edge of the cell itself, with
    // no left neighbour for column 0.
    for (const auto& [pos, style] : sheet.VerticalLines()) {
        if (pos.second > 0) {
            parts.push_back({{pos.first, pos.second - 1}, nullptr, {}});
            parts.back().look.right = style;
        }
        parts.push_back({pos, nullptr, {}});
        parts.back().look.left = style;
    }
    // The merge below compares a part only with the last merged cell, so parts of one position
    // must be adjacent.
    std::stable_sort(parts.begin(), parts.end(), [](const CellOut& a, const CellOut& b) { return a.pos < b.pos; });
    // Each field comes from one part only: merging takes whatever a part set.
    std::vector<CellOut> cells;
    cells.reserve(parts.size());
    for (const CellOut& part : parts) {
        if (cells.empty() || cells.back().pos != part.pos) {
            cells.push_back(part);
            continue;
        }
        CellOut& out = cells.back();
        // Only a part made from a stored cell carries content, bold and alignment; a line part
        // must not reset them to its defaults.
        if (part.cell) {
            out.cell = part.cell;
            out.look.bold = part.look.bold;
            out.look.align = part.look.align;
        }
        // None means that this part says nothing about the edge, so it must not wipe a line that
        // another part brought.
        for (auto field : {&CellLook::top, &CellLook::bottom, &CellLook::left, &CellLook::right})
            if (part.look.*field != LineStyle::None)
                out.look.*field = part.look.*field;
    }
    return cells;
}

std::string Utf8(const std::string& sjis) { return ToQt(sjis).toUtf8().toStdString(); }

} // namespace

CXlsxWorkbook::CXlsxWorkbook() = default;
CXlsxWorkbook::~CXlsxWorkbook() = default;

int CXlsxWorkbook::AddSheet(int after)
{
    // With three sheets, `after` 0 gives index 1 and the later sheets move up by one. References
    // to existing sheets stay valid, since the vector moves only the owning pointers.
    const size_t at = after < 0 || after >= SheetCount() ? m_sheets.size() : static_cast<size_t>(after) + 1;
    m_sheets.insert(m_sheets.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<CWorkbookSheet>());
    return static_cast<int>(at);
}

std::string CXlsxWorkbook::FitCellText(const std::string& utf8)
{
    // Characters are counted as code points, as the file's limit is.
    size_t count = 0, cut = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx; skipping them counts each code point
        // once and keeps the cut from splitting a character.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80)
            continue;
        // Remembers the byte offset after 32764 characters, which leaves room for the three dots.
        // A text of exactly 32767 characters never passes the limit and is returned whole.
        if (count == static_cast<size_t>(kMaxCellText) - 3)
            cut = i;
        if (++count > static_cast<size_t>(kMaxCellText))
            return utf8.substr(0, cut) + "...";
    }
    return utf8;
}

bool CXlsxWorkbook::Save(const std::string& fsPath, bool allowReadOnly)
{
    m_detail.clear();
    // The folder and all its contents are deleted when `work` goes out of scope, so it has to live
    // until CopyInto has finished.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/varnolt-book-XXXXXX")); // 0700
    if (!work.isValid()) {
        m_detail = "no work folder";
        SetLastSystemError(errno ? errno : EIO);
        return false;
    }
    const std::string workDir = work.path().toStdString();
    const std::string file = workDir + "/book.xlsx";
    // The target is not touched when rendering fails, because CopyInto is then not called.
    return Render(file, workDir) && CopyInto(file, fsPath, allowReadOnly);
}

bool CXlsxWorkbook::Render(const std::string& file, const std::string& workDir)
{
    lxw_workbook_options options{};
    // The library's tmpdir option is a non-const pointer, hence the writable copy. It keeps the
    // library's own temporary files inside the work folder too.
    std::string tmp = workDir;
    options.tmpdir = tmp.data();
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    if (!book) {
        m_detail = "workbook not created";
        SetLastSystemError(ENOMEM);
        return false;
    }
    FormatCache formats(book);
    std::vector<lxw_worksheet*> sheets;
    for (const auto& model : m_sheets) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, Utf8(model->Name()).c_str());
        if (!sheet) {
            m_detail = "sheet name refused: " + Utf8(model->Name());
            // Closing is also what frees the book, so this path needs it; a file it may write
            // disappears with the work folder.
            workbook_close(book);
            SetLastSystemError(EINVAL);
            return false;
        }
        sheets.push_back(sheet);
        // A header or width the file cannot take is left out; the sheet stands.
        if (!model->Header().empty())
            worksheet_set_header(sheet, Utf8(model->Header()).c_str());
        worksheet_set_default_row(sheet, model->RowHeight(), LXW_FALSE);
        // As the column format, this gives cells that are not written the sheet's font size in
        // columns with a set width.
        lxw_format* plain = formats.Get(CellLook{}, model->FontSize());
        for (const auto& [col, width] : model->ColumnWidths())
            worksheet_set_column(sheet, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col), width, plain);
        for (const CellOut& out : CellsToWrite(*model)) {
            const CWorkbookSheet::Cell* cell = out.cell;
            lxw_format* format = formats.Get(out.look, model->FontSize());
            const auto r = static_cast<lxw_row_t>(out.pos.first);
            const auto c = static_cast<lxw_col_t>(out.pos.second);
            // What remains for the blank branch is a cell with only bold or alignment set, or a
            // position that only borders a line.
            if (cell && cell->kind == CWorkbookSheet::Cell::Kind::Text)
                worksheet_write_string(sheet, r, c, FitCellText(Utf8(cell->text)).c_str(), format);
            else if (cell && cell->kind == CWorkbookSheet::Cell::Kind::Number)
                worksheet_write_number(sheet, r, c, cell->number, format);
            else
                worksheet_write_blank(sheet, r, c, format);
        }
    }
    // `sheets` has the order of m_sheets, so the index fits both. An index out of range activates
    // nothing.
    if (m_active >= 0 && m_active < static_cast<int>(sheets.size()))
        worksheet_activate(sheets[static_cast<size_t>(m_active)]);
    // The file is assembled and written here, so write errors show up only now. The book, its
    // sheets and the cached formats are gone afterwards, even on failure.
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        m_detail = lxw_strerror(rc);
        SetLastSystemError(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool CXlsxWorkbook::CopyInto(const std::string& from, const std::string& fsPath, bool allowReadOnly)
{
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) {
        m_detail = "rendered workbook missing";
        SetLastSystemError(errno);
        return false;
    }
    CSafeFileWriter out;
    bool ok = out.Open(fsPath, 0644, FileModePolicy::Keep, allowReadOnly);
    std::vector<char> chunk(1 << 20);
    while (ok) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
        // fread returns 0 both at the end and on an error; only ferror tells a complete copy from
        // a broken one.
        if (n == 0) {
            ok = !std::ferror(in);
            if (!ok)
                SetLastSystemError(EIO);
            break;
        }
        ok = out.Write(std::string_view(chunk.data(), n));
    }
    std::fclose(in);
    // Commit is reached only when every chunk was read and written, so a partial copy never
    // replaces the target.
    if (ok)
        ok = out.Commit();
    if (!ok) {
        m_detail = "workbook not written: " + fsPath;
        // Keeps a more exact code that is already recorded, and makes sure a failure does not
        // report 0.
        if (LastSystemError() == 0)
            SetLastSystemError(EIO);
    }
    return ok; // out's destructor removes its temporary on failure
}

} // namespace platform
