/*
 * Throttles progress texts by time and queues them to the console log. Show either posts a text or
 * holds it in m_held, where a newer one overwrites it; no timer runs, so a held text waits for
 * Finish or is dropped by the next post.
 */
#include "app/progressline.h"

#include "app/consolebar.h"
#include "app/consolelogedit.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "platform/uicall.h"

#include <chrono>

namespace {

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CConsoleLogEdit* Log()
{
    CMainFrame* frame = theApp.GetMainFrame();
    return frame && frame->m_console_bar ? frame->m_console_bar->m_log : nullptr;
}

} // namespace

CProgressLine::CProgressLine() { Begin(); }

void CProgressLine::Begin()
{
    // Through the log's queue, so the line keeps its place among the queued texts.
    if (CConsoleLogEdit* log = Log())
        log->QueueBeginProgress();
}

void CProgressLine::Show(const std::string& text, bool now)
{
    const long long t = NowMs();
    // After a post at 1000 ms, a text at 1060 is held and one at 1100 goes out.
    if (!now && t - m_last < kIntervalMs) {
        m_held = text;
        m_has_held = true;
        return;
    }
    m_last = t;
    Post(text);
}

void CProgressLine::Finish()
{
    if (m_has_held)
        Post(m_held);
}

void CProgressLine::Restart()
{
    // Must precede Begin, or the held text would land in the new line.
    Finish();
    m_last = -kIntervalMs;
    Begin();
}

void CProgressLine::Post(const std::string& text)
{
    m_has_held = false;
    m_held.clear();
    if (CConsoleLogEdit* log = Log())
        log->QueueProgress(text);
}
