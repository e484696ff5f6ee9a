/*
 * Runs one job at a time; the new thread clears m_running as its last step, and Start and Wait
 * test that flag before they join.
 */
#include "platform/workerthread.h"

#include "platform/uicall.h"

#include <system_error>

namespace platform {

CWorkerThread::~CWorkerThread() { Wait(); }

bool CWorkerThread::Start(std::function<void()> job)
{
    if (m_running.load())
        return false;
    // A finished thread stays joinable, and assigning over a joinable std::thread ends the
    // program.
    if (m_thread.joinable())
        m_thread.join();
    // Set before the thread exists, or a quick job could clear the flag first and leave it stuck
    // at true.
    m_running = true;
    try {
        m_thread = std::thread([this, job = std::move(job)] {
            job();
            m_running = false;
        });
    } catch (const std::system_error&) {
        m_running = false;
        return false;
    }
    return true;
}

void CWorkerThread::Wait()
{
    WaitWithEvents([this] { return !m_running.load(); });
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace platform
