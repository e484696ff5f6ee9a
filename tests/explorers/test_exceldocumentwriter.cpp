// The definition-document writer: the sheets it builds from a scripted catalogue,
// its sheet names, and the saved workbook as a spreadsheet reader sees it.
#include "explorers/exceldocumentwriter.h"
#include "fakecatalogdriver.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "testexplorerhost.h"
#include "util/objkinds.h"
#include "workbookreader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using platform::LineStyle;

namespace {

// (row, column) 0-based of an address such as "C10".
std::pair<int, int> Address(const std::string& a)
{
    // Takes one column letter, A to Z, followed by the row number. "C10" gives row 10 - 1 = 9 and
    // column 'C' - 'A' = 2; a two-letter column would be misread.
    return {std::stoi(a.substr(1)) - 1, a[0] - 'A'};
}

// Each test scripts objects in the fake driver, lets a writer build sheets from them and inspects
// the workbook in memory, without saving. Tests that compare several first sheets make a new
// writer for each, since a writer keeps its workbook and the sheet names it has given out. The
// order for every writer is StartExcel, then kind and name, then the write.
class ExcelWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host.Install(&m_driver);
        // The order matters: the four texts land in C3, C4, G2 and I2 of a definition sheet, as
        // the header test checks.
        m_writer.SetHeaderTexts({"sys", "sub", "maker", "approver"});
        // StartExcel provides the first sheet, so a write can follow without AddSheet.
        ASSERT_TRUE(m_writer.StartExcel());
    }
    void TearDown() override { m_host.Uninstall(); }

    const platform::CWorkbookSheet& Sheet(int i = 0) { return m_writer.Workbook().Sheet(i); }
    std::string Text(const std::string& a, int sheet = 0)
    {
        const auto [r, c] = Address(a);
        const auto* cell = Sheet(sheet).CellAt(r, c);
        // A cell that does not exist reads as empty text, so comparing with "" does not tell a
        // missing cell from an empty one.
        return cell ? cell->text : "";
    }
    double Number(const std::string& a)
    {
        const auto [r, c] = Address(a);
        const auto* cell = Sheet().CellAt(r, c);
        return cell && cell->kind == platform::CWorkbookSheet::Cell::Kind::Number ? cell->number : -1;
    }
    // The line under the cell, and the one right of it.
    LineStyle Under(const std::string& a)
    {
        const auto [r, c] = Address(a);
        // Horizontal line n runs along the top of row n, so the line under a cell has the next
        // index: "C4" is row 3, and its lower line is number 4.
        return Sheet().HorizontalLine(r + 1, c);
    }
    LineStyle RightOf(const std::string& a)
    {
        const auto [r, c] = Address(a);
        return Sheet().VerticalLine(r, c + 1);
    }
    // Writes the definition of `name` (kind) on the first sheet.
    bool Define(int kind, const std::string& name)
    {
        // Kind and name are state of the writer and must both be set before WriteDefinition, which
        // uses them to choose the layout and to read the object.
        m_writer.SetObjectKind(kind);
        m_writer.SetObjectName(name.c_str());
        return m_writer.WriteDefinition();
    }

    // Declared before the writer, which holds on to it from construction, so that the driver is
    // built first and destroyed last.
    CFakeCatalogDriver m_driver;
    CTestExplorerHost m_host;
    CExcelDocumentWriter m_writer{m_driver};
};

TEST_F(ExcelWriterTest, ObjectListRowsAndLinesFollowTheNumberOfNames)
{
    struct Case {
        std::vector<std::string> names;
        LineStyle underFirst; // the line under the first name row
    };
    // With no name there is no name row and no line; with one, its lower line is the box's own
    // bottom edge; with two, a dotted line separates the rows.
    for (const Case& c : {Case{{}, LineStyle::None}, Case{{"emp"}, LineStyle::Medium},
                          Case{{"emp", "dept"}, LineStyle::Dotted}}) {
        CExcelDocumentWriter writer(m_driver);
        ASSERT_TRUE(writer.StartExcel());
        writer.SetObjectKind(OBJKIND_TABLE);
        ASSERT_TRUE(writer.WriteObjectList(c.names));
        const auto& sheet = writer.Workbook().Sheet(0);
        EXPECT_EQ(sheet.Name(), "kind0一覧");
        EXPECT_EQ(sheet.Header(), "&C&\"ＭＳ Ｐゴシック,太字\"&14kind0一覧");
        EXPECT_EQ(sheet.CellAt(7, 0)->text, "No");
        EXPECT_TRUE(sheet.CellAt(7, 1)->bold);
        // Row 7 holds the headings and the names start at row 8. Two names give 9; no names give
        // 7, the heading row itself.
        const int last = 7 + static_cast<int>(c.names.size()); // 0-based row of the last name
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(sheet.CellAt(8 + static_cast<int>(i), 0)->number, double(i + 1));
            EXPECT_EQ(sheet.CellAt(8 + static_cast<int>(i), 1)->text, c.names[i]);
        }
        // The box: medium under the heading row and around, thin after A and D.
        EXPECT_EQ(sheet.HorizontalLine(8, 4), LineStyle::Medium);
        EXPECT_EQ(sheet.HorizontalLine(last + 1, 8), LineStyle::Medium);
        EXPECT_EQ(sheet.VerticalLine(last, 9), LineStyle::Medium);
        EXPECT_EQ(sheet.VerticalLine(last, 1), LineStyle::Thin);
        EXPECT_EQ(sheet.VerticalLine(last, 4), LineStyle::Thin);
        EXPECT_EQ(sheet.HorizontalLine(9, 3), c.underFirst);
        // Nothing may be written below the last name, since a stray cell would lengthen the sheet.
        EXPECT_EQ(sheet.LastRow(), last);
    }
}

TEST_F(ExcelWriterTest, HeaderBlockOfADefinitionSheet)
{
    // An object without fields, indexes or details is enough, because the header block does not
    // depend on them.
    m_driver.m_objects["emp"] = {};
    ASSERT_TRUE(Define(OBJKIND_TABLE, "emp"));
    EXPECT_EQ(Text("C1"), "emp");
    EXPECT_EQ(Text("C3"), "sys");
    EXPECT_EQ(Text("C4"), "sub");
    EXPECT_EQ(Text("G2"), "maker");
    EXPECT_EQ(Text("I2"), "approver");
    EXPECT_EQ(Text("F4"), "ﾚｺｰﾄﾞ長");
    // The date is that of the run, so its length is checked and not its value.
    EXPECT_EQ(Text("G1").size(), 10u); // yyyy/mm/dd
    EXPECT_EQ(Text("G1"), Text("I1"));
    EXPECT_EQ(Sheet().RowHeight(), 12.75);
    EXPECT_EQ(Sheet().FontSize(), 9);
    EXPECT_EQ(Sheet().ColumnWidths().at(1), 7.63);
    // The block ends with row 7, so its outline passes under I7 while the thin inside lines have
    // stopped above.
    EXPECT_EQ(Under("I7"), LineStyle::Medium);   // the block's outline
    EXPECT_EQ(Under("C4"), LineStyle::Thin); // inside lines of rows 1 to 5
    EXPECT_EQ(Under("C5"), LineStyle::None);
    EXPECT_EQ(RightOf("B7"), LineStyle::Thin);
    EXPECT_EQ(RightOf("G2"), LineStyle::Thin);
    EXPECT_EQ(RightOf("G3"), LineStyle::None);
    // A view has no record length.
    m_driver.m_objects["v"] = {};
    CExcelDocumentWriter view(m_driver);
    view.StartExcel();
    view.SetObjectKind(OBJKIND_VIEW);
    view.SetObjectName("v");
    ASSERT_TRUE(view.WriteDefinition());
    // The cell is F4, which carries the record length caption for a table. For a view it is
    // present but empty.
    EXPECT_EQ(view.Workbook().Sheet(0).CellAt(3, 5)->text, "");
}

TEST_F(ExcelWriterTest, FieldHeadingsFollowTheDriversColumnFlags)
{
    struct Case {
        const char* what;
        bool length, def, key, comment;
        std::vector<std::pair<std::string, std::string>> headings; // address, text
        LineStyle rightOfG;
    };
    // The remarks heading is centred by leading spaces, not by alignment. Starting in G it has a
    // wider area to cover than in H, hence 34 spaces and not 15.
    const std::string remarksH = std::string(15, ' ') + "備       考";
    const std::string remarksG = std::string(34, ' ') + "備       考";
    // Length, default, key and comment are optional and NOT NULL is not, so the headings close up
    // to the left. Without a length NOT NULL moves from F to E; with all four the key takes H and
    // the remarks start in I, whose heading stays empty.
    const Case cases[] = {
        {"MySQL", false, true, true, true,
         {{"E10", "NOT NULL"}, {"F10", "ﾃﾞﾌｫﾙﾄ値"}, {"G10", "ｷｰ"}, {"H10", remarksH}}, LineStyle::Thin},
        {"ODBC", true, false, false, true, {{"E10", "長さ"}, {"F10", "NOT NULL"}, {"G10", remarksG}}, LineStyle::None},
        {"PostgreSQL", true, true, false, true,
         {{"E10", "長さ"}, {"F10", "NOT NULL"}, {"G10", "ﾃﾞﾌｫﾙﾄ値"}, {"H10", remarksH}}, LineStyle::Thin},
        {"all four", true, true, true, true,
         {{"E10", "長さ"}, {"F10", "NOT NULL"}, {"G10", "ﾃﾞﾌｫﾙﾄ値"}, {"H10", "ｷｰ"}, {"I10", ""}}, LineStyle::Thin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The writer takes its columns from these driver flags and not from the fields, which
        // carry a value for every column in each case.
        m_driver.m_column_length = c.length;
        m_driver.m_column_default = c.def;
        m_driver.m_column_key = c.key;
        m_driver.m_column_comment = c.comment;
        CDbColumnDef id;
        id.m_name = "id", id.m_type = "int", id.m_length = "4", id.m_not_null = "NOT NULL", id.m_default = "=SUM(1)",
        id.m_key = "PRI", id.m_comment = "番号";
        // A copy with another name gives a second row, needed for the dotted line between fields.
        CDbColumnDef name = id;
        name.m_name = "name";
        m_driver.m_objects["t"].columns = {id, name};
        CExcelDocumentWriter writer(m_driver);
        writer.StartExcel();
        writer.SetObjectKind(OBJKIND_TABLE);
        writer.SetObjectName("t");
        ASSERT_TRUE(writer.WriteDefinition());
        const auto& sheet = writer.Workbook().Sheet(0);
        auto text = [&](const std::string& a) {
            const auto [r, col] = Address(a);
            const auto* cell = sheet.CellAt(r, col);
            return cell ? cell->text : "";
        };
        EXPECT_EQ(text("A9"), "フィールド定義");
        EXPECT_EQ(text("D10"), "型");
        for (const auto& [address, heading] : c.headings)
            EXPECT_EQ(text(address), heading) << address;
        EXPECT_EQ(sheet.CellAt(10, 0)->number, 1);
        EXPECT_EQ(text("B12"), "name");
        // The comment stands in the remarks column, the one after the headings.
        const char* remarksCol = c.headings.back().first.c_str();
        // The last heading in each case is the remarks column, so its letter with row 11 is the
        // first field's comment: "H10" leads to "H11".
        EXPECT_EQ(text(std::string(1, remarksCol[0]) + "11"), "番号");
        EXPECT_EQ(sheet.VerticalLine(10, 7), c.rightOfG);
        EXPECT_EQ(sheet.HorizontalLine(11, 2), LineStyle::Dotted); // two rows
        EXPECT_EQ(sheet.HorizontalLine(12, 8), LineStyle::Medium);
        // Indexes follow one blank row after the fields.
        EXPECT_EQ(text("A14"), "インデックス定義");
    }
}

TEST_F(ExcelWriterTest, IndexesSourceMemberListAndDetails)
{
    CFakeObject table;
    table.indexes = {{}, {}};
    // The driver separates column names with line feeds and may end with one. The writer joins
    // them with commas and leaves none at the end.
    table.indexes[0].m_name = "pk", table.indexes[0].m_columns = "a\nb\nc\n", table.indexes[0].m_primary = "true";
    table.indexes[1].m_name = "ix", table.indexes[1].m_columns = "b";
    table.properties = {{"所有者", "scott"}, {"件数", "=1+1"}};
    m_driver.m_objects["t"] = table;
    ASSERT_TRUE(Define(OBJKIND_TABLE, "t"));
    // No fields: the field box covers its heading row only (row 10), indexes at 12.
    EXPECT_EQ(Text("A12"), "インデックス定義");
    EXPECT_EQ(Text("A14"), "pk");
    EXPECT_EQ(Text("F14"), "a,b,c");
    EXPECT_EQ(Text("D14"), "true");
    EXPECT_EQ(Text("F15"), "b");
    // The rows add up: index title 12, headings 13, two indexes in 14 and 15, a blank row 16, then
    // this title. Its headings take row 18 and the details begin in row 19.
    EXPECT_EQ(Text("A17"), "詳細情報");
    EXPECT_EQ(Text("A19"), "所有者");
    // A value that begins with an equals sign must arrive as text and must not be turned into a
    // formula.
    EXPECT_EQ(Text("D20"), "=1+1");
    EXPECT_EQ(RightOf("C20"), LineStyle::Thin);

    // A function with source: fields none, details, then the source without blank lines.
    m_driver.m_view_source = true;
    CFakeObject view;
    // The text mixes all three line endings with empty lines. Four lines remain, each in a row of
    // its own.
    view.source = "select 1\r\n\r\nfrom t\rwhere x\n\nend\r\n";
    m_driver.m_objects["v"] = view;
    CExcelDocumentWriter writer(m_driver);
    writer.StartExcel();
    writer.SetObjectKind(OBJKIND_VIEW); // layout 2: fields and source
    writer.SetObjectName("v");
    ASSERT_TRUE(writer.WriteDefinition());
    const auto& sheet = writer.Workbook().Sheet(0);
    std::vector<std::string> column;
    for (int r = 0; r <= sheet.LastRow(); ++r)
        if (const auto* cell = sheet.CellAt(r, 0))
            column.push_back(cell->text);
    // What comes before the source is of no interest here, so the last six entries are taken: the
    // section title, its heading and the four lines.
    const std::vector<std::string> tail(column.end() - 6, column.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ソース情報", std::string(75, ' ') + "ｿｰｽｺｰﾄﾞ", "select 1", "from t",
                                              "where x", "end"}));

    // A tablespace: details and its member list, joined with commas.
    CFakeObject space;
    space.detail = "users.dbf\nusers2.dbf\n";
    m_driver.m_objects["users"] = space;
    CExcelDocumentWriter member(m_driver);
    member.StartExcel();
    member.SetObjectKind(OBJKIND_INDEX); // layout 5 without index source
    member.SetObjectName("users");
    ASSERT_TRUE(member.WriteDefinition());
    const auto& ms = member.Workbook().Sheet(0);
    // Counted from the bottom: the joined list is the last row, its heading stands above it and
    // the section title above that. The test then needs no knowledge of the sections before.
    const int last = ms.LastRow();
    EXPECT_EQ(ms.CellAt(last, 0)->text, "users.dbf,users2.dbf");
    EXPECT_EQ(ms.CellAt(last - 2, 0)->text, "対象ﾌｨｰﾙﾄﾞ");
    EXPECT_TRUE(ms.CellAt(last - 1, 0)->bold);
}

TEST_F(ExcelWriterTest, SubListCellsGoToTheirColumns)
{
    using Rows = std::vector<std::vector<std::string>>;
    CFakeObject user;
    // In each sub-list the first row holds the captions and the rest are data, and the number of
    // cells decides which columns they use. The empty one shows that a sub-list without rows does
    // not upset those after it.
    user.sublists = {
        Rows{{"ロール", "管理"}, {"dba", "r0"}},
        Rows{{"権限", "管理", "既定"}, {"CREATE", "NO", "r1"}},
        Rows{{"o", "p", "q", "r", "s"}, {"1", "2", "3", "4", "5"}, {"6", "7", "8", "9", "10"}},
        Rows{},
        Rows{{"a", "b", "c", "d", "e"}, {"u1", "u2", "u3", "u4", "u5"}},
    };
    m_driver.m_objects["scott"] = user;
    ASSERT_TRUE(Define(OBJKIND_ORACLE_USER, "scott")); // layout 7
    std::map<std::string, std::string> at;
    for (const auto& [pos, cell] : Sheet().Cells())
        if (pos.first >= 8 && !cell.text.empty())
            at[std::string(1, char('A' + pos.second)) + std::to_string(pos.first + 1)] = cell.text;
    // Gives the column letter of the first cell with that text, or "?" if there is none. The
    // markers must be unique among the scripted cells, otherwise the first address in string order
    // would win.
    auto find = [&](const std::string& text) {
        for (const auto& [address, t] : at)
            if (t == text)
                return address.substr(0, 1);
        return std::string("?");
    };
    EXPECT_EQ(find("r0"), "F");      // two cells: A and F
    EXPECT_EQ(find("r1"), "G");      // three: A, D and G
    EXPECT_EQ(find("r"), "F");       // five: A, C, D, F and H
    EXPECT_EQ(find("10"), "H");
    EXPECT_EQ(find("c"), "D");       // sub-list 4: captions as they are,
    // The captions use A, C, D, F and H. From the third cell on the data moves one to the right,
    // so "u3" goes from D to E and "u5" from H to I.
    EXPECT_EQ(find("u3"), "E");      // data after the second cell one column right
    EXPECT_EQ(find("u5"), "I");
    EXPECT_EQ(find("割当権限情報"), "A");

    // Layout 9: the second data cell of sub-list 1 three columns right; narrow columns.
    CFakeObject plan;
    plan.sublists = {Rows{{"x", "y"}, {"1", "2"}}, Rows{{"m", "n"}, {"3", "4"}}};
    m_driver.m_objects["plan"] = plan;
    CExcelDocumentWriter writer(m_driver);
    writer.StartExcel();
    writer.SetObjectKind(OBJKIND_RESOURCE_PLAN);
    writer.SetObjectName("plan");
    ASSERT_TRUE(writer.WriteDefinition());
    const auto& sheet = writer.Workbook().Sheet(0);
    const int last = sheet.LastRow();
    // The only data row is the last row of the sheet, and its captions stand directly above it.
    // The shift applies to data, so "4" and its caption "n" are in different columns.
    EXPECT_EQ(sheet.CellAt(last, 8)->text, "4");   // F + 3 = I
    EXPECT_EQ(sheet.CellAt(last - 1, 5)->text, "n"); // the caption stays in F
    EXPECT_EQ(sheet.ColumnWidths().at(0), 12.5);
    EXPECT_EQ(sheet.ColumnWidths().at(8), 8.25);
}

TEST_F(ExcelWriterTest, CatalogueFailuresFailTheSheet)
{
    struct Case {
        const char* what;
        CFakeObject object;
        const char* error;
        int kind;
    };
    CFakeObject columns, properties, sublist, cancelled;
    columns.fail_columns = true;
    properties.fail_properties = true;
    sublist.fail_sublist = 2;
    cancelled.cancel_sublist = 1;
    // A null error marks the case in which the sheet is expected to succeed.
    const Case cases[] = {
        {"fields", columns, "ｵﾌﾞｼﾞｪｸﾄのﾌｨｰﾙﾄﾞ定義情報取得時にﾃﾞｰﾀﾍﾞｰｽｴﾗｰが発生しました。", OBJKIND_TABLE},
        {"details", properties, "ｵﾌﾞｼﾞｪｸﾄの詳細情報取得時にﾃﾞｰﾀﾍﾞｰｽｴﾗｰが発生しました。", OBJKIND_TABLE},
        {"sub-list", sublist, "ｵﾌﾞｼﾞｪｸﾄ情報取得中にｴﾗｰが発生しました。", OBJKIND_ROLE},
        {"cancelled sub-list", cancelled, nullptr, OBJKIND_ROLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The object is replaced under the same name, so each case begins without the failure of
        // the one before.
        m_driver.m_objects["o"] = c.object;
        CExcelDocumentWriter writer(m_driver);
        writer.StartExcel();
        writer.SetObjectKind(c.kind);
        writer.SetObjectName("o");
        // A cancelled sub-list is not a failure: the write returns true, with no error text and
        // DriverFailed false. Code that must stop on Cancel cannot rely on this result.
        EXPECT_EQ(writer.WriteDefinition(), c.error == nullptr);
        EXPECT_EQ(writer.GetErrorText(), c.error ? c.error : "");
        EXPECT_EQ(writer.DriverFailed(), c.error != nullptr);
    }
}

TEST_F(ExcelWriterTest, SheetNamesAreValidAndUniqueOverTheWorkbook)
{
    // 28 bytes and three dots make exactly 31, the longest sheet name allowed, so any longer
    // object name is cut there.
    const std::string long28(28, 'x');
    // "表" ends in 0x5C: it must stay whole and never count as a backslash.
    const std::string kanji = "表表表表表表表表表表表表表表表表"; // 32 bytes
    struct Case {
        std::string object, sheet;
    };
    // The order is part of the test, since one writer remembers every name it has given.
    // Comparison ignores case, so "emp" after "Emp" gets a 1. In a shortened name the number
    // replaces the last dot, which keeps 31 bytes. With a leading "a", 28 bytes would split the
    // 14th kanji, so the cut falls at 1 + 13 * 2 = 27.
    const Case cases[] = {
        {"kind0一覧", "kind0一覧1"},  // the list sheet's name taken first
        {"Emp", "Emp"},
        {"emp", "emp1"},
        {"a b", "a_b"},
        {"a_b", "a_b1"},
        {"x:/\\?*[]", "x_______"},
        {"'quoted'", "quoted"},
        {"''", "_"},
        {long28 + "AAAAA", long28 + "..."},
        {long28 + "BBBBB", long28 + "..1"},
        {"other", "other"},
        {long28 + "CCCCC", long28 + "..2"}, // not adjacent to the first
        {kanji, "表表表表表表表表表表表表表表..."},
        {kanji + "x", "表表表表表表表表表表表表表表..1"},
        {"a" + kanji, "a表表表表表表表表表表表表表..."},
        {"History", "History1"},
    };
    // Taking a name also reserves it, which is why the same text in the first case comes back with
    // a 1.
    EXPECT_EQ(m_writer.TakeSheetName("kind0一覧"), "kind0一覧");
    for (const Case& c : cases) {
        const std::string name = m_writer.TakeSheetName(c.object);
        EXPECT_EQ(name, c.sheet) << c.object;
        // The length is counted in bytes, which is stricter than Excel's 31 characters when a name
        // holds double-byte text.
        EXPECT_LE(name.size(), 31u);
        EXPECT_TRUE(platform::IsCleanSjis(name)) << name;
    }
}

// ---------------------------------------------------------------- saved file

class SavedWorkbookTest : public ExcelWriterTest {
protected:
    // The folder and its contents are removed with the fixture, so the tests need no clean-up of
    // their own.
    QTemporaryDir m_dir;
    std::string Path(const char* name) { return platform::FromFsPath(m_dir.filePath(name).toStdString()); }
};

TEST_F(SavedWorkbookTest, AReaderSeesTheSheetsTextsAndLines)
{
    // Switches the default value column on, so that the text beginning with an equals sign reaches
    // the file in G11.
    m_driver.m_column_default = true;
    CDbColumnDef col;
    col.m_name = "金額", col.m_type = "numeric", col.m_not_null = "NOT NULL", col.m_default = "=SUM(1)";
    CFakeObject t;
    t.columns = {col};
    // Longer than the 32767 characters Excel allows in a cell, to force the cut checked at the
    // end.
    t.properties = {{"comment", std::string(40000, 'z')}};
    m_driver.m_objects["emp"] = t;
    m_writer.SetObjectKind(OBJKIND_TABLE);
    ASSERT_TRUE(m_writer.WriteObjectList({"emp"}));
    // The writer works on its current sheet. Without a new one the definition would be written
    // onto the list.
    ASSERT_TRUE(m_writer.AddSheet());
    m_writer.SetObjectName("emp");
    ASSERT_TRUE(m_writer.WriteDefinition());
    // Writing left the second sheet current. Going back to the first makes the workbook open on
    // the list, which the reader sees as active sheet 0.
    ASSERT_TRUE(m_writer.SelectFirstSheet());
    const std::string path = Path("定義書.xlsx");
    ASSERT_TRUE(m_writer.SaveWorkbook(path.c_str())) << m_writer.GetErrorText();

    const QJsonObject book = ReadWorkbook(platform::ToFsPath(path));
    ASSERT_FALSE(book.isEmpty());
    EXPECT_EQ(book["active"].toInt(), 0);
    // Counted over the whole workbook: the scripted default must not have become a formula
    // anywhere.
    EXPECT_EQ(book["formulas"].toInt(), 0);
    const QJsonArray sheets = book["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject list = sheets[0].toObject(), def = sheets[1].toObject();
    EXPECT_EQ(list["name"].toString(), u"kind0一覧");
    EXPECT_EQ(def["name"].toString(), u"emp");
    EXPECT_EQ(def["header"].toString(), u"kind0定義書");
    EXPECT_EQ(def["header_font"].toString(), u"ＭＳ Ｐゴシック,太字");
    EXPECT_EQ(def["header_size"].toInt(), 14);
    EXPECT_DOUBLE_EQ(def["row_height"].toDouble(), 12.75);
    // The file holds a width with the cell's padding: 14 characters are 14.71.
    EXPECT_NEAR(def["widths"].toObject()["C"].toDouble(), 14.71, 0.01);
    const QJsonObject cells = def["cells"].toObject();
    auto cell = [&](const char* a) { return cells[a].toObject(); };
    EXPECT_EQ(cell("B11")["v"].toString(), u"金額");
    EXPECT_EQ(cell("G11")["v"].toString(), u"=SUM(1)");
    EXPECT_EQ(cell("G11")["t"].toString(), u"s");
    EXPECT_EQ(cell("A11")["v"].toDouble(), 1);
    EXPECT_EQ(cell("A11")["t"].toString(), u"n");
    EXPECT_TRUE(cell("A9")["b"].toBool());
    EXPECT_EQ(cell("E10")["h"].toString(), u"center");
    EXPECT_DOUBLE_EQ(cell("E10")["size"].toDouble(), 9);
    // One line is seen from both sides: the bottom of A10 and the top of A11 must agree, as must
    // the right of A11 and the left of B11 below.
    EXPECT_EQ(cell("A10")["bottom"].toString(), u"medium");
    EXPECT_EQ(cell("A11")["top"].toString(), u"medium");
    EXPECT_EQ(cell("A11")["right"].toString(), u"thin");
    EXPECT_EQ(cell("B11")["left"].toString(), u"thin");
    // One field ends in row 11, the empty index section takes 13 and 14, and the details have
    // their title in 16, headings in 17 and first value in 18.
    const QString longText = cell("D18")["v"].toString();
    // The cut text keeps 32764 characters and adds three dots, which fills the limit exactly.
    EXPECT_EQ(longText.size(), 32767);
    EXPECT_TRUE(longText.endsWith(u"zz..."));
    EXPECT_EQ(cell("D18")["h"].toString(), u"left");
}

TEST_F(SavedWorkbookTest, ASaveReplacesTheOldFileOnlyWhenItSucceeds)
{
    const std::string path = Path("book.xlsx");
    ASSERT_TRUE(platform::WriteFileAtomic(path, "old"));
    m_writer.SetObjectKind(OBJKIND_TABLE);
    // An empty list still gives a sheet with headings, which is enough for a valid workbook.
    ASSERT_TRUE(m_writer.WriteObjectList({}));
    ASSERT_TRUE(m_writer.SaveWorkbook(path.c_str()));
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(path, bytes));
    // An xlsx file is a ZIP archive and begins with these two letters, so the old text is gone.
    EXPECT_EQ(bytes.substr(0, 2), "PK");

    // A folder in the file's place: nothing written, no temporary left beside it.
    const std::string folder = Path("taken.xlsx");
    ASSERT_TRUE(platform::MakeFolders(platform::ToFsPath(folder)));
    // The same workbook was saved a moment ago, so the failure comes from the target and not from
    // the contents.
    EXPECT_FALSE(m_writer.SaveWorkbook(folder.c_str()));
    EXPECT_EQ(m_writer.GetErrorText(), "Excelﾜｰｸﾌﾞｯｸを保存中にｴﾗｰが発生しました。");
    // The two entries are the saved book and the folder itself. Hidden entries are counted too, so
    // a temporary left behind would make three.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

} // namespace
