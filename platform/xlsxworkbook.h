// A spreadsheet workbook built in memory and saved as one .xlsx file: the
// program's stand-in for driving a spreadsheet application.
//
// The sheets are CWorkbookSheet models; Save renders them with libxlsxwriter in a
// private 0700 work folder and streams the result through CSafeFileWriter, so a
// workbook that already stands at the path is replaced only when the new one is
// complete. Every text is written as a text value (one that begins with "=" stays
// a text); a text longer than a cell holds is cut and ends in "...".
//
// Sheet names must be unique (regardless of case) and valid for the format; the
// caller makes them so (Save fails otherwise). One thread at a time.
#pragma once

#include "platform/workbooksheet.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class CXlsxWorkbook {
public:
    static constexpr int kMaxCellText = 32767; // characters a cell holds
    static constexpr int kMaxSheetName = 31;   // characters of a sheet name

    CXlsxWorkbook();
    ~CXlsxWorkbook();
    CXlsxWorkbook(const CXlsxWorkbook&) = delete;
    CXlsxWorkbook& operator=(const CXlsxWorkbook&) = delete;

    // A new sheet after sheet `after` (0-based; -1 or past the end: last); its index.
    int AddSheet(int after = -1);
    int SheetCount() const { return static_cast<int>(m_sheets.size()); }
    CWorkbookSheet& Sheet(int index) { return *m_sheets.at(static_cast<size_t>(index)); }
    const CWorkbookSheet& Sheet(int index) const { return *m_sheets.at(static_cast<size_t>(index)); }
    // The sheet shown when the workbook is opened.
    void SetActiveSheet(int index) { m_active = index; }
    int ActiveSheet() const { return m_active; }

    // Writes the workbook to `fsPath` (a file-system path); false with
    // LastSystemError() set and ErrorDetail() saying what failed. A read-only
    // target is refused unless `allowReadOnly`.
    bool Save(const std::string& fsPath, bool allowReadOnly = false);
    const std::string& ErrorDetail() const { return m_detail; }

    // `text` (UTF-8) as it is written to a cell: cut to kMaxCellText characters,
    // the last three being "...", when it is longer.
    static std::string FitCellText(const std::string& utf8);

private:
    bool Render(const std::string& file, const std::string& workDir);
    bool CopyInto(const std::string& from, const std::string& fsPath, bool allowReadOnly);

    std::vector<std::unique_ptr<CWorkbookSheet>> m_sheets;
    int m_active = 0;
    std::string m_detail;
};

} // namespace platform
