/*
 * Streams a query result into a file record by record, and a CSV file into a table by row inserts,
 * reporting to the console on the way. Both entry points take hold of the driver and then run a
 * worker with the same course: announce the job, execute a statement, open the file, loop over the
 * records, print the total. Cancel is a flag in the main frame, polled before and after the
 * statement and after each record. The export runs the SQL already set in the driver; the import
 * sets a SELECT of its own, whose columns shape each inserted row.
 */
#include "app/csvtransfer.h"

#include "app/csvrecord.h"
#include "app/csvrecordreader.h"
#include "app/mainframe.h"
#include "app/progressline.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/runengine.h"
#include "drivers/dbdriver.h"
#include "platform/fileaccess.h"
#include "platform/safefilewriter.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kExportStart = "エクスポート処理を開始しました。\r\n";
constexpr const char* kQuerying = "\r\n\r\nデータベースに問合わせ中です...\r\n";
constexpr const char* kQueried = "データベースへの問合わせが完了しました。\r\n\r\n";
constexpr const char* kWriting = "取得したレコードをローカルファイルに書込み中です...\r\n";
// Follows a record count, as in "100件の処理が完了...".
constexpr const char* kProgressTail = "件の処理が完了...\r\n\r\n";
constexpr const char* kWritten = "取得したレコードのローカルファイルへの書込みが完了しました。\r\n";
constexpr const char* kTotalHead = "総件数は";
constexpr const char* kExportDone = "エクスポート処理は正常に完了しました。\r\n\r\n";
constexpr const char* kOutputDone = "ファイル出力実行処理は正常に完了しました。\r\n\r\n";
constexpr const char* kExportCancelled = "エクスポート処理はキャンセルされました。\r\n\r\n";
constexpr const char* kOutputCancelled = "ファイル出力実行処理はキャンセルされました。\r\n\r\n";
constexpr const char* kExportError = "エクスポート処理中に以下のエラーが発生しました。\r\n";
constexpr const char* kOutputError = "ファイル出力実行処理中に以下のエラーが発生しました。\r\n";
constexpr const char* kNotSelect =
    "SELECT文以外のSQL文が実行されました。\r\nファイル出力実行処理はSELECT文を実行する場合にのみ有効です。\r\n\r\n";
constexpr const char* kExportOpenError = "ファイルをOPEN中にエラーが発生しました。\r\n\r\n";
constexpr const char* kExportWriteError = "ファイルへ出力中にエラーが発生しました。\r\n\r\n";

constexpr const char* kImportStart = "インポート処理を開始しました。\r\n";
constexpr const char* kColumnsKnown = "表情報の取得が完了しました。\r\n\r\n";
constexpr const char* kInserting = "レコードをINSERT中です...\r\n";
constexpr const char* kRecordError = "件目を処理中に以下のエラーが発生しました。\r\n";
constexpr const char* kInserted = "レコードのINSERT処理が完了しました。\r\n";
// This and the next text are parts of one sentence: the import adds the second only after a failed
// record and closes with the full stop itself.
constexpr const char* kImportEnd = "インポート処理が完了しました";
constexpr const char* kImportEndError = "がエラーが発生しています";
constexpr const char* kImportCancelled = "インポート処理はキャンセルされました。\r\n\r\n";
constexpr const char* kImportError = "インポート処理中に以下のエラーが発生しました。\r\n";
constexpr const char* kImportOpenError = "ファイルをOPEN中にエラーが発生しました。\r\n\r\n";

// The import reads the file in pieces of this size.
constexpr size_t kReadSize = 8192;
// Records per progress step.
constexpr long long kProgressStep = 100;

CMainFrame* Frame() { return theApp.GetMainFrame(); }

bool CancelRequested()
{
    CMainFrame* frame = Frame();
    // Without a main frame there is no flag to read, and the answer is false.
    return frame && frame->m_cancel_requested.load();
}

std::string ErrorText(CDbDriver& driver)
{
    std::string text;
    driver.GetErrorMessage(text);
    return text;
}

// A table name quoted for the driver's kind, each part of owner.name alone.
std::string QuotedTable(CDbDriver& driver, const std::string& table)
{
    std::string out, part;
    size_t start = 0;
    for (;;) {
        const size_t dot = table.find('.', start);
        // For owner.name the first pass quotes owner (dot is 5) and the second starts at 6, finds
        // no dot and quotes name. The count passed to substr is then npos, which takes the rest of
        // the string.
        driver.QuoteName(table.substr(start, dot == std::string::npos ? dot : dot - start).c_str(), part);
        out += part;
        if (dot == std::string::npos)
            return out;
        out += '.';
        start = dot + 1;
    }
}

// One record of the result as a line of the chosen format.
class CLineBuilder {
public:
    // The driver must have executed its statement before this runs, because the column count and
    // names are read here once and reused for every record. Format 3 prepares the fixed start of
    // an INSERT, format 2 a heading line; other formats prepare neither.
    CLineBuilder(CDbDriver& driver, int format, const std::string& table)
        : m_driver(driver), m_insert(format == 3), m_columns(driver.GetColumnCount())
    {
        std::string name, quoted;
        if (m_insert) {
            m_head = "INSERT INTO " + QuotedTable(driver, table) + "(";
            for (int c = 0; c < m_columns; ++c) {
                driver.GetColumnName(c, name);
                driver.QuoteName(name.c_str(), quoted);
                m_head += (c ? "," : "") + quoted;
            }
            m_head += ") VALUES(";
        } else if (format == 2) {
            for (int c = 0; c < m_columns; ++c) {
                name.clear();
                driver.GetColumnName(c, name);
                CCsvRecord::AppendField(m_heading, name, false, c == 0);
            }
            m_heading += "\r\n";
        }
    }

    // Empty unless the format is 2, so the caller can write it without asking for the format.
    const std::string& Heading() const { return m_heading; }

    // The current record of the driver into `line`.
    void Build(std::string& line)
    {
        line.clear();
        // The start of the INSERT is the same for every record, so it is copied instead of being
        // built again.
        if (m_insert)
            line = m_head;
        for (int c = 0; c < m_columns; ++c) {
            m_value.clear();
            m_driver.GetValue(c, m_value);
            const bool isNull = m_driver.IsValueNull(c);
            if (!m_insert) {
                CCsvRecord::AppendField(line, m_value, isNull, c == 0);
                continue;
            }
            if (c)
                line += ',';
            m_literal.clear();
            if (!isNull)
                m_driver.FormatLiteral(c, m_value.c_str(), m_literal);
            // A NULL leaves the literal empty because FormatLiteral is skipped, and an empty
            // literal is written as the word NULL. With the literals 1, nothing and 'x' the line
            // ends in VALUES(1,NULL,'x');
            line += m_literal.empty() ? "NULL" : m_literal;
        }
        line += m_insert ? ");\r\n" : "\r\n";
    }

private:
    CDbDriver& m_driver;
    bool m_insert;
    int m_columns;
    std::string m_head, m_heading, m_value, m_literal;
};

// Runs `body` with the current driver held from start to end.
template <typename Body>
void HoldingTheDriver(Body body)
{
    // Without a main frame or a current driver the body does not run and nothing is reported.
    if (!Frame())
        return;
    if (CDbDriver* driver = theApp.m_current_driver) {
        // The hold is a local object, so it lasts through the whole body and ends on each of the
        // body's early returns too.
        CDbDriver::CBusyHold hold(*driver);
        body(*driver);
    }
}

void DoExportThread(CQelView* view, CDbDriver* driver);
void DoImportThread(CQelView* view, CDbDriver* driver);

} // namespace

void ExportThread(CQelView* view)
{
    HoldingTheDriver([view](CDbDriver& held) { DoExportThread(view, &held); });
}

void ImportThread(CQelView* view)
{
    HoldingTheDriver([view](CDbDriver& held) { DoImportThread(view, &held); });
}

namespace {

void DoExportThread(CQelView* view, CDbDriver* driver)
{
    const int mode = view->m_export_mode;
    const bool table = mode != 2;
    // A reference to the view's own string, not a copy: the view must outlive the worker, and the
    // string must not change while it runs.
    const std::string& path = view->m_export_path;
    std::string sql;
    driver->GetSQL(sql);
    if (table) {
        AppendConsoleText(kExportStart);
        std::string header = "テーブル名> " + view->m_export_table + "\r\n";
        if (mode == 1)
            header += "出力条件>\t" + sql + "\r\n";
        AppendConsoleText(header + "出力先>\t" + path + kQuerying);
    } else {
        AppendConsoleText("SQL> \r\n" + sql + "\r\n" + "出力先>\r\n" + path + kQuerying);
    }
    const char* cancelled = table ? kExportCancelled : kOutputCancelled;
    // Asks the driver for its message at the moment of the call, so it has to be called right
    // after the failing step, before the driver is used again.
    auto failed = [&] { AppendConsoleText((table ? kExportError : kOutputError) + ErrorText(*driver) + "\r\n\r\n"); };

    // A cancel that came before the start keeps the statement from being executed at all. The flag
    // is read again afterwards because a cancel may arrive while a statement still completes
    // normally.
    int status = CancelRequested() ? DBRES_CANCELLED : driver->Execute();
    if (status == DBRES_CANCELLED || CancelRequested()) {
        AppendConsoleText(cancelled);
        return;
    }
    if (status != DBRES_OK) {
        failed();
        return;
    }
    // The statement has already been executed here; one that gives no rows ends the job before the
    // output file is opened.
    if (driver->GetStatementKind() != STMTKIND_ROWS) {
        AppendConsoleText(kNotSelect);
        return;
    }
    AppendConsoleText(std::string(kQueried) + kWriting);
    platform::CSafeFileWriter file;
    if (!file.Open(platform::ToFsPath(path))) {
        AppendConsoleText(kExportOpenError);
        return;
    }
    CProgressLine progress;
    CLineBuilder builder(*driver, view->m_export_format, view->m_export_table);
    if (!file.Write(builder.Heading())) {
        AppendConsoleText(kExportWriteError);
        return;
    }
    long long count = 0;
    std::string line;
    // Execute leaves the first record current, so each pass writes first and fetches afterwards.
    // The end of the rows is told by IsEOF, not by the status, and an empty result gives a file
    // with at most the heading line.
    while (!driver->IsEOF()) {
        ++count;
        builder.Build(line);
        if (!file.Write(line)) {
            progress.Finish();
            AppendConsoleText(kExportWriteError);
            return;
        }
        status = driver->FetchNext();
        if (status == DBRES_CANCELLED || CancelRequested()) {
            progress.Finish();
            AppendConsoleText(cancelled);
            return;
        }
        if (status != DBRES_OK) {
            progress.Finish();
            failed();
            return;
        }
        // With 250 records the progress shows 100 and 200; the exact total appears only in the
        // closing message.
        if (count % kProgressStep == 0)
            progress.Show(std::to_string(count) + kProgressTail);
    }
    progress.Finish();
    // The bytes are on the disk and in the file's place only when this succeeds.
    if (!file.Commit()) {
        AppendConsoleText(kExportWriteError);
        return;
    }
    // The inner parentheses make a std::string first. Without them the expression would begin by
    // adding two character pointers, which does not compile.
    AppendConsoleText(kWritten + (kTotalHead + std::to_string(count)) + "件です。\r\n\r\n" +
                      (table ? kExportDone : kOutputDone));
}

} // namespace

int ParseCsvRecord(const char* record, int columns)
{
    CDbDriver* driver = theApp.m_current_driver;
    if (!driver)
        return DBRES_ERROR;
    std::vector<CCsvRecord::Field> fields;
    // A null record is parsed like an empty one, so every column becomes NULL.
    CCsvRecord::Parse(record ? record : "", columns, fields);
    // All columns are set for each row, the NULL ones too, so that no column is left out when a
    // record is short.
    for (int c = 0; c < columns; ++c)
        driver->SetColumnValueEx(c, fields[size_t(c)].text.c_str(), fields[size_t(c)].is_null, true);
    return driver->InsertRow(nullptr);
}

namespace {

void DoImportThread(CQelView* view, CDbDriver* driver)
{
    const std::string& table = view->m_export_table;
    const std::string& path = view->m_export_path;
    AppendConsoleText(kImportStart);
    AppendConsoleText("テーブル名>\t\t" + table + "\r\n" + "インポート元>\t" + path + "\r\n\r\n表情報を取得中です...\r\n");

    // The condition is never true, so no rows come back, but the result still describes the
    // table's columns. It also makes this table the target of the later InsertRow calls, so no
    // other statement may be run on the driver in between.
    driver->SetSQL(("SELECT * FROM " + QuotedTable(*driver, table) + " WHERE 1=2").c_str());
    const int status = CancelRequested() ? DBRES_CANCELLED : driver->Execute();
    if (status == DBRES_CANCELLED || CancelRequested()) {
        AppendConsoleText(kImportCancelled);
        return;
    }
    if (status != DBRES_OK) {
        AppendConsoleText(kImportError + ErrorText(*driver) + "\r\n\r\n");
        return;
    }
    AppendConsoleText(kColumnsKnown);
    // This count holds for every record. With 3 columns, the record a,b gets a NULL third field,
    // and in a,b,c,d the last field is dropped.
    const int columns = driver->GetColumnCount();
    // Binary mode hands the line breaks to the reader unchanged, and the deleter closes the file
    // on every return.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(platform::ToFsPath(path).c_str(), "rb"),
                                                          &std::fclose);
    if (!file) {
        AppendConsoleText(kImportOpenError);
        return;
    }
    AppendConsoleText(kInserting);
    CProgressLine progress;
    CCsvRecordReader reader;
    std::string record;
    std::vector<char> piece(kReadSize);
    long long count = 0;
    bool anyError = false;
    bool atEnd = false;
    while (true) {
        // One piece can hold many records, so the buffer is emptied before more is read. If a
        // piece holds two and a half records, two passes need no read and the third reads on until
        // its record is complete.
        bool have = reader.Next(record);
        while (!have && !atEnd) {
            const size_t got = std::fread(piece.data(), 1, piece.size(), file.get());
            if (got == 0) {
                atEnd = true;
                // Last gives the final record of a file that does not end in a line break. On the
                // following pass Next finds nothing, atEnd prevents another read, and the loop
                // ends.
                have = reader.Last(record);
            } else {
                reader.Append(std::string_view(piece.data(), got));
                have = reader.Next(record);
            }
        }
        if (!have)
            break;
        // Empty lines are neither inserted nor counted, so the number in an error message counts
        // non-empty records and can be lower than the line number in the file.
        if (record.empty())
            continue;
        const int inserted = ParseCsvRecord(record.c_str(), columns);
        if (inserted == DBRES_CANCELLED || CancelRequested()) {
            progress.Finish();
            AppendConsoleText(kImportCancelled);
            return;
        }
        ++count;
        // A failed record does not stop the import. It has already been counted, so the closing
        // total includes it, and anyError only changes the wording at the end.
        if (inserted == DBRES_ERROR) {
            anyError = true;
            progress.Finish();
            AppendConsoleText(std::to_string(count) + kRecordError + ErrorText(*driver) + "\r\n");
            progress.Restart();
        }
        if (count % kProgressStep == 0)
            progress.Show(std::to_string(count) + kProgressTail);
    }
    progress.Finish();
    AppendConsoleText(kInserted + (kTotalHead + std::to_string(count)) + "件です\r\n\r\n" + kImportEnd +
                      (anyError ? kImportEndError : "") + "。\r\n\r\n");
}

} // namespace
