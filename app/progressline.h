// A progress line of the console log, rewritten in place from a worker: the
// line starts at the log's end when the object is made (or at Restart), and
// each Show replaces the text shown before. Posts are coalesced: a text comes
// through at most every 100 ms unless it is forced, and Finish shows the last
// text that was held back, so the line ends on the true count.
//
// Threads: one worker uses the object; the log is reached by queued calls, in
// order with AppendConsoleText.
#pragma once

#include <string>

class CProgressLine {
public:
    CProgressLine();
    ~CProgressLine() { Finish(); }
    CProgressLine(const CProgressLine&) = delete;
    CProgressLine& operator=(const CProgressLine&) = delete;

    void Show(const std::string& text, bool now = false);
    // The text held back, if any, is shown.
    void Finish();
    // Finishes, then starts a new line at the log's current end (after lines
    // appended since, such as an error).
    void Restart();

    static constexpr long long kIntervalMs = 100;

private:
    void Post(const std::string& text);
    static void Begin();

    long long m_last = -kIntervalMs;
    std::string m_held;
    bool m_has_held = false;
};
