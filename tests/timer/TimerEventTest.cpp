// SPDX-License-Identifier: MIT
// TTimerEvent on the real service: a capturing lambda ticks on the service
// thread with its tick's grid point, and once Kill or the destructor returns
// it never runs again, so what it captured may go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <scrollview/TimerEvent.h>
#include "Watchdog.h"

using namespace scrollview;
using namespace std::chrono_literals;

namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <class Pred>
bool WaitFor(Pred Done) {
    for (int i = 0; i < 1000; ++i) {
        if (Done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST(TimerEvent, ALambdaTicksOnItsGridWithItsTickInfo) {
    TWatchdog watchdog;
    std::vector<TIMETICKINFO> seen;
    std::vector<int64_t> calledAt;
    std::atomic<int> count{0};
    const std::thread::id test = std::this_thread::get_id();
    std::atomic<bool> onTestThread{false};
    {
        TTimerEvent event(5, 0, [&](const TIMETICKINFO& Tick) {
            if (count.load() >= 4) return;
            if (std::this_thread::get_id() == test) onTestThread = true;
            seen.push_back(Tick);
            calledAt.push_back(NowNs());
            ++count;
        });
        ASSERT_TRUE(event);
        ASSERT_TRUE(WaitFor([&] { return count.load() >= 4; }));
    }  // the destructor kills the event: `seen` is ours again
    EXPECT_FALSE(onTestThread);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].Ticks, 1u);
        EXPECT_LE(seen[i].DueNs, calledAt[i]) << "tick " << i << " came before its grid point";
        if (i > 0) {
            EXPECT_EQ(seen[i].DueNs - seen[i - 1].DueNs, 5000000) << "tick " << i << " off the grid";
        }
    }
}

TEST(TimerEvent, NoCallAfterKillOrDestructionReturns) {
    TWatchdog watchdog;
    for (const bool byKill : {true, false}) {
        SCOPED_TRACE(byKill ? "Kill()" : "destructor");
        auto counter = std::make_unique<std::atomic<int>>(0);
        auto event = std::make_unique<TTimerEvent>(1, 0, [c = counter.get()] {
            ++*c;
            std::this_thread::sleep_for(2ms);  // often inside a call as the kill comes
        });
        ASSERT_TRUE(WaitFor([&] { return counter->load() >= 3; }));
        if (byKill) {
            EXPECT_EQ(event->Kill(), TIMERR_NOERROR);
            EXPECT_FALSE(*event);
            EXPECT_EQ(event->Kill(), TIMERR_NOCANDO);
        } else {
            event.reset();
        }
        const int after = counter->load();
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(counter->load(), after);
        counter.reset();  // a late call would now touch freed memory (sanitizer builds)
    }
}

TEST(TimerEvent, AMovedEventKeepsTickingAndMayKillItselfFromItsCallable) {
    TWatchdog watchdog;
    std::atomic<int> count{0};
    std::atomic<TTimerEvent*> self{nullptr};
    TTimerEvent event;
    EXPECT_FALSE(event);
    event = TTimerEvent(2, 0, [&] {
        ++count;
        if (TTimerEvent* owner = self.load()) owner->Kill();
    });
    TTimerEvent moved(std::move(event));
    EXPECT_FALSE(event);
    ASSERT_TRUE(moved);
    const int beforeKill = count.load();
    self = &moved;
    ASSERT_TRUE(WaitFor([&] { return !moved; }));
    const int atKill = count.load();
    EXPECT_GT(atKill, beforeKill);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(count.load(), atKill) << "a call came after the callable killed its event";
}

TEST(TimerEvent, ARefusedEventIsEmpty) {
    TTimerEvent event(0, 0, [] {});  // a delay outside the device's range
    EXPECT_FALSE(event);
    EXPECT_EQ(event.Id(), 0u);
}

}  // namespace
