/*
 * Serialises the use of one driver with a busy flag under a mutex and a generation counter.
 * NewRequest raises the counter and wakes the waiters; AcquireGate takes the gate or gives up once
 * its number is no longer the newest; ReleaseHold clears the flag and wakes them again. Take and
 * Hold return the gate as a CHold, while a caller of Acquire must answer a true result with End.
 * Cancelling only asks the holder to stop: the gate stays taken until that holder gives it back.
 */
#include "explorers/fetchgate.h"

#include "platform/uicall.h"

#include <utility>

// ---------------------------------------------------------------- hold

CFetchGate::CHold::CHold(CHold&& other) noexcept
    : m_gate(std::exchange(other.m_gate, nullptr)), m_on_release(std::move(other.m_on_release))
{
    // A moved-from std::function has an unspecified state, so it is emptied explicitly.
    other.m_on_release = nullptr;
}

CFetchGate::CHold& CFetchGate::CHold::operator=(CHold&& other) noexcept
{
    if (this != &other) {
        Release();
        m_gate = std::exchange(other.m_gate, nullptr);
        m_on_release = std::move(other.m_on_release);
        other.m_on_release = nullptr;
    }
    return *this;
}

CFetchGate::CHold::~CHold() { Release(); }

void CFetchGate::CHold::OnRelease(std::function<void()> action) { m_on_release = std::move(action); }

void CFetchGate::CHold::Release()
{
    // Emptying m_gate first makes a second Release, also one made from within the action, do
    // nothing.
    CFetchGate* gate = std::exchange(m_gate, nullptr);
    if (!gate)
        return;
    if (m_on_release)
        std::exchange(m_on_release, nullptr)();
    gate->ReleaseHold();
}

// ---------------------------------------------------------------- gate

CFetchGate::CFetchGate(std::function<void()> cancelRunning) : m_cancel_running(std::move(cancelRunning)) {}

int CFetchGate::NewRequest()
{
    int mine = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        mine = ++m_generation;
    }
    Wake(); // older waiting requests give up now
    return mine;
}

CFetchGate::CHold CFetchGate::Take(int generation)
{
    return AcquireGate(generation, true, false) ? CHold(this) : CHold();
}

CFetchGate::CHold CFetchGate::Hold()
{
    // A hold is never stale, so it always ends up holding the gate.
    AcquireGate(NewRequest(), true, true);
    return CHold(this);
}

bool CFetchGate::Acquire(int generation, bool pump) { return AcquireGate(generation, pump, false); }

void CFetchGate::End() { ReleaseHold(); }

bool CFetchGate::AcquireGate(int mine, bool pump, bool asHold)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (asHold && m_hold_active && m_hold_thread == std::this_thread::get_id()) {
        ++m_hold_depth; // user-interface code its holder calls
        return true;
    }
    // With requests 4 and 5 made, 4 is stale and 5 is not; a hold ignores the counter.
    auto stale = [&] { return !asHold && m_generation.load() > mine; };
    if (stale())
        return false;
    if (m_busy) {
        // A hold is user-interface code at work on the driver: its statements are
        // not the explorer's to cancel, so a request just waits for it.
        if (!m_hold_active && !m_cancel) {
            // Set before the lock is dropped, so that another request arriving now does not cancel
            // the same fetch again.
            m_cancel = true;
            if (m_cancel_running) {
                lock.unlock();
                m_cancel_running();
                lock.lock();
            }
        }
        const bool ui = pump && platform::IsUiThread();
        // The lock was open during the cancel call, so both conditions are tested afresh before
        // any waiting.
        while (!stale() && m_busy) {
            if (ui) {
                lock.unlock();
                platform::WaitWithEvents([&] {
                    std::lock_guard<std::mutex> again(m_lock);
                    return stale() || !m_busy;
                });
                lock.lock();
            } else {
                m_changed.wait(lock);
            }
        }
        if (stale())
            return false;
    }
    // The cancel request was meant for the previous holder and must not stop the new one.
    m_cancel = false;
    m_busy = true;
    m_hold_active = asHold;
    m_hold_thread = asHold ? std::this_thread::get_id() : std::thread::id();
    m_hold_depth = asHold ? 1 : 0;
    return true;
}

void CFetchGate::ReleaseHold()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Two nested holds count 2, then 1, and open the gate at 0; a fetch has no depth and frees
        // it at once.
        if (m_hold_active && --m_hold_depth > 0)
            return; // an inner hold: the outer one keeps the gate
        m_hold_active = false;
        m_hold_depth = 0;
        m_busy = false;
    }
    Wake();
}

void CFetchGate::CancelAll()
{
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Raising the counter makes each waiting fetch stale, whereas a waiting hold stays in
        // line.
        ++m_generation;
        m_cancel = true;
        running = m_busy;
    }
    Wake();
    if (running && m_cancel_running)
        m_cancel_running();
}

void CFetchGate::ClearCancel() { m_cancel = false; }

void CFetchGate::Wake() { m_changed.notify_all(); }
