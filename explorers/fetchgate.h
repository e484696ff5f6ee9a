// The DB explorer's fetch gate: every use of the companion driver passes it, by
// the explorer's fetch workers and by user-interface code elsewhere.
//
// A request is numbered when the user makes it (NewRequest), so requests rank by
// when they were made, not by when their workers reach the gate. The newest
// request wins: when it finds the gate taken by a fetch, that fetch is asked to
// stop (IsCancelRequested, and its statement through the cancel call given to
// the constructor), and every older request still waiting gives up.
// User-interface code takes a hold instead (Hold): a newer request never replaces
// it (its caller goes on to use the driver either way), a fetch that comes
// meanwhile waits for it rather than cancelling it, and holds taken by the
// thread that already holds the gate nest.
//
// Either way the gate is held by a CHold value: whatever path its owner leaves
// by, the hold's end frees the gate.
//
// Threads: every member may be called from any thread. A worker waits on a
// condition variable; a wait on the UI thread dispatches events meanwhile,
// because the holder may be a worker sending a call to the UI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CFetchGate {
public:
    // The gate, held for as long as the value lives (or until Release).
    class CHold {
    public:
        CHold() = default;
        CHold(CHold&& other) noexcept;
        CHold& operator=(CHold&& other) noexcept;
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;
        ~CHold();
        // False when a newer request replaced this one: then nothing is held.
        explicit operator bool() const { return m_gate != nullptr; }
        // Runs `action` when the hold ends, just before the gate opens (the
        // fetch's own tidying, such as giving an item its text back).
        void OnRelease(std::function<void()> action);
        // Gives the gate back now (the destructor does it otherwise).
        void Release();

    private:
        friend class CFetchGate;
        explicit CHold(CFetchGate* gate) : m_gate(gate) {}
        CFetchGate* m_gate = nullptr;
        std::function<void()> m_on_release;
    };

    // `cancelRunning` stops the statement of the fetch that holds the gate (the
    // companion driver's CancelQuery); it is called without the gate's lock held.
    explicit CFetchGate(std::function<void()> cancelRunning = {});
    CFetchGate(const CFetchGate&) = delete;
    CFetchGate& operator=(const CFetchGate&) = delete;

    // The number of a request made now.
    int NewRequest();
    // A fetch of request `generation`: waits for the gate and holds it, or gives
    // up (an empty hold) once a newer request has come.
    CHold Take(int generation);
    // User-interface code about to use the driver itself: a running fetch is
    // cancelled and waited out, and no fetch starts while the hold lives.
    CHold Hold();

    // The same without a hold value, for callers that pair them themselves:
    // Acquire is Take's wait (`pump`: dispatch events while waiting on the UI
    // thread), End frees what it took.
    bool Acquire(int generation, bool pump);
    void End();

    // Every waiting request gives up and the holder is asked to stop (its
    // statement cancelled, a hold's too); ClearCancel withdraws the request once
    // the caller has waited the fetches out.
    void CancelAll();
    void ClearCancel();

    // A newer request than `generation` has come.
    bool IsStale(int generation) const { return m_generation.load() > generation; }
    int Generation() const { return m_generation.load(); }
    bool IsBusy() const { return m_busy.load(); }
    bool IsCancelRequested() const { return m_cancel.load(); }

private:
    bool AcquireGate(int mine, bool pump, bool asHold);
    void ReleaseHold();
    void Wake();

    std::function<void()> m_cancel_running;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::atomic<int> m_generation{0};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_cancel{false};
    // Guarded by m_lock: whether the gate is held by user-interface code, by
    // which thread, and how deep its holds nest.
    bool m_hold_active = false;
    std::thread::id m_hold_thread;
    int m_hold_depth = 0;
};
