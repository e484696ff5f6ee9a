// The workspace as the explorers see it in the tests: a chosen driver (behind the
// explorers' host and behind CUtility's driver locators, as the application sets
// both), a favourites switch and store, a plain error report, the texts inserted
// into the "active view", and the view messages and frame commands recorded in
// `log` in the order they came.
#pragma once

#include "drivers/dbdriver.h"
#include "explorers/bookmarkstore.h"
#include "explorers/explorerhost.h"
#include "util/utility.h"
#include "util/viewmessages.h"

#include <string>
#include <vector>

class CTestExplorerHost : public CExplorerHost {
public:
    CDbDriver* CompanionDriver() override { return companion; }
    CDbDriver* CurrentDriver() override { return current ? current : companion; }
    bool ShowsFavourites() override { return favourites; }
    CBookMarkStore* Bookmarks() override { return bookmarks; }
    void InsertTextIntoActiveView(const std::string& text) override { inserted.push_back(text); }
    // The text and, after "|", the driver's error text at the time of the call.
    void BuildErrorText(const char* text, unsigned code, CDbDriver* driver, std::string& out) override
    {
        std::string detail;
        if (driver)
            driver->GetErrorMessage(detail);
        out = std::string(text) + "|" + detail;
    }

    bool HasActiveView() override { return has_view; }
    bool IsExecuting() override { return executing; }
    intptr_t SendToActiveView(int message, intptr_t wParam, intptr_t lParam) override
    {
        switch (message) {
        case UM_CANCEL_SQL: log.push_back("cancel"); executing = false; return 1;
        case UM_SET_READ_ONLY: log.push_back("read-only"); return 1;
        case UM_SET_NEW_RECORD_ROW: log.push_back("new-row"); return 1;
        case UM_RUN: log.push_back("run " + std::to_string(wParam)); return 1;
        case UM_FETCH_TABLE_DEF: log.push_back("fetch-def"); return fetch_def_answer;
        case UM_SET_EXPORT_MODE: log.push_back("export-mode " + std::to_string(wParam)); return 1;
        case UM_SET_EXPORT_FORMAT: log.push_back("export-format " + std::to_string(wParam)); return 1;
        case UM_EXPORT_CSV:
        case UM_IMPORT_CSV:
            log.push_back(std::string(message == UM_EXPORT_CSV ? "export " : "import ") +
                          reinterpret_cast<const char*>(wParam) + " " + reinterpret_cast<const char*>(lParam));
            return 1;
        default: log.push_back("message " + std::to_string(message)); return 1;
        }
    }
    void Connect() override { log.push_back("connect"); }
    void Disconnect() override { log.push_back("disconnect"); }
    bool TracesSql() override { return trace; }
    void SetTraceSql(bool on) override { trace = on; }
    bool ShowsSystemObjects() override { return show_system; }
    void SetShowSystemObjects(bool on) override
    {
        show_system = on;
        log.push_back(on ? "system on" : "system off");
    }
    void HideDbExplorer() override { log.push_back("hide"); }

    void Install(CDbDriver* driver)
    {
        companion = driver;
        s_driver = driver;
        CUtility::SetDriverLocators(&Locate, &Locate);
        CExplorerHost::Set(this);
    }

    void Uninstall()
    {
        CExplorerHost::Set(nullptr);
        CUtility::SetDriverLocators(nullptr, nullptr);
        s_driver = nullptr;
    }

    CDbDriver* companion = nullptr;
    CDbDriver* current = nullptr; // null: the companion serves as both
    bool favourites = false;
    CBookMarkStore* bookmarks = nullptr;
    std::vector<std::string> inserted;
    bool has_view = true;
    bool executing = false;
    bool trace = false;
    bool show_system = false;
    intptr_t fetch_def_answer = 1;
    std::vector<std::string> log;

private:
    static CDriverTraits* Locate() { return s_driver; }
    static inline CDbDriver* s_driver = nullptr;
};
