#include "app/rungate.h"

#include "app/mainframe.h"
#include "app/qelapp.h"
#include "platform/uicall.h"

std::shared_ptr<CRunGate> CRunGate::Take(CMainFrame& frame)
{
    uint8_t idle = 0;
    if (!frame.m_executing.compare_exchange_strong(idle, 1))
        return nullptr;
    return std::shared_ptr<CRunGate>(new CRunGate(frame));
}

CRunGate::~CRunGate()
{
    CMainFrame* frame = &m_frame;
    frame->m_executing = 0;
    // Qt has no idle pass that would notice the change: the commands are updated now.
    platform::PostToUi([frame] {
        if (theApp.GetMainFrame() == frame)
            frame->UpdateCommands();
    });
}
