#include "app/frameexplorerhost.h"

#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"

CDbDriver* CFrameExplorerHost::CompanionDriver() { return theApp.m_companion_driver; }

bool CFrameExplorerHost::ShowsFavourites() { return theApp.m_settings.m_db_bookmark != 0; }

void CFrameExplorerHost::BuildErrorText(const char* text, unsigned code, CDbDriver* driver, std::string& out)
{
    theApp.BuildErrorText(text, code, driver, out);
}

void CFrameExplorerHost::InsertTextIntoActiveView(const std::string& text)
{
    CMainFrame* frame = theApp.GetMainFrame();
    auto* child = frame ? qobject_cast<CChildFrame*>(frame->ActiveSqlChild()) : nullptr;
    CQelView* view = child ? child->GetActiveView() : nullptr;
    if (!view)
        return;
    view->SendMessage(UM_INSERT_TEXT, reinterpret_cast<intptr_t>(text.c_str()));
    view->setFocus();
}

CPropertyBar* CFrameExplorerHost::PropertyBar()
{
    CMainFrame* frame = theApp.GetMainFrame();
    return frame ? frame->m_property_bar : nullptr;
}
