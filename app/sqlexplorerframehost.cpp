/*
 * Passes the explorer's requests on to the application's settings, the current driver or the main
 * frame, and keeps no state beyond the frame reference. Requests that concern an SQL window look
 * up the active view anew on each call, so a change of window is followed. Without such a window
 * RunScript does nothing, while CancelRun turns to the frame.
 */
#include "app/sqlexplorerframehost.h"

#include "app/childframe.h"
#include "app/folderbrowser.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "drivers/dbdriver.h"
#include "explorers/sqlexplorerbar.h"

std::string CSqlExplorerFrameHost::RootFolder() const { return theApp.m_settings.m_sqlexp_rootdir; }

void CSqlExplorerFrameHost::SetRootFolder(const std::string& path) { theApp.m_settings.m_sqlexp_rootdir = path; }

bool CSqlExplorerFrameHost::ConfirmOpenBinary() const { return theApp.m_settings.m_sqlexp_msg != 0; }

void CSqlExplorerFrameHost::SetConfirmOpenBinary(bool on) { theApp.m_settings.m_sqlexp_msg = on ? 1 : 0; }

bool CSqlExplorerFrameHost::IsConnected() const
{
    return theApp.m_current_driver && theApp.m_current_driver->IsConnected();
}

bool CSqlExplorerFrameHost::OpenDocument(const std::string& path) { return m_frame.OpenDocumentFile(path) != nullptr; }

CQelView* CSqlExplorerFrameHost::ActiveView() const
{
    // The cast gives null both for no active child and for one of another type.
    auto* child = qobject_cast<CChildFrame*>(m_frame.ActiveSqlChild());
    return child ? child->GetActiveView() : nullptr;
}

bool CSqlExplorerFrameHost::HasActiveSqlWindow() const { return ActiveView() != nullptr; }

bool CSqlExplorerFrameHost::IsExecuting() const { return m_frame.m_executing.load() != 0; }

void CSqlExplorerFrameHost::CancelRun()
{
    if (CQelView* view = ActiveView())
        view->SendMessage(UM_CANCEL_SQL);
    else
        m_frame.CancelRunAndWait();
}

void CSqlExplorerFrameHost::RunScript(const std::string& text)
{
    // The message carries the address of the caller's string, not a copy, so the handler must not
    // keep that pointer.
    if (CQelView* view = ActiveView())
        view->SendMessage(UM_RUN_SCRIPT, reinterpret_cast<intptr_t>(&text));
}

void CSqlExplorerFrameHost::ErrorBox(const std::string& text, int code)
{
    theApp.ErrorBox(text.c_str(), static_cast<unsigned>(code));
}

bool CSqlExplorerFrameHost::BrowseFolder(QWidget* owner, const std::string& title, std::string& path)
{
    CFolderBrowser browser;
    browser.m_owner = owner;
    browser.m_title = title;
    // On failure the caller's path stays as it was.
    if (!browser.Browse())
        return false;
    path = browser.m_path;
    return true;
}

void CSqlExplorerFrameHost::ActivatePane() { m_frame.SetActivePane(m_frame.m_sql_explorer_bar); }

void CSqlExplorerFrameHost::HidePane()
{
    // The call toggles, so without the visibility test a hidden pane would be shown.
    if (m_frame.m_sql_explorer_bar && m_frame.m_sql_explorer_bar->isVisible())
        m_frame.ToggleControlBar(m_frame.m_sql_explorer_bar);
}
