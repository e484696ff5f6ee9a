/*
 * Passes the explorers' requests on to the application object, the main frame or the active SQL
 * window. It has no fields of its own, so each answer reflects the state at the time of the call.
 * The frame and the view are looked up anew each time; when one is missing, actions on it are
 * skipped and queries give null, false or 0.
 */
#include "app/frameexplorerhost.h"

#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "app/sqltracedlg.h"
#include "drivers/dbdriver.h"
#include "explorers/dbexplorerbar.h"

CDbDriver* CFrameExplorerHost::CompanionDriver() { return theApp.m_companion_driver; }

bool CFrameExplorerHost::ShowsFavourites() { return theApp.m_settings.m_db_bookmark != 0; }

void CFrameExplorerHost::BuildErrorText(const char* text, unsigned code, CDbDriver* driver, std::string& out)
{
    theApp.BuildErrorText(text, code, driver, out);
}

CQelView* CFrameExplorerHost::ActiveView()
{
    CMainFrame* frame = theApp.GetMainFrame();
    // The cast gives null when there is no active child or when it is of another type, so both
    // cases end as no active view.
    auto* child = frame ? qobject_cast<CChildFrame*>(frame->ActiveSqlChild()) : nullptr;
    return child ? child->GetActiveView() : nullptr;
}

void CFrameExplorerHost::InsertTextIntoActiveView(const std::string& text)
{
    CQelView* view = ActiveView();
    if (!view)
        return;
    // The message carries a pointer into the caller's string, so the receiver must take the text
    // before this call returns.
    view->SendMessage(UM_INSERT_TEXT, reinterpret_cast<intptr_t>(text.c_str()));
    view->setFocus();
}

CPropertyBar* CFrameExplorerHost::PropertyBar()
{
    CMainFrame* frame = theApp.GetMainFrame();
    return frame ? frame->m_property_bar : nullptr;
}

CDbDriver* CFrameExplorerHost::CurrentDriver() { return theApp.m_current_driver; }

CBookMarkStore* CFrameExplorerHost::Bookmarks() { return &theApp.m_bookmark; }

bool CFrameExplorerHost::HasActiveView() { return ActiveView() != nullptr; }

bool CFrameExplorerHost::IsExecuting()
{
    CMainFrame* frame = theApp.GetMainFrame();
    return frame && frame->m_executing.load() != 0;
}

intptr_t CFrameExplorerHost::SendToActiveView(int message, intptr_t wParam, intptr_t lParam)
{
    CQelView* view = ActiveView();
    // A result of 0 can also come from the message itself; HasActiveView tells the two cases
    // apart.
    return view ? view->SendMessage(message, wParam, lParam) : 0;
}

void CFrameExplorerHost::Connect()
{
    if (CMainFrame* frame = theApp.GetMainFrame())
        frame->OnConnect();
}

void CFrameExplorerHost::Disconnect()
{
    if (CMainFrame* frame = theApp.GetMainFrame())
        frame->OnDisconnect();
}

bool CFrameExplorerHost::TracesSql() { return theApp.m_settings.m_db_trace.load() != 0; }

void CFrameExplorerHost::SetTraceSql(bool on)
{
    // The setting and both drivers are switched together, even when there is no frame or trace
    // window to update. Both drivers must exist by then.
    theApp.m_settings.m_db_trace = on ? 1 : 0;
    theApp.m_current_driver->SetTraceEnabled(on);
    theApp.m_companion_driver->SetTraceEnabled(on);
    CMainFrame* frame = theApp.GetMainFrame();
    if (!frame || !frame->m_sql_trace_dlg)
        return;
    if (on) {
        frame->m_sql_trace_dlg->show();
    } else {
        // The window is kept for later use and only emptied, so the next trace starts without old
        // text.
        frame->m_sql_trace_dlg->hide();
        frame->m_sql_trace_dlg->ClearText();
    }
}

bool CFrameExplorerHost::ShowsSystemObjects()
{
    // The choice is stored per kind of database, so the answer can change when the current driver
    // does.
    return theApp.m_settings.GetShowSystemObjects(theApp.m_current_driver->GetDbKind()) != 0;
}

void CFrameExplorerHost::SetShowSystemObjects(bool on)
{
    theApp.m_settings.SetShowSystemObjects(theApp.m_current_driver->GetDbKind(), on ? 1 : 0);
}

void CFrameExplorerHost::HideDbExplorer()
{
    CMainFrame* frame = theApp.GetMainFrame();
    // The call toggles, so without the visibility test a hidden bar would be shown instead.
    if (frame && frame->m_db_explorer_bar && frame->m_db_explorer_bar->isVisible())
        frame->ToggleControlBar(frame->m_db_explorer_bar);
}

CExplorerHost::DesignSetting CFrameExplorerHost::GetDesignSetting()
{
    const CAppSettings& s = theApp.m_settings;
    DesignSetting setting;
    setting.print = s.m_design_print != 0;
    setting.order = s.m_design_order != 0;
    setting.detail = s.m_design_order_detail != 0;
    setting.width = s.m_design_width;
    return setting;
}

void CFrameExplorerHost::SetDesignSetting(const DesignSetting& setting)
{
    // The counterpart of GetDesignSetting: a field added to DesignSetting has to be handled in
    // both, or it is lost between reading and storing.
    CAppSettings& s = theApp.m_settings;
    s.m_design_print = setting.print ? 1 : 0;
    s.m_design_order = setting.order ? 1 : 0;
    s.m_design_order_detail = setting.detail ? 1 : 0;
    s.m_design_width = setting.width;
}

void CFrameExplorerHost::DefinitionHeaderTexts(std::string& system, std::string& subSystem, std::string& maker,
                                               std::string& approver)
{
    system = theApp.m_settings.m_xls_system;
    subSystem = theApp.m_settings.m_xls_sub_system;
    maker = theApp.m_settings.m_xls_mk_man;
    approver = theApp.m_settings.m_xls_app_man;
}
