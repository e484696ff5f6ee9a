/*
 * Carries progress numbers from the transfer thread to the bar through a shared block of atomics,
 * which the queued call co-owns and so can outlive the sink.
 */
#include "explorers/lobprogresssink.h"

#include "platform/uicall.h"

#include <QProgressBar>

#include <algorithm>

CLobProgressSink::CLobProgressSink(QProgressBar* bar) : m_bar(bar), m_state(std::make_shared<State>()) {}

void CLobProgressSink::SetRange(int lower, int upper)
{
    m_state->lower = lower;
    // An upper below the lower is raised to it, so 5 and 3 become 5 and 5.
    m_state->upper = std::max(lower, upper);
    QueueUpdate();
}

void CLobProgressSink::SetPosition(int position)
{
    m_state->position = position;
    QueueUpdate();
}

void CLobProgressSink::SetStep(int step) { m_state->step = step; }

void CLobProgressSink::StepIt()
{
    m_state->position += m_state->step.load();
    QueueUpdate();
}

void CLobProgressSink::QueueUpdate()
{
    if (m_state->queued.exchange(true))
        return; // the queued update will show these numbers too
    // The bar is the call's context: Qt drops the call when the bar is gone.
    QProgressBar* bar = m_bar;
    platform::PostToUi(
        bar,
        [bar, state = m_state] {
            // Cleared before the numbers are read: a change arriving after the reads then queues
            // another update instead of being lost.
            state->queued = false;
            const int lower = state->lower.load();
            const int upper = state->upper.load();
            if (bar->minimum() != lower || bar->maximum() != upper)
                bar->setRange(lower, upper);
            bar->setValue(std::clamp(state->position.load(), lower, upper));
        });
}
