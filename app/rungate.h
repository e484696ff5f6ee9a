// The one run of the program at a time: a compare-and-set of CMainFrame::m_executing
// (0 to 1) gives the job a gate, and the end of the gate clears the flag and posts the
// frame's command update, on every path of the job, and also when the job never
// started (its function, holding the gate, is then destroyed unrun).
//
// Threads: Take on the UI thread; the gate ends on whichever thread lets it go (the
// worker, at the end of its job). The frame outlives every run (it waits for the
// worker before it goes).
#pragma once

#include <memory>

class CMainFrame;

class CRunGate {
public:
    // The gate when no run held it, else null (and nothing changes).
    static std::shared_ptr<CRunGate> Take(CMainFrame& frame);
    ~CRunGate();
    CRunGate(const CRunGate&) = delete;
    CRunGate& operator=(const CRunGate&) = delete;

private:
    explicit CRunGate(CMainFrame& frame) : m_frame(frame) {}

    CMainFrame& m_frame;
};
