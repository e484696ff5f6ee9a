// Where a driver writes server output: notices, DBMS_OUTPUT lines, compile errors.
//
// The console log implements it and gives it to the current driver only
// (SetConsoleWindow). AppendConsole is called from the thread that runs the
// statement, so an implementation queues the append for the UI thread
// (platform::PostToUi) and never blocks. The owner clears it from the driver
// (SetConsoleWindow(nullptr)) before destroying it.
#pragma once

#include <string>

class CConsoleSink {
public:
    virtual ~CConsoleSink() = default;
    // Appends `text` as it stands (no line break is added) at the end of the log.
    virtual void AppendConsole(const std::string& text) = 0;
};
