// The workspace as the explorers see it in the tests: a chosen driver (behind the
// explorers' host and behind CUtility's driver locators, as the application sets
// both), a favourites switch, a plain error report, and the texts inserted into the "active view" recorded.
#pragma once

#include "drivers/dbdriver.h"
#include "explorers/explorerhost.h"
#include "util/utility.h"

#include <string>
#include <vector>

class CTestExplorerHost : public CExplorerHost {
public:
    CDbDriver* CompanionDriver() override { return companion; }
    bool ShowsFavourites() override { return favourites; }
    void InsertTextIntoActiveView(const std::string& text) override { inserted.push_back(text); }
    // The text and, after "|", the driver's error text at the time of the call.
    void BuildErrorText(const char* text, unsigned code, CDbDriver* driver, std::string& out) override
    {
        std::string detail;
        if (driver)
            driver->GetErrorMessage(detail);
        out = std::string(text) + "|" + detail;
    }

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
    bool favourites = false;
    std::vector<std::string> inserted;

private:
    static CDriverTraits* Locate() { return s_driver; }
    static inline CDbDriver* s_driver = nullptr;
};
