// The workspace's CExplorerHost: the explorers' way to the application object, the
// main frame and its active SQL window. Installed by CQelApp for the whole run.
#pragma once

#include "explorers/explorerhost.h"

class CFrameExplorerHost : public CExplorerHost {
public:
    CDbDriver* CompanionDriver() override;
    bool ShowsFavourites() override;
    void BuildErrorText(const char* text, unsigned code, CDbDriver* driver, std::string& out) override;
    void InsertTextIntoActiveView(const std::string& text) override;
    CPropertyBar* PropertyBar() override;
};
