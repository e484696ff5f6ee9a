/*
 * Turns database objects into a saved Excel workbook by driving one CExcelDocumentWriter from
 * start to save. The names come from a setter called before Run() or else from the driver, and
 * Run() takes the single-object or the list path accordingly. On the list path each successful
 * writer step moves the progress position on, and the cancel flag is tested between the longer
 * steps. A step that returns false goes through Failed(), which decides between cancelled and
 * failed and fills the report.
 */
#include "explorers/definitionoutputrun.h"

#include "drivers/dbdriver.h"
#include "explorers/exceldocumentwriter.h"
#include "explorers/explorerhost.h"
#include "platform/fileaccess.h"

CDefinitionOutputRun::CDefinitionOutputRun(CDbDriver& driver, int kind, std::string path)
    : m_driver(driver), m_kind(kind), m_path(std::move(path))
{
}

void CDefinitionOutputRun::SetSelectedNames(std::vector<std::string> names)
{
    m_names = std::move(names);
    m_selected = true;
}

void CDefinitionOutputRun::SetSingleObject(std::string name)
{
    m_names = {std::move(name)};
    m_single = true;
}

void CDefinitionOutputRun::Cancel()
{
    // exchange() returns the old value, so only the first call reaches the driver. The flag is up
    // before the query is stopped, so Failed() already sees it when the stopped query makes a step
    // fail.
    if (m_cancelled.exchange(true))
        return;
    if (m_driver.IsBusy())
        m_driver.CancelQuery();
}

// Names read before an error stay in `names`, so a caller has to test the returned code before
// using them.
int CDefinitionOutputRun::ReadObjectNames(CDbDriver& driver, std::vector<std::string>& names)
{
    names.clear();
    for (;;) {
        std::string name;
        const int rc = driver.NextObjectName(name);
        if (rc != DBRES_OK)
            return rc;
        names.push_back(std::move(name));
    }
}

std::string CDefinitionOutputRun::BuildReport(const char* text, CDbDriver* driver)
{
    std::string report;
    // Taken first, before building the text can change the thread's last error.
    const auto code = static_cast<unsigned>(platform::LastSystemError());
    CExplorerHost::Get().BuildErrorText(text, code, driver, report);
    return report;
}

CDefinitionOutputRun::Result CDefinitionOutputRun::Failed(const std::string& text, bool driverFailed)
{
    // A failure that a cancel caused (a stopped query) is the cancel, not an error.
    if (m_cancelled.load())
        return Result::Cancelled;
    m_report = BuildReport(text.c_str(), driverFailed ? &m_driver : nullptr);
    return Result::Failed;
}

void CDefinitionOutputRun::Step(const char* text)
{
    if (m_progress.step)
        m_progress.step(text);
}

void CDefinitionOutputRun::Step(const std::string& text) { Step(text.c_str()); }

void CDefinitionOutputRun::Position(int position)
{
    if (m_progress.position)
        m_progress.position(position);
}

CDefinitionOutputRun::Result CDefinitionOutputRun::Run()
{
    m_report.clear();
    return m_single ? RunSingle() : RunList();
}

CDefinitionOutputRun::Result CDefinitionOutputRun::RunSingle()
{
    CExcelDocumentWriter writer(m_driver);
    writer.SetHeaderTexts(m_header);
    writer.SetObjectKind(m_kind);
    writer.SetObjectName(m_names.front().c_str());
    // The first step that fails skips the rest. There is no AddSheet(): the definition goes on the
    // sheet StartExcel() made.
    if (!writer.StartExcel() || !writer.WriteDefinition() || !writer.SaveWorkbook(m_path.c_str()))
        return Failed(writer.GetErrorText(), writer.DriverFailed());
    return Result::Saved;
}

CDefinitionOutputRun::Result CDefinitionOutputRun::RunList()
{
    CExcelDocumentWriter writer(m_driver);
    writer.SetHeaderTexts(m_header);
    writer.SetObjectKind(m_kind);
    m_driver.SelectObjectKind(m_kind);
    m_driver.GetObjectKindName(m_kind, m_kind_name);
    if (m_progress.title)
        m_progress.title(std::string(m_selected ? "選択された" : "全") + m_kind_name + "の定義を「" + m_path +
                         "」に出力しています。");
    Step("ｵﾌﾞｼﾞｪｸﾄを列挙中です...");
    if (!m_selected) {
        const int rc = ReadObjectNames(m_driver, m_names);
        if (rc != DBRES_END_OF_LIST)
            return Failed(kEnumerateError, true);
    }
    if (m_cancelled.load())
        return Result::Cancelled;
    const int count = static_cast<int>(m_names.size());
    // Three steps come before the objects and two after them: with 10 objects the last definition
    // gives 13, the first-sheet step 14 and the save 15, which is count + 5.
    if (m_progress.range)
        m_progress.range(count + 5);
    Position(1);

    Step("Microsoft Excelを起動中です...");
    if (!writer.StartExcel())
        return Failed(writer.GetErrorText(), false);
    if (m_cancelled.load())
        return Result::Cancelled;
    Position(2);

    Step("ｵﾌﾞｼﾞｪｸﾄ一覧を出力中です...");
    if (!writer.WriteObjectList(m_names))
        return Failed(writer.GetErrorText(), writer.DriverFailed());
    Position(3);

    int position = 3;
    for (const std::string& name : m_names) {
        Step("「" + name + "」の定義を出力中です...");
        writer.SetObjectName(name.c_str());
        if (!writer.AddSheet() || !writer.WriteDefinition())
            return Failed(writer.GetErrorText(), writer.DriverFailed());
        // WriteDefinition() also returns true when a cancel cut its sheet short, so this test is
        // what ends the run then.
        if (m_cancelled.load())
            return Result::Cancelled;
        Position(++position);
    }

    Step("ﾜｰｸﾌﾞｯｸを編集しています...");
    // AddSheet() left the last object's sheet active; this makes the object list the active one
    // again.
    if (!writer.SelectFirstSheet())
        return Failed(writer.GetErrorText(), false);
    Position(++position);

    Step("ﾜｰｸﾌﾞｯｸを保存中です...");
    // The last point at which a cancel still leaves the old file as it was.
    if (m_cancelled.load())
        return Result::Cancelled;
    if (!writer.SaveWorkbook(m_path.c_str()))
        return Failed(writer.GetErrorText(), false);
    Position(++position);
    return Result::Saved;
}
