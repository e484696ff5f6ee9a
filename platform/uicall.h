// "Sent messages": running a call on the UI thread from any thread.
//
// SendToUi waits until the call has run (the worker needs its result, or must
// wait by design, such as a batch of grid rows); PostToUi queues it and returns
// (console and trace appends: queued calls from one thread keep their order).
// On the UI thread both run the call at once, so a "send" to oneself never
// deadlocks. SendToUi must not be used while the UI thread blocks without
// processing events, which WaitWithEvents never does. The calls go through an
// event of our own that carries ThreadSanitizer's happens-before marks, so what
// the sender wrote before the call is seen as ordered before it.
#pragma once

#include <functional>

class QObject;

namespace platform {

bool IsUiThread();
void SendToUi(const std::function<void()>& call);
void PostToUi(std::function<void()> call);
// As PostToUi, for a call on `context` (an object of the UI thread): the call is
// dropped when the object is gone before it runs.
void PostToUi(QObject* context, std::function<void()> call);

// The UI thread's wait for a worker: tests `done` every `stepMs` milliseconds and
// in between dispatches pending events (user input excluded), so that calls the
// worker sends are served. Returns true when `done` held, false when timeoutMs
// (negative: no limit) ran out. Off the UI thread it just sleeps between tests.
bool WaitWithEvents(const std::function<bool()>& done, int timeoutMs = -1, int stepMs = 10);

} // namespace platform
