// The program's frame as the benchmarks build it: the application object's start,
// with every message box answered OK so that nothing waits for a click. Call after
// the QApplication is made.
#pragma once

#include "app/mainframe.h"
#include "app/qelapp.h"
#include "platform/ui/messagebox.h"

#include <cstdio>

namespace bench {

// The main frame, or null (with a line on stderr) when it could not be built.
inline CMainFrame* StartFrame()
{
    platform::SetMessageBoxHook([](platform::BoxKind, const std::string&, const std::string&) {
        return platform::BoxAnswer::Ok;
    });
    if (!theApp.InitInstance({})) {
        std::fprintf(stderr, "the frame could not be built\n");
        return nullptr;
    }
    return theApp.GetMainFrame();
}

} // namespace bench
