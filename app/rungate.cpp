#include "app/rungate.h"

#include "app/consolebar.h"
#include "app/consolelogedit.h"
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
    // What the job wrote reaches the log with the UI thread's next pass, before
    // anyone waiting for the end can read it.
    if (frame->m_console_bar)
        frame->m_console_bar->m_log->RequestFlush();
    frame->m_executing = 0;
    // Qt has no idle pass that would notice the change: the commands are updated now.
    platform::PostToUi([frame] {
        if (theApp.GetMainFrame() == frame)
            frame->UpdateCommands();
    });
}
