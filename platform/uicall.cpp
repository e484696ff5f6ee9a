#include "platform/uicall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <thread>

namespace platform {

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
    QMetaObject::invokeMethod(app, call, Qt::BlockingQueuedConnection);
}

void PostToUi(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        call();
        return;
    }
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
