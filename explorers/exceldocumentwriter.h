// Builds definition documents as a spreadsheet workbook: an object-list sheet and
// one definition sheet per object, read from the catalogue of one driver (the
// companion connection), in the fixed page and header layout.
//
// Order of use: StartExcel; WriteObjectList, AddSheet and WriteDefinition as the
// caller needs; SelectFirstSheet; SaveWorkbook; Quit. The sheets are held in
// memory (platform::CXlsxWorkbook) and written only by SaveWorkbook, which
// replaces a file at the path only once the new workbook is complete.
//
// Every step that fails keeps its text for GetErrorText and returns false;
// DriverFailed says whether a catalogue read failed, so the caller can add the
// driver's own text while it still holds it. Cell operations never fail.
//
// Cells are addressed as the sheets are laid out: column 1 to 26 (A to Z) and
// row from 1. Texts are internal text. One thread at a time: the one that uses
// the driver.
#pragma once

#include "drivers/dbpropertylist.h"
#include "platform/xlsxworkbook.h"
#include "util/utility.h"

#include <set>
#include <string>
#include <vector>

class CDbDriver;

class CExcelDocumentWriter {
public:
    // The texts of the header block (the "ExcelPrint" settings).
    struct HeaderTexts {
        std::string system, sub_system, maker, approver;
    };

    explicit CExcelDocumentWriter(CDbDriver& driver);
    ~CExcelDocumentWriter();
    CExcelDocumentWriter(const CExcelDocumentWriter&) = delete;
    CExcelDocumentWriter& operator=(const CExcelDocumentWriter&) = delete;

    void SetHeaderTexts(HeaderTexts texts) { m_header = std::move(texts); }

    bool StartExcel();
    void SetObjectKind(int kind) { m_object_kind = kind; }
    void SetObjectName(const char* name) { m_util.SetString(m_object_name, name); }
    // The current sheet becomes the list of `names`.
    bool WriteObjectList(const std::vector<std::string>& names);
    // A new sheet after the current one becomes current.
    bool AddSheet();
    // The current sheet becomes the definition sheet of the object set last.
    bool WriteDefinition();
    bool SelectFirstSheet();
    // `path` is an internal path.
    bool SaveWorkbook(const char* path);
    void Quit();

    const std::string& GetErrorText() const { return m_error; }
    bool DriverFailed() const { return m_driver_failed; }
    bool IsRunning() const { return m_running; }

    // ---- Cell operations (ranges: first column, first row, last column, last row) ----
    void SetColumnWidth(int firstCol, int lastCol, double width);
    void DrawOutline(int col1, int row1, int col2, int row2, platform::LineStyle style);
    void SetBorder(int col1, int row1, int col2, int row2, platform::RangeEdge edge, platform::LineStyle style);
    void SetCellText(int col, int row, const std::string& text, bool bold = false, bool centred = false,
                     bool left = false);
    void SetBold(int col1, int row1, int col2, int row2);
    void SetCellNumber(int col, int row, double number);

    // The name of the next sheet made for `name`: the characters the format
    // forbids become "_", outer apostrophes go, a long name is cut (on a character
    // boundary) and ends in "...", and a number is added until it differs from
    // every sheet name already used, regardless of case. The name is taken.
    std::string TakeSheetName(const std::string& name);

    // The workbook as built so far (tests read it).
    const platform::CXlsxWorkbook& Workbook() const { return m_book; }

private:
    platform::CWorkbookSheet& Sheet() { return m_book.Sheet(m_sheet); }
    bool Fail(const char* text, bool driverFailed = false);
    void SetUpSheet(bool objectList);
    // A box: a medium outline and a medium line under the range's first row.
    void DrawBox(int col1, int row1, int col2, int row2);
    void HeaderCell(int col, int row, const char* text, bool centred = false);
    // Each section returns the row after its last one, or 0 after a failure.
    int WriteFields(int row);
    int WriteIndexes(int row);
    int WriteDetails(int row, CDbPropertyList& list);
    int WriteSource(int row, const std::string& source);
    int WriteMemberList(int row, const std::string& detail);
    // 0 after a failure, -1 when the sheet ends there (cancelled).
    int WriteSubList(int row, int layout, int index);
    std::string KindName();
    static std::string Today();

    CDbDriver& m_driver;
    CUtility m_util;
    platform::CXlsxWorkbook m_book;
    int m_sheet = 0;
    std::string m_error;
    bool m_driver_failed = false;
    bool m_running = false;
    std::string m_object_name;
    int m_object_kind = 0;
    std::set<std::string> m_sheet_names; // case-folded
    HeaderTexts m_header;
};
