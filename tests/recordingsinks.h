// Sinks that keep what a driver writes to them, for tests: the trace (one text),
// the console (each append as it came) and a transfer's progress. Any thread may
// write to them.
#pragma once

#include "drivers/consolesink.h"
#include "drivers/progresssink.h"
#include "drivers/sqltracesink.h"

#include <atomic>
#include <functional>

#include <mutex>
#include <string>
#include <vector>

class CRecordingTrace : public CSqlTraceSink {
public:
    void AppendTrace(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text += text;
    }
    std::string Text()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }

private:
    std::mutex m_mutex;
    std::string m_text;
};

class CRecordingConsole : public CConsoleSink {
public:
    void AppendConsole(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.push_back(text);
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// Keeps the range, the last position set and the count of steps; `onStep` (when
// set) runs on the transfer's thread at each step with the count so far.
class CRecordingProgress : public CProgressSink {
public:
    void SetRange(int lower, int upper) override
    {
        this->lower = lower;
        this->upper = upper;
    }
    void SetPosition(int position) override { this->position = position; }
    void SetStep(int step) override { this->step = step; }
    void StepIt() override
    {
        const int count = ++steps;
        if (onStep)
            onStep(count);
    }

    std::atomic<int> lower{-1};
    std::atomic<int> upper{-1};
    std::atomic<int> position{-1};
    std::atomic<int> step{0};
    std::atomic<int> steps{0};
    std::function<void(int)> onStep;
};
