// The console log as the place where the current driver writes server output
// (notices, DBMS_OUTPUT lines): each text is appended at the end of the log
// through AppendConsoleText, from whichever thread the driver runs on.
// Owned by the main frame, which takes it back from the drivers before it goes.
#pragma once

#include "app/runengine.h"
#include "drivers/consolesink.h"

class CConsoleLogSink : public CConsoleSink {
public:
    void AppendConsole(const std::string& text) override { AppendConsoleText(text); }
};
