// Sinks that keep what a driver writes to them, for tests: the trace (one text)
// and the console (each append as it came). Any thread may append.
#pragma once

#include "drivers/consolesink.h"
#include "drivers/sqltracesink.h"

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
