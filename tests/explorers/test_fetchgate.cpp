// The fetch gate on its own, without a tree or a driver: the newest request wins,
// a running fetch is asked to stop while a hold is waited for, holds nest on
// their thread, a hold's end runs its tidying and frees the gate on every path,
// and a wait on the UI thread serves the calls the holder sends it.
#include "explorers/fetchgate.h"

#include "platform/uicall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

class FetchGateTest : public ::testing::Test {
protected:
    bool WaitUntil(const std::function<bool()>& done) { return platform::WaitWithEvents(done, 5000, 1); }

    std::atomic<int> m_cancels{0};
    CFetchGate m_gate{[this] { ++m_cancels; }};
};

TEST_F(FetchGateTest, ANewerRequestStopsTheRunningFetchAndTakesTheGateWhenItEnds)
{
    CFetchGate::CHold first = m_gate.Take(m_gate.NewRequest());
    ASSERT_TRUE(first);
    EXPECT_TRUE(m_gate.IsBusy());
    std::atomic<bool> taken{false};
    std::thread second([&] {
        CFetchGate::CHold hold = m_gate.Take(m_gate.NewRequest());
        taken = static_cast<bool>(hold);
        EXPECT_FALSE(m_gate.IsCancelRequested()); // cleared by the new holder
    });
    // The flag is raised before the statement's cancel is called (outside the
    // gate's lock): wait for the call, then both hold.
    ASSERT_TRUE(WaitUntil([&] { return m_cancels.load() > 0; }));
    EXPECT_TRUE(m_gate.IsCancelRequested());
    EXPECT_EQ(m_cancels.load(), 1);
    EXPECT_FALSE(taken.load()); // waits for the running fetch to end
    first.Release();
    second.join();
    EXPECT_TRUE(taken.load());
    EXPECT_FALSE(m_gate.IsBusy());
}

TEST_F(FetchGateTest, OfRequestsWaitingForAHoldOnlyTheNewestGetsTheGate)
{
    CFetchGate::CHold hold = m_gate.Hold();
    ASSERT_TRUE(hold);
    // Numbered in the order the user made them, whatever order their workers
    // reach the gate in.
    std::vector<std::future<bool>> taken;
    for (int i = 0; i < 3; ++i)
        taken.push_back(std::async(std::launch::async, [this, generation = m_gate.NewRequest()] {
            return static_cast<bool>(m_gate.Take(generation));
        }));
    platform::WaitWithEvents([] { return false; }, 50);
    hold.Release();
    EXPECT_FALSE(taken[0].get());
    EXPECT_FALSE(taken[1].get());
    EXPECT_TRUE(taken[2].get());
    EXPECT_EQ(m_cancels.load(), 0); // a hold is waited for, never cancelled
    EXPECT_FALSE(m_gate.IsCancelRequested());
    EXPECT_FALSE(m_gate.IsBusy());

    // A request already overtaken gives up at once and leaves the gate alone.
    const int old = m_gate.NewRequest();
    m_gate.NewRequest();
    EXPECT_FALSE(m_gate.Take(old));
    EXPECT_FALSE(m_gate.IsBusy());
}

TEST_F(FetchGateTest, HoldsNestOnTheirThreadAndKeepOtherThreadsOut)
{
    CFetchGate::CHold outer = m_gate.Hold();
    std::atomic<bool> other{false};
    {
        CFetchGate::CHold inner = m_gate.Hold(); // code the holder calls
        EXPECT_TRUE(inner);
    }
    EXPECT_TRUE(m_gate.IsBusy()); // the inner end kept the outer hold
    std::thread worker([&] {
        CFetchGate::CHold hold = m_gate.Hold();
        other = true;
    });
    platform::WaitWithEvents([] { return false; }, 50);
    EXPECT_FALSE(other.load());
    outer.Release();
    worker.join();
    EXPECT_TRUE(other.load());
    EXPECT_FALSE(m_gate.IsBusy());
}

TEST_F(FetchGateTest, AHoldsTidyingRunsBeforeTheGateOpensOnEveryWayItEnds)
{
    struct Case {
        const char* name;
        void (*end)(CFetchGate::CHold& hold);
    };
    const Case cases[] = {
        {"release", [](CFetchGate::CHold& hold) { hold.Release(); }},
        {"destructor", [](CFetchGate::CHold& hold) { CFetchGate::CHold gone(std::move(hold)); }},
        {"replaced", [](CFetchGate::CHold& hold) { hold = CFetchGate::CHold(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFetchGate::CHold hold = m_gate.Take(m_gate.NewRequest());
        ASSERT_TRUE(hold);
        int runs = 0;
        bool busyWhileTidying = false;
        hold.OnRelease([&] {
            ++runs;
            busyWhileTidying = m_gate.IsBusy();
        });
        c.end(hold);
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(busyWhileTidying);
        EXPECT_FALSE(m_gate.IsBusy());
        hold.Release(); // an ended or moved-from hold gives nothing back twice
        EXPECT_EQ(runs, 1);
    }
}

TEST_F(FetchGateTest, AWaitOnTheUiThreadServesTheCallsTheHolderSends)
{
    ASSERT_TRUE(platform::IsUiThread());
    std::atomic<bool> holding{false};
    bool served = false;
    std::thread worker([&] {
        CFetchGate::CHold hold = m_gate.Take(m_gate.NewRequest());
        holding = true;
        while (!m_gate.IsCancelRequested())
            std::this_thread::yield();
        platform::SendToUi([&] { served = true; }); // blocks until the UI thread runs it
    });
    ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
    CFetchGate::CHold hold = m_gate.Hold(); // would never return if the wait blocked the UI thread
    EXPECT_TRUE(hold);
    EXPECT_TRUE(served);
    worker.join();
}

TEST_F(FetchGateTest, CancelAllMakesWaitersGiveUpAndStopsTheHolder)
{
    CFetchGate::CHold hold = m_gate.Hold();
    std::atomic<int> result{-1};
    const int generation = m_gate.NewRequest();
    std::thread waiter([&] { result = m_gate.Take(generation) ? 1 : 0; });
    platform::WaitWithEvents([] { return false; }, 20);
    m_gate.CancelAll();
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(m_gate.IsCancelRequested());
    EXPECT_EQ(m_cancels.load(), 1); // the holder's statement too: the program is closing
    hold.Release();
    m_gate.ClearCancel();
    EXPECT_FALSE(m_gate.IsCancelRequested());
    EXPECT_TRUE(m_gate.Take(m_gate.NewRequest()));
}

} // namespace
