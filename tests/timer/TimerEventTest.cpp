// SPDX-License-Identifier: MIT
// TTimerEvent on the real service: a capturing lambda ticks on the service
// thread with its tick's grid point, and once Kill or the destructor returns
// it never runs again, so what it captured may go. On the fake: a kill from
// a first tick that runs before the constructor has the id.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <scrollview/TimeProvider.h>
#include <scrollview/TimerEvent.h>
#include "FakeTimeService.h"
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

TEST(TimerEvent, KillOrDestructionElsewhereWaitsForACallThatKilledItsOwnEvent) {
    TWatchdog watchdog;
    for (const bool byKill : {true, false}) {
        SCOPED_TRACE(byKill ? "Kill()" : "destructor");
        std::atomic<TTimerEvent*> self{nullptr};
        std::atomic<bool> killedItself{false};
        std::atomic<bool> callEnded{false};
        auto event = std::make_unique<TTimerEvent>(2, 0, [&, captured = std::make_shared<int>(7)] {
            TTimerEvent* owner = self.load();
            if (!owner || killedItself.load()) return;
            EXPECT_EQ(owner->Kill(), TIMERR_NOERROR);
            EXPECT_FALSE(*owner);
            killedItself = true;
            std::this_thread::sleep_for(50ms);  // the call goes on after its kill
            EXPECT_EQ(*captured, 7);            // freed under it without the wait (sanitizer builds)
            callEnded = true;
        });
        self = event.get();
        ASSERT_TRUE(WaitFor([&] { return killedItself.load(); }));
        if (byKill) {
            EXPECT_EQ(event->Kill(), TIMERR_NOCANDO);
        } else {
            event.reset();
        }
        EXPECT_TRUE(callEnded.load()) << "returned while the callable was still running";
    }
}

// The fake service, running each new event's first tick before timeSetEvent
// returns, as the service thread does when the starting thread is held up
// for a period.
class TTickBeforeStartReturns final : public TTimeProvider {
public:
    TTickBeforeStartReturns() : FPrevious(InstallTimeProvider(this)) {}
    ~TTickBeforeStartReturns() override { InstallTimeProvider(FPrevious); }
    MMRESULT GetDevCaps(TIMECAPS* Caps, uint32_t Size) override { return FFake.GetDevCaps(Caps, Size); }
    MMRESULT BeginPeriod(uint32_t Ms) override { return FFake.BeginPeriod(Ms); }
    MMRESULT EndPeriod(uint32_t Ms) override { return FFake.EndPeriod(Ms); }
    uint32_t SetEvent(uint32_t DelayMs, uint32_t ResolutionMs, LPTIMECALLBACK Proc, uintptr_t User,
                      uint32_t Kind) override {
        const uint32_t id = FFake.SetEvent(DelayMs, ResolutionMs, Proc, User, Kind);
        FFake.Tick(id);
        return id;
    }
    MMRESULT KillEvent(uint32_t Id) override { return FFake.KillEvent(Id); }
    TFakeTimeService& Fake() { return FFake; }

private:
    TFakeTimeService FFake;
    TTimeProvider* FPrevious;
};

TEST(TimerEvent, AKillFromATickBeforeTheConstructorHasTheIdEndsTheEvent) {
    TTickBeforeStartReturns early;
    int calls = 0;
    TTimerEvent event(10, 0, [&] {
        ++calls;
        EXPECT_EQ(event.Kill(), TIMERR_NOERROR);
    });
    EXPECT_FALSE(event);
    EXPECT_TRUE(early.Fake().LiveEvents().empty());
    early.Fake().AdvanceBy(50);
    EXPECT_EQ(calls, 1);
}

TEST(TimerEvent, ARefusedEventIsEmpty) {
    TTimerEvent event(0, 0, [] {});  // a delay outside the device's range
    EXPECT_FALSE(event);
    EXPECT_EQ(event.Id(), 0u);
}

}  // namespace
