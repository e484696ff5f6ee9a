// The frame's side of the SQL explorer: the settings, the connection, the SQL
// windows, the boxes and the folder dialog the explorer reaches through its host.
// The main frame owns one and outlives the pane's use of it. UI thread only.
#pragma once

#include "explorers/sqlexplorerhost.h"

class CMainFrame;
class CQelView;

class CSqlExplorerFrameHost : public CSqlExplorerHost {
public:
    explicit CSqlExplorerFrameHost(CMainFrame& frame) : m_frame(frame) {}

    std::string RootFolder() const override;
    void SetRootFolder(const std::string& path) override;
    bool ConfirmOpenBinary() const override;
    void SetConfirmOpenBinary(bool on) override;
    bool IsConnected() const override;
    bool OpenDocument(const std::string& path) override;
    bool HasActiveSqlWindow() const override;
    bool IsExecuting() const override;
    void CancelRun() override;
    void RunScript(const std::string& text) override;
    void ErrorBox(const std::string& text, int code) override;
    bool BrowseFolder(QWidget* owner, const std::string& title, std::string& path) override;
    void ActivatePane() override;
    void HidePane() override;

private:
    CQelView* ActiveView() const;

    CMainFrame& m_frame;
};
