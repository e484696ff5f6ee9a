// One run of the definition-document output: the objects of a kind read from the
// companion driver, the workbook built (CExcelDocumentWriter) and saved.
//
// Run() does all the work on the calling thread, a worker of the progress dialog
// (or of the single-object command): the user-interface code holds the DB
// explorer's fetch gate meanwhile, so no other thread uses the driver. Progress
// goes out through the callbacks, on the running thread; the window carries it
// to its widgets. Cancel() may come from any thread: it sets the flag the run
// tests between its steps and stops the driver's running query, and the run then
// ends as cancelled, saving nothing and reporting nothing.
//
// A failure leaves Report() holding the error box's text, built on the running
// thread while the driver still holds its own error text.
#pragma once

#include "explorers/exceldocumentwriter.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class CDbDriver;

class CDefinitionOutputRun {
public:
    enum class Result { Saved, Cancelled, Failed };

    struct Progress {
        std::function<void(const std::string& title)> title; // once the kind's name is known
        std::function<void(const std::string& step)> step;
        std::function<void(int maximum)> range;
        std::function<void(int position)> position;
    };

    static constexpr const char* kEnumerateError = "ｵﾌﾞｼﾞｪｸﾄを列挙中にﾃﾞｰﾀﾍﾞｰｽｴﾗｰが発生しました。";

    // `path` is an internal path.
    CDefinitionOutputRun(CDbDriver& driver, int kind, std::string path);

    void SetHeaderTexts(CExcelDocumentWriter::HeaderTexts texts) { m_header = std::move(texts); }
    // The objects chosen by the user, in their order (otherwise every object of the kind).
    void SetSelectedNames(std::vector<std::string> names);
    // One object's definition sheet alone, without the object list.
    void SetSingleObject(std::string name);
    void SetProgress(Progress progress) { m_progress = std::move(progress); }

    Result Run();
    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(); }
    const std::string& Report() const { return m_report; }
    const std::string& KindName() const { return m_kind_name; }
    const std::string& Path() const { return m_path; }

    // Every object name of the selected kind, in list order: DBRES_END_OF_LIST when
    // all were read, otherwise the code of the call that ended the list.
    static int ReadObjectNames(CDbDriver& driver, std::vector<std::string>& names);
    // The error box's text for `text` and the running thread's system error code;
    // `driver` adds its own error text (null: none).
    static std::string BuildReport(const char* text, CDbDriver* driver);

private:
    Result RunSingle();
    Result RunList();
    Result Failed(const std::string& text, bool driverFailed);
    void Step(const char* text);
    void Step(const std::string& text);
    void Position(int position);

    CDbDriver& m_driver;
    int m_kind;
    std::string m_path;
    CExcelDocumentWriter::HeaderTexts m_header;
    bool m_selected = false;
    bool m_single = false;
    std::vector<std::string> m_names;
    Progress m_progress;
    std::atomic<bool> m_cancelled{false};
    std::string m_report;
    std::string m_kind_name;
};
