// One owned worker thread: started with a job, joined by its owner, never
// detached. The owner waits for it with the event loop running (WaitWithEvents),
// so a job that sends calls to the UI thread can always reach its end.
// Start, Wait and the destructor belong to the owner's thread.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace platform {

class CWorkerThread {
public:
    CWorkerThread() = default;
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Joins a finished previous job, then starts `job`. False when a job is still
    // running or the thread could not be created (then `job` has not run).
    bool Start(std::function<void()> job);
    bool IsRunning() const { return m_running.load(); }
    // Waits until the job has ended (dispatching events on the UI thread), then joins.
    void Wait();

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

} // namespace platform
