#include "platform/uicall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <memory>
#include <thread>

// ThreadSanitizer does not see the hand-over inside Qt's event queue (Qt's own
// futex locks, in a library built without it), so a queued call is marked: the
// sender releases a token the call acquires where it runs, and a sent call's end
// is released back to the waiting sender the same way.
#if defined(__SANITIZE_THREAD__)
#define VARNOLT_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VARNOLT_TSAN 1
#endif
#endif

#ifdef VARNOLT_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

namespace {

inline void HappensBefore([[maybe_unused]] const void* token)
{
#ifdef VARNOLT_TSAN
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void HappensAfter([[maybe_unused]] const void* token)
{
#ifdef VARNOLT_TSAN
    __tsan_acquire(const_cast<void*>(token));
#endif
}

} // namespace

bool IsUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void SendToUi(const std::function<void()>& call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || IsUiThread()) {
        call();
        return;
    }
    // The token is this frame's: the sender waits until the call has run.
    const char token = 0;
    HappensBefore(&token);
    QMetaObject::invokeMethod(
        app,
        [&call, &token] {
            HappensAfter(&token);
            call();
            HappensBefore(&token);
        },
        Qt::BlockingQueuedConnection);
    HappensAfter(&token);
}

void PostToUi(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        call();
        return;
    }
#ifdef VARNOLT_TSAN
    // The token goes with the call, which may run after the sender is gone.
    auto token = std::make_shared<const char>(0);
    HappensBefore(token.get());
    call = [token, inner = std::move(call)] {
        HappensAfter(token.get());
        inner();
    };
#endif
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

bool WaitWithEvents(const std::function<bool()>& done, int timeoutMs, int stepMs)
{
    QElapsedTimer clock;
    clock.start();
    const bool ui = IsUiThread();
    for (;;) {
        if (done())
            return true;
        if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs)
            return false;
        if (ui) {
            // Sleep in the event dispatcher, so a call a worker sends is served at
            // once rather than at the end of the step.
            QEventLoop step;
            QTimer::singleShot(stepMs, &step, &QEventLoop::quit);
            step.exec(QEventLoop::ExcludeUserInputEvents);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
        }
    }
}

} // namespace platform
