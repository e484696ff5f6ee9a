// The workspace's CExplorerHost: the explorers' way to the application object, the
// main frame and its active SQL window. Installed by CQelApp for the whole run.
#pragma once

#include "explorers/explorerhost.h"

class CQelView;

class CFrameExplorerHost : public CExplorerHost {
public:
    CDbDriver* CompanionDriver() override;
    bool ShowsFavourites() override;
    void BuildErrorText(const char* text, unsigned code, CDbDriver* driver, std::string& out) override;
    void InsertTextIntoActiveView(const std::string& text) override;
    CPropertyBar* PropertyBar() override;
    CDbDriver* CurrentDriver() override;
    CBookMarkStore* Bookmarks() override;
    bool HasActiveView() override;
    bool IsExecuting() override;
    intptr_t SendToActiveView(int message, intptr_t wParam, intptr_t lParam) override;
    void Connect() override;
    void Disconnect() override;
    bool TracesSql() override;
    void SetTraceSql(bool on) override;
    bool ShowsSystemObjects() override;
    void SetShowSystemObjects(bool on) override;
    void HideDbExplorer() override;
    DesignSetting GetDesignSetting() override;
    void SetDesignSetting(const DesignSetting& setting) override;
    void DefinitionHeaderTexts(std::string& system, std::string& subSystem, std::string& maker,
                               std::string& approver) override;

private:
    static CQelView* ActiveView();
};
