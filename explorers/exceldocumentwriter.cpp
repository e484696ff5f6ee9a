/*
 * Lays out object lists and object definitions on the sheets of a workbook held in memory, then
 * writes it to a file. StartExcel() comes first, because it makes the first sheet and the set of
 * used sheet names; the object's kind, and for a definition its name, must be set before a Write
 * call, which works on the current sheet. WriteDefinition() hands a row number from section to
 * section: a section writes its cells and returns the row where the next one begins. Zero instead
 * of a row means failure, with the text kept by Fail().
 */
#include "explorers/exceldocumentwriter.h"

#include "drivers/dbdriver.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "util/objkinds.h"

#include <QString>

#include <ctime>

using platform::LineStyle;
using platform::RangeEdge;

namespace {

// Columns count from 1, as rows do in this code; the cell helpers take one off both for the sheet,
// which counts from 0. As plain ints they allow steps such as E + 1 for F.
constexpr int A = 1, B = 2, C = 3, D = 4, E = 5, F = 6, G = 7, H = 8, I = 9;

constexpr const char* kFieldError = "ｵﾌﾞｼﾞｪｸﾄのﾌｨｰﾙﾄﾞ定義情報取得時にﾃﾞｰﾀﾍﾞｰｽｴﾗｰが発生しました。";
constexpr const char* kIndexError = "ｵﾌﾞｼﾞｪｸﾄのｲﾝﾃﾞｯｸｽ定義情報取得時にﾃﾞｰﾀﾍﾞｰｽｴﾗｰが発生しました。";
constexpr const char* kDetailError = "ｵﾌﾞｼﾞｪｸﾄの詳細情報取得時にﾃﾞｰﾀﾍﾞｰｽｴﾗｰが発生しました。";
constexpr const char* kSubListError = "ｵﾌﾞｼﾞｪｸﾄ情報取得中にｴﾗｰが発生しました。";
constexpr const char* kDeleteError = "既に存在しているﾌｧｲﾙを削除中にｴﾗｰが発生しました。";
constexpr const char* kSaveError = "Excelﾜｰｸﾌﾞｯｸを保存中にｴﾗｰが発生しました。";

// Line feeds become "," and the trailing commas go: "a\nb\nc\n" is "a,b,c".
std::string JoinLines(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '\n')
            c = ',';
    // Only the end is trimmed, so an empty line inside stays visible: "a\n\nb\n" gives "a,,b".
    // Text made of line feeds alone gives an empty string.
    while (!out.empty() && out.back() == ',')
        out.pop_back();
    return out;
}

// At most `bytes` bytes of `text`, never ending inside a double-byte character.
std::string CutBytes(const std::string& text, size_t bytes)
{
    size_t i = 0;
    while (i < text.size()) {
        // The step is a whole character: for "a" followed by a double-byte character and a limit
        // of 2, the next end would be 3, so only "a" is kept.
        const size_t next = i + platform::CharLength(text, i);
        if (next > bytes)
            break;
        i = next;
    }
    return text.substr(0, i);
}

// Folding goes through Unicode because the second byte of a double-byte character can look like an
// ASCII letter, which bytewise folding would change.
std::string Folded(const std::string& name) { return platform::FromQt(platform::ToQt(name).toCaseFolded()); }

} // namespace

CExcelDocumentWriter::CExcelDocumentWriter(CDbDriver& driver) : m_driver(driver) {}

CExcelDocumentWriter::~CExcelDocumentWriter()
{
    if (m_running)
        Quit();
}

// The result is always false, so a bool step can return it directly; steps that return a row write
// `Fail(...), 0` to turn it into the failure row.
bool CExcelDocumentWriter::Fail(const char* text, bool driverFailed)
{
    m_error = text;
    m_driver_failed = driverFailed;
    return false;
}

// ---------------------------------------------------------------- workbook steps

bool CExcelDocumentWriter::StartExcel()
{
    // No program is started: the workbook is an object in memory, and its first sheet is ready for
    // the object list or a single definition.
    m_book.AddSheet();
    m_sheet = 0;
    m_book.SetActiveSheet(0);
    // Stored in folded form, as TakeSheetName() looks names up; an object called HISTORY therefore
    // becomes HISTORY1.
    m_sheet_names = {"history"}; // a name the format keeps for itself
    m_running = true;
    return true;
}

void CExcelDocumentWriter::Quit() { m_running = false; }

bool CExcelDocumentWriter::AddSheet()
{
    // The current sheet's index goes in and the new sheet's index comes back; later cell calls
    // must reach the new sheet, so m_sheet changes before anything is written.
    m_sheet = m_book.AddSheet(m_sheet);
    m_book.SetActiveSheet(m_sheet);
    return true;
}

bool CExcelDocumentWriter::SelectFirstSheet()
{
    m_sheet = 0;
    m_book.SetActiveSheet(0);
    return true;
}

bool CExcelDocumentWriter::SaveWorkbook(const char* path)
{
    // Only Save() gets the file-system form of the path; the read-only test takes the internal
    // form. A null path counts as an empty one.
    const std::string fsPath = platform::ToFsPath(path ? path : "");
    // The old file stays until the new one is complete; one the user may not
    // write is refused, as deleting it would have been.
    if (platform::IsReadOnlyFile(path ? path : ""))
        return Fail(kDeleteError);
    if (!m_book.Save(fsPath))
        return Fail(kSaveError);
    return true;
}

// ---------------------------------------------------------------- cells

void CExcelDocumentWriter::SetColumnWidth(int firstCol, int lastCol, double width)
{
    Sheet().SetColumnWidth(firstCol - 1, lastCol - 1, width);
}

void CExcelDocumentWriter::DrawOutline(int col1, int row1, int col2, int row2, LineStyle style)
{
    // The sheet takes row before column, the helpers here column before row, so the arguments swap
    // places as well as dropping by one: A1 to I7 becomes (0, 0, 6, 8).
    Sheet().DrawOutline(row1 - 1, col1 - 1, row2 - 1, col2 - 1, style);
}

void CExcelDocumentWriter::SetBorder(int col1, int row1, int col2, int row2, RangeEdge edge, LineStyle style)
{
    Sheet().DrawEdge(row1 - 1, col1 - 1, row2 - 1, col2 - 1, edge, style);
}

void CExcelDocumentWriter::SetCellText(int col, int row, const std::string& text, bool bold, bool centred, bool left)
{
    platform::CWorkbookSheet& sheet = Sheet();
    sheet.SetText(row - 1, col - 1, text);
    // Centring wins when both flags are set. With neither flag the cell's alignment is not
    // touched, and a false `bold` does not remove bold set earlier.
    if (centred)
        sheet.SetAlign(row - 1, col - 1, platform::CellAlign::Centre);
    else if (left)
        sheet.SetAlign(row - 1, col - 1, platform::CellAlign::Left);
    if (bold)
        sheet.SetBold(row - 1, col - 1);
}

void CExcelDocumentWriter::SetBold(int col1, int row1, int col2, int row2)
{
    Sheet().SetBold(row1 - 1, col1 - 1, row2 - 1, col2 - 1);
}

void CExcelDocumentWriter::SetCellNumber(int col, int row, double number) { Sheet().SetNumber(row - 1, col - 1, number); }

void CExcelDocumentWriter::DrawBox(int col1, int row1, int col2, int row2)
{
    DrawOutline(col1, row1, col2, row2, LineStyle::Medium);
    // Divides the heading row from the data. In an empty table row1 equals row2, and this line
    // falls on the bottom of the outline.
    SetBorder(col1, row1, col2, row1, RangeEdge::Bottom, LineStyle::Medium);
}

void CExcelDocumentWriter::HeaderCell(int col, int row, const char* text, bool centred)
{
    // The text goes in without bold; callers set bold afterwards over the whole range of labels
    // with SetBold().
    SetCellText(col, row, text, false, centred);
}

// ---------------------------------------------------------------- sheet names

std::string CExcelDocumentWriter::TakeSheetName(const std::string& name)
{
    std::string base;
    for (size_t i = 0; i < name.size();) {
        const size_t len = platform::CharLength(name, i);
        const char c = name[i];
        // Only single-byte characters are tested, since the second byte of a double-byte one can
        // equal a backslash or a bracket, and replacing it would break the character.
        if (len == 1 && (c == ':' || c == '\\' || c == '/' || c == '?' || c == '*' || c == '[' || c == ']' || c == ' '))
            base += '_';
        else
            base.append(name, i, len);
        i += len;
    }
    // An apostrophe is no trail byte, so these never split a character.
    while (!base.empty() && base.front() == '\'')
        base.erase(0, 1);
    while (!base.empty() && base.back() == '\'')
        base.pop_back();
    if (base.empty())
        base = "_";
    const size_t limit = platform::CXlsxWorkbook::kMaxSheetName;
    // The three dots count towards the limit: were it 31, a 40-byte name would keep at most 28
    // bytes before them.
    const std::string first = base.size() <= limit ? base : CutBytes(base, limit - 3) + "...";
    std::string candidate = first;
    // Names that differ only in case collide, so after "Orders" the name "ORDERS" becomes
    // "ORDERS1" and a further "orders" becomes "orders2". Each try starts from `first`, not from
    // the last candidate, so digits do not pile up, and the cut makes room for the number within
    // the limit.
    for (int n = 1; m_sheet_names.count(Folded(candidate)); ++n) {
        const std::string number = std::to_string(n);
        candidate = CutBytes(first, limit - number.size()) + number;
    }
    m_sheet_names.insert(Folded(candidate));
    return candidate;
}

// ---------------------------------------------------------------- sheets

std::string CExcelDocumentWriter::KindName()
{
    std::string name;
    m_driver.GetObjectKindName(m_object_kind, name);
    return name;
}

std::string CExcelDocumentWriter::Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    // The date takes 10 characters and a terminating null, which fits the 16 bytes.
    std::strftime(text, sizeof text, "%Y/%m/%d", &local);
    return text;
}

void CExcelDocumentWriter::SetUpSheet(bool objectList)
{
    platform::CWorkbookSheet& sheet = Sheet();
    // "&C" names the centre part, where a header without one stands anyway, so
    // that every reader finds it.
    sheet.SetHeader(std::string("&C&\"ＭＳ Ｐゴシック,太字\"&14") + KindName() + (objectList ? "一覧" : "定義書"));
    sheet.SetRowHeight(12.75);
    sheet.SetFontSize(9);
    SetColumnWidth(A, A, 2.75);
    SetColumnWidth(B, B, 7.63);
    SetColumnWidth(C, C, 14);
    SetColumnWidth(D, D, 12);
    SetColumnWidth(E, I, 8.75);
    // The heading block ends at row 6 for a list and at row 7 for a definition, which has one more
    // row for the object's name.
    const int last = objectList ? 6 : 7;
    DrawOutline(A, 1, I, last, LineStyle::Medium);
    // Stopping two rows short leaves the last three rows as one open area for the summary: rows 4
    // to 6 with its label in row 5, or rows 5 to 7 with the label in row 6.
    SetBorder(A, 1, I, last - 2, RangeEdge::InsideHorizontal, LineStyle::Thin);
    SetBorder(A, 1, B, last, RangeEdge::Right, LineStyle::Thin);
    SetBorder(E, 1, G, last - 3, RangeEdge::InsideVertical, LineStyle::Thin);
    SetBorder(G, 1, I, 2, RangeEdge::InsideVertical, LineStyle::Thin);
}

bool CExcelDocumentWriter::WriteObjectList(const std::vector<std::string>& names)
{
    m_driver.SelectObjectKind(m_object_kind);
    Sheet().SetName(TakeSheetName(KindName() + "一覧"));
    SetUpSheet(true);
    std::string text;
    HeaderCell(A, 1, "    ｽｷｰﾏ名");
    HeaderCell(A, 2, "    ｼｽﾃﾑ名");
    HeaderCell(A, 3, "  ｻﾌﾞｼｽﾃﾑ名");
    HeaderCell(A, 5, "     概   要");
    SetBold(A, 1, A, 5);
    m_driver.GetDatabaseName(text);
    SetCellText(C, 1, text);
    SetCellText(C, 2, m_header.system);
    SetCellText(C, 3, m_header.sub_system);
    HeaderCell(F, 1, "作成日", true);
    HeaderCell(F, 2, "作成者", true);
    HeaderCell(F, 3, "DBMS", true);
    SetBold(F, 1, F, 3);
    // Read once for both date cells, so that they agree even if midnight passes in between.
    const std::string today = Today();
    SetCellText(G, 1, today, false, false, true);
    SetCellText(I, 1, today, false, false, true);
    SetCellText(G, 2, m_header.maker);
    // The string still holds the database name; emptying it keeps that name from showing as the
    // DBMS should the call leave the string alone.
    text.clear();
    m_driver.GetDbmsName(text);
    SetCellText(G, 3, text);
    SetCellText(H, 1, "最終更新日", true, true);
    SetCellText(H, 2, "承認者", true, true);
    SetBold(H, 1, H, 2);
    SetCellText(I, 2, m_header.approver);
    SetCellText(A, 8, "No");
    SetCellText(B, 8, m_util.GetSpaces(22) + "ｵﾌﾞｼﾞｪｸﾄ名");
    SetCellText(E, 8, m_util.GetSpaces(32) + "備             考");
    SetBold(A, 8, E, 8);
    int row = 9;
    for (const std::string& name : names) {
        // Data begins in row 9, so row - 8 numbers the objects from 1.
        SetCellNumber(A, row, row - 8);
        SetCellText(B, row, name);
        ++row;
    }
    // Three names end at row 11. With no names this is row 8, and the box encloses the heading
    // alone.
    const int last = row - 1;
    DrawBox(A, 8, I, last);
    SetBorder(A, 8, A, last, RangeEdge::Right, LineStyle::Thin);
    SetBorder(D, 8, D, last, RangeEdge::Right, LineStyle::Thin);
    // An inside line needs two data rows to lie between.
    if (names.size() >= 2)
        SetBorder(A, 9, I, last, RangeEdge::InsideHorizontal, LineStyle::Dotted);
    return true;
}

bool CExcelDocumentWriter::WriteDefinition()
{
    m_driver.SelectObjectKind(m_object_kind);
    // The kind and the object are selected before the sections run, because their driver calls
    // carry no object name of their own.
    m_driver.SelectObject(m_object_name.c_str());
    Sheet().SetName(TakeSheetName(m_object_name));
    SetUpSheet(false);
    HeaderCell(A, 1, "  ｵﾌﾞｼﾞｪｸﾄ名");
    HeaderCell(A, 2, "    ｽｷｰﾏ名");
    HeaderCell(A, 3, "    ｼｽﾃﾑ名");
    HeaderCell(A, 4, "  ｻﾌﾞｼｽﾃﾑ名");
    HeaderCell(A, 6, "     概   要");
    SetBold(A, 1, A, 7);
    std::string text;
    SetCellText(C, 1, m_object_name);
    m_driver.GetDatabaseName(text);
    SetCellText(C, 2, text);
    SetCellText(C, 3, m_header.system);
    SetCellText(C, 4, m_header.sub_system);
    HeaderCell(F, 1, "作成日", true);
    HeaderCell(F, 2, "作成者", true);
    HeaderCell(F, 3, "DBMS", true);
    // The record-length label appears for these three kinds only; its value cell G4 is written
    // empty below.
    if (m_object_kind == OBJKIND_TABLE || m_object_kind == OBJKIND_SYSTEM_TABLE || m_object_kind == OBJKIND_ALIAS)
        HeaderCell(F, 4, "ﾚｺｰﾄﾞ長", true);
    SetBold(F, 1, F, 4);
    const std::string today = Today();
    SetCellText(G, 1, today, false, false, true);
    SetCellText(I, 1, today, false, false, true);
    SetCellText(G, 2, m_header.maker);
    text.clear();
    m_driver.GetDbmsName(text);
    SetCellText(G, 3, text);
    SetCellText(G, 4, "", false, false, true);
    HeaderCell(H, 1, "最終更新日", true);
    HeaderCell(H, 2, "承認者", true);
    SetBold(H, 1, H, 2);
    SetCellText(I, 2, m_header.approver);

    const int layout = m_util.GetDefinitionKind(m_object_kind);
    int row = 9;
    // The assignment inside the condition both moves `row` on and tests it. Sections start at row
    // 9 or lower down the sheet, so 0 can never be a real row.
    if (LayoutHasFields(layout) && (row = WriteFields(row)) == 0)
        return false;
    if (LayoutHasIndexes(layout) && (row = WriteIndexes(row)) == 0)
        return false;
    CDbPropertyList list;
    // Has to run before the source and member sections, which take their text from the `list`
    // filled here.
    if ((row = WriteDetails(row, list)) == 0)
        return false;
    if (LayoutHasSource(layout))
        row = WriteSource(row, list.m_source);
    if (LayoutHasMembers(layout))
        row = WriteMemberList(row, list.m_detail);
    const int sublists = LayoutSubListCount(layout);
    for (int x = 0; x < sublists; ++x) {
        row = WriteSubList(row, layout, x);
        if (row == 0)
            return false;
        // A negative row is a cancel, not an error, so no error text is set; RunList() then finds
        // its own flag raised.
        if (row < 0)
            return true; // cancelled: the sheet ends here
    }
    // Column widths hold for the whole sheet, so these also apply to the heading block that
    // SetUpSheet() laid out with other widths.
    if (layout == DEFLAYOUT_RESOURCE_PLAN) {
        SetColumnWidth(A, A, 12.5);
        SetColumnWidth(B, I, 8.25);
    }
    return true;
}

int CExcelDocumentWriter::WriteFields(int row)
{
    const int title = row, heading = row + 1;
    SetCellText(A, title, "フィールド定義");
    SetCellText(A, heading, "No", false, true);
    SetCellText(B, heading, m_util.GetSpaces(13) + "ﾌｨｰﾙﾄﾞ名");
    SetCellText(D, heading, "型", false, true);
    // The driver says which optional columns exist. The heading and every data row must skip the
    // same ones, or values would stand under the wrong caption.
    const bool length = m_driver.HasColumnLength(), def = m_driver.HasColumnDefault(),
               key = m_driver.HasColumnKey(), comment = m_driver.HasColumnComment();
    int col = E;
    if (length)
        SetCellText(col++, heading, "長さ", false, true);
    SetCellText(col++, heading, "NOT NULL", false, true);
    if (def)
        SetCellText(col++, heading, "ﾃﾞﾌｫﾙﾄ値", false, true);
    if (key)
        SetCellText(col++, heading, "ｷｰ", false, true);
    // The first column after the captions written so far. With length and default but no key, E is
    // the length, F NOT NULL, G the default, and remarks start at H.
    const int remarks = col;
    if (remarks == H)
        SetCellText(H, heading, m_util.GetSpaces(15) + "備       考");
    else if (remarks < H)
        SetCellText(remarks, heading, m_util.GetSpaces(34) + "備       考");
    SetBold(A, title, I, heading);

    int r = heading + 1;
    for (int number = 1;; ++number, ++r) {
        CDbColumnDef def_;
        const int rc = m_driver.NextColumnDefinition(def_);
        // An error gives up the whole definition; any other code but DBRES_OK just ends the list.
        if (rc == DBRES_ERROR)
            return Fail(kFieldError, true), 0;
        if (rc != DBRES_OK)
            break;
        SetCellNumber(A, r, number);
        SetCellText(B, r, def_.m_name);
        SetCellText(D, r, def_.m_type);
        int c = E;
        if (length)
            SetCellText(c++, r, def_.m_length);
        SetCellText(c++, r, def_.m_not_null, false, true);
        if (def)
            SetCellText(c++, r, def_.m_default);
        if (key)
            SetCellText(c++, r, def_.m_key);
        // The comment takes the next free column, and is dropped if that would lie beyond I, the
        // right edge of the box.
        if (comment && c <= I)
            SetCellText(c, r, def_.m_comment);
    }
    // With no fields `last` equals `heading`, so the box holds the heading row alone and the next
    // section still starts two rows below.
    const int last = r - 1;
    DrawBox(A, heading, I, last);
    SetBorder(A, heading, A, last, RangeEdge::Right, LineStyle::Thin);
    SetBorder(C, heading, G, last, RangeEdge::InsideVertical, LineStyle::Thin);
    // Remarks that start at G run on to I, so a line at the right of G would cut through them.
    if (remarks != G)
        SetBorder(G, heading, G, last, RangeEdge::Right, LineStyle::Thin);
    // True from two data rows on: with the heading in row 10 and fields in rows 11 and 12, the
    // difference is 2.
    if (last - heading >= 2)
        SetBorder(A, heading + 1, I, last, RangeEdge::InsideHorizontal, LineStyle::Dotted);
    return last + 2;
}

int CExcelDocumentWriter::WriteIndexes(int row)
{
    const int title = row, heading = row + 1;
    SetCellText(A, title, "インデックス定義");
    SetCellText(A, heading, m_util.GetSpaces(15) + "ｲﾝﾃﾞｯｸｽ名");
    SetCellText(D, heading, "ﾌﾟﾗｲﾏﾘｷｰ", false, true);
    SetCellText(E, heading, "ﾕﾆｰｸｷｰ", false, true);
    SetCellText(F, heading, m_util.GetSpaces(27) + "対象ﾌｨｰﾙﾄﾞ");
    SetBold(A, title, I, heading);
    int r = heading + 1;
    for (;; ++r) {
        CDbIndexDef index;
        const int rc = m_driver.NextIndexDefinition(index);
        if (rc == DBRES_ERROR)
            return Fail(kIndexError, true), 0;
        if (rc != DBRES_OK)
            break;
        SetCellText(A, r, index.m_name);
        SetCellText(D, r, index.m_primary);
        SetCellText(E, r, index.m_unique);
        // The index's fields arrive one to a line; joined with commas they fit one cell, which
        // keeps each index to one row.
        SetCellText(F, r, JoinLines(index.m_columns));
    }
    const int last = r - 1;
    DrawBox(A, heading, I, last);
    SetBorder(C, heading, F, last, RangeEdge::InsideVertical, LineStyle::Thin);
    if (last - heading >= 2)
        SetBorder(A, heading + 1, I, last, RangeEdge::InsideHorizontal, LineStyle::Dotted);
    // Leaves one blank row: a table ending at row 15 puts the next title at row 17.
    return last + 2;
}

int CExcelDocumentWriter::WriteDetails(int row, CDbPropertyList& list)
{
    const int title = row, heading = row + 1;
    SetCellText(A, title, "詳細情報");
    SetCellText(A, heading, m_util.GetSpaces(15) + "詳細情報名");
    SetCellText(D, heading, m_util.GetSpaces(53) + "詳細内容");
    SetBold(A, title, I, heading);
    // One call brings all the properties, and also the source and detail texts that
    // WriteDefinition() passes to later sections. Only DBRES_ERROR stops here; after other codes
    // the rows in `list` are written as they stand.
    if (m_driver.GetObjectProperties(list) == DBRES_ERROR)
        return Fail(kDetailError, true), 0;
    int r = heading + 1;
    for (int i = 0; i < list.m_count; ++i, ++r) {
        SetCellText(A, r, list.m_label[static_cast<size_t>(i)]);
        SetCellText(D, r, list.m_value[static_cast<size_t>(i)], false, false, true);
    }
    const int last = r - 1;
    DrawBox(A, heading, I, last);
    SetBorder(C, heading, C, last, RangeEdge::Right, LineStyle::Thin);
    if (last - heading >= 2)
        SetBorder(A, heading + 1, I, last, RangeEdge::InsideHorizontal, LineStyle::Dotted);
    return last + 2;
}

int CExcelDocumentWriter::WriteSource(int row, const std::string& source)
{
    SetCellText(A, row, "ソース情報", true);
    const int heading = row + 1;
    SetCellText(A, heading, m_util.GetSpaces(75) + "ｿｰｽｺｰﾄﾞ", true);
    int r = heading + 1;
    // CR LF and a lone CR end a line as LF does; empty lines are left out.
    size_t start = 0;
    // Start may equal the size, after a final line end or for empty text; that pass writes nothing
    // and ends the loop. "a\r\n\nb" gives two rows, "a" and "b".
    while (start <= source.size()) {
        size_t end = source.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = source.size();
        if (end > start)
            SetCellText(A, r++, source.substr(start, end - start));
        // Steps onto the LF of a CR LF pair, so that the pair counts as one line end.
        if (end < source.size() && source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    const int last = r - 1;
    DrawBox(A, heading, I, last);
    return last + 2;
}

int CExcelDocumentWriter::WriteMemberList(int row, const std::string& detail)
{
    std::string caption;
    m_util.GetMemberListCaption(m_object_kind, caption);
    SetCellText(A, row, caption, true);
    SetCellText(A, row + 1, m_util.GetSpaces(73) + caption, true);
    // All members share one cell, so the section has a fixed height: title, heading, one data row
    // and a blank row, hence row + 4.
    SetCellText(A, row + 2, JoinLines(detail));
    DrawBox(A, row + 1, I, row + 2);
    return row + 4;
}

int CExcelDocumentWriter::WriteSubList(int row, int layout, int index)
{
    static const char* const kUserCaptions[] = {"ロール情報", "システム権限情報", "オブジェクト権限情報",
                                                "リソース消費グループ情報", "割当権限情報"};
    static const char* const kPlanCaptions[] = {"配分情報", "並列処理情報"};
    const int title = row;
    // The index must lie within the chosen caption table: 0 to 1 for a resource plan, 0 to 4
    // otherwise.
    SetCellText(A, title, layout == DEFLAYOUT_RESOURCE_PLAN ? kPlanCaptions[index] : kUserCaptions[index]);
    SetBold(A, title, I, title + 1);
    m_driver.SelectSubList(index);
    int r = title + 1;
    std::vector<int> captionCols;
    // The first row the driver returns holds the captions; `captions` is true for that pass alone,
    // and the rows after it are data.
    for (bool captions = true;; captions = false, ++r) {
        std::vector<std::string> cells;
        const int rc = m_driver.NextSubListRow(cells);
        if (rc == DBRES_ERROR)
            return Fail(kSubListError, true), 0;
        // -1 keeps a cancel apart from the 0 of a failure; the rows written so far remain without
        // a box.
        if (rc == DBRES_CANCELLED)
            return -1;
        if (rc != DBRES_OK)
            break;
        // Few cells are spread over the width of A to I; for row sizes without a table here, the
        // cells go side by side from A.
        static const int k2[] = {A, F}, k3[] = {A, D, G}, k5[] = {A, C, D, F, H};
        std::vector<int> cols;
        if (cells.size() == 2)
            cols.assign(std::begin(k2), std::end(k2));
        else if (cells.size() == 3)
            cols.assign(std::begin(k3), std::end(k3));
        else if (cells.size() == 5)
            cols.assign(std::begin(k5), std::end(k5));
        else
            for (size_t i = 0; i < cells.size(); ++i)
                cols.push_back(A + static_cast<int>(i));
        if (!captions && layout != DEFLAYOUT_RESOURCE_PLAN && index == 4)
            for (size_t i = 2; i < cols.size(); ++i)
                ++cols[i];
        // A two-cell data row goes to A and I, while its second caption stays at F.
        if (!captions && layout == DEFLAYOUT_RESOURCE_PLAN && index == 1 && cols.size() >= 2)
            cols[1] += 3;
        for (size_t i = 0; i < cells.size() && i < cols.size(); ++i)
            if (cols[i] <= 26)
                SetCellText(cols[i], r, cells[i]);
        if (captions)
            captionCols = cols;
    }
    const int caption = title + 1, last = r - 1;
    // Without even a caption row there is nothing to frame, and only the title stays.
    if (last >= caption) {
        DrawBox(A, caption, I, last);
        if (last - caption >= 2)
            SetBorder(A, caption + 1, I, last, RangeEdge::InsideHorizontal, LineStyle::Dotted);
        for (size_t i = 1; i < captionCols.size(); ++i)
            if (captionCols[i] <= I)
                SetBorder(captionCols[i], caption, captionCols[i], last, RangeEdge::Left, LineStyle::Thin);
    }
    return (last >= caption ? last : title) + 2;
}
