#include "platform/uicall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

// ThreadSanitizer does not see the ordering inside Qt's event queue (Qt's own
// futex locks, in a library built without it), so the hand-over is marked: the
// sender releases the call's event once it is filled in, and the UI thread
// acquires it before it reads any of it.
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

// The sender's side of a sent call: it waits until `done`. Set and notified
// under the lock, so the sender cannot return and drop this while the UI thread
// still touches it.
struct SentState {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};

// One call on its way to the UI thread. Everything it holds is written before it
// is posted; it is run, and deleted, by the UI thread. A sent call's sender is
// released when the event goes, run or not (an event dropped at shutdown).
class CallEvent : public QEvent {
public:
    static QEvent::Type Kind()
    {
        static const QEvent::Type kind = QEvent::Type(QEvent::registerEventType());
        return kind;
    }

    CallEvent(std::function<void()> call, QObject* context, SentState* sent)
        : QEvent(Kind()), m_call(std::move(call)), m_context(context), m_has_context(context != nullptr), m_sent(sent)
    {
    }

    ~CallEvent() override
    {
        HappensAfter(this);
        if (m_sent) {
            std::lock_guard<std::mutex> hold(m_sent->lock);
            m_sent->done = true;
            m_sent->ended.notify_all();
        }
    }

    void Post(QObject* receiver)
    {
        HappensBefore(this);
        QCoreApplication::postEvent(receiver, this);
    }

    void Run()
    {
        if (m_has_context && !m_context)
            return; // the object the call is for has gone
        m_call();
    }

private:
    std::function<void()> m_call;
    QPointer<QObject> m_context;
    bool m_has_context;
    SentState* m_sent;
};

class CallReceiver;
CallReceiver* g_receiver = nullptr; // the application object's, made on the UI thread

// Runs the calls on the UI thread; lives there, one per application object.
class CallReceiver : public QObject {
public:
    explicit CallReceiver(QObject* app) : QObject(app) {}
    ~CallReceiver() override
    {
        if (g_receiver == this)
            g_receiver = nullptr;
    }

    bool event(QEvent* e) override
    {
        HappensAfter(e); // before anything of the event is read (its type too)
        if (e->type() != CallEvent::Kind())
            return QObject::event(e);
        static_cast<CallEvent*>(e)->Run();
        return true;
    }
};

// The receiver is made by the application object's constructor, on the UI
// thread, before any worker can post, and goes with it.
void MakeReceiver()
{
    g_receiver = new CallReceiver(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(MakeReceiver)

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
    SentState sent;
    (new CallEvent([&call] { call(); }, nullptr, &sent))->Post(g_receiver);
    std::unique_lock<std::mutex> hold(sent.lock);
    sent.ended.wait(hold, [&sent] { return sent.done; });
}

void PostToUi(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        call();
        return;
    }
    (new CallEvent(std::move(call), nullptr, nullptr))->Post(g_receiver);
}

void PostToUi(QObject* context, std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        call();
        return;
    }
    (new CallEvent(std::move(call), context, nullptr))->Post(g_receiver);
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
