// Where a driver copies every statement it sends while tracing is on.
//
// The SQL trace window implements it. AppendTrace is called from whichever thread
// runs the statement (usually a worker), so an implementation must not touch a
// widget directly: it queues the append for the UI thread (platform::PostToUi),
// which keeps the order of one thread's appends. The owner of the sink clears it
// from the drivers (SetTraceWindow(nullptr)) before destroying it.
#pragma once

#include <string>

class CSqlTraceSink {
public:
    virtual ~CSqlTraceSink() = default;
    // Appends `text` (the statement and its line break) at the end of the trace.
    virtual void AppendTrace(const std::string& text) = 0;
};
