// The progress bar of a large-object transfer as the driver sees it: the driver
// calls it on the transfer thread, and the bar is updated on the UI thread. The
// calls only store the numbers; at most one update of the bar is queued at a
// time, so a transfer that steps a hundred thousand times costs the UI a few
// redraws. An update queued when the bar is gone is dropped.
#pragma once

#include "drivers/progresssink.h"

#include <atomic>
#include <memory>

class QProgressBar;

class CLobProgressSink : public CProgressSink {
public:
    // Made on the UI thread; the bar belongs to it.
    explicit CLobProgressSink(QProgressBar* bar);

    void SetRange(int lower, int upper) override;
    void SetPosition(int position) override;
    void SetStep(int step) override;
    void StepIt() override;

private:
    struct State {
        std::atomic<int> lower{0};
        std::atomic<int> upper{100};
        std::atomic<int> position{0};
        std::atomic<int> step{10};
        std::atomic<bool> queued{false};
    };
    void QueueUpdate();

    QProgressBar* m_bar;
    std::shared_ptr<State> m_state;
};
