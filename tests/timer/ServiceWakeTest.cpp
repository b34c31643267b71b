// SPDX-License-Identifier: MIT
// The service thread on a clock the test moves: what it waits for, and that a
// start or kill from another thread wakes it only when its wait must change.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <scrollview/PeriodicScheduler.h>
#include "Watchdog.h"

using namespace scrollview;

namespace {

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kT0 = 1000 * kNsPerMs;

// A fake clock whose waits block like the real device's: until the clock
// reaches the deadline or Wake() is called. It notes what the waiter waits for.
class TBlockingFakeDevice final : public TTimerDevice {
public:
    TIMECAPS Range() const override { return {1, 1000}; }
    int64_t NowNs() override {
        std::lock_guard lock(FLock);
        return FNowNs;
    }
    void WaitUntil(int64_t DeadlineNs) override {
        std::unique_lock lock(FLock);
        FWaitingFor = DeadlineNs;
        ++FWaits;
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return FPendingWake || FNowNs >= DeadlineNs; });
        FPendingWake = false;
        FWaitingFor = kNotWaiting;
    }
    void Wake() override {
        std::lock_guard lock(FLock);
        FPendingWake = true;
        ++FWakes;
        FChanged.notify_all();
    }

    static constexpr int64_t kNotWaiting = -1;
    void SetNowNs(int64_t Ns) {
        std::lock_guard lock(FLock);
        FNowNs = Ns;
        FChanged.notify_all();
    }
    int Wakes() {
        std::lock_guard lock(FLock);
        return FWakes;
    }
    // Waits until the waiter has begun its `Count`-th wait, and returns what
    // that wait is for.
    int64_t AwaitWait(int Count) {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [&] { return FWaits >= Count && FWaitingFor != kNotWaiting; });
        return FWaitingFor;
    }
    int Waits() {
        std::lock_guard lock(FLock);
        return FWaits;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    int64_t FNowNs = kT0;
    int64_t FWaitingFor = kNotWaiting;
    bool FPendingWake = false;
    int FWakes = 0;
    int FWaits = 0;
};

void Ignore(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {}

TEST(ServiceWake, AStartWakesTheThreadOnlyWhenItsWindowClosesBeforeTheWaitEnds) {
    TWatchdog watchdog;
    TBlockingFakeDevice device;
    TPeriodicScheduler scheduler(device, TPeriodicScheduler::TDispatch::kServiceThread);
    const uint32_t a = scheduler.SetEvent(10, 1, Ignore, 0, TIME_PERIODIC);
    EXPECT_EQ(device.AwaitWait(1), kT0 + 10 * kNsPerMs) << "a lone event: its deadline";
    EXPECT_EQ(device.Wakes(), 0) << "the thread it started planned by itself";

    struct TStep {
        const char* Name;
        uint32_t DelayMs, ResolutionMs;  // 0: kill the event started by the step before
        bool Wakes;
        int64_t WaitMs;  // what the thread then waits for
    } steps[] = {
        {"a later deadline", 20, 1, false, 10},
        {"an earlier deadline whose window ends after the wait", 9, 5, false, 10},
        {"a window that closes before the wait", 5, 1, true, 5},
        {"a kill", 0, 0, false, 5},
        {"a window that ends exactly when the wait does", 4, 1, false, 5},
    };
    uint32_t last = 0;
    int wakes = 0;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        const int waits = device.Waits();
        if (step.DelayMs) {
            last = scheduler.SetEvent(step.DelayMs, step.ResolutionMs, Ignore, 0, TIME_PERIODIC);
            ASSERT_NE(last, 0u);
        } else {
            ASSERT_EQ(scheduler.KillEvent(last), TIMERR_NOERROR);
        }
        wakes += step.Wakes;
        EXPECT_EQ(device.Wakes(), wakes);
        EXPECT_EQ(device.AwaitWait(waits + step.Wakes), kT0 + step.WaitMs * kNsPerMs);
    }
    scheduler.KillEvent(a);
    scheduler.Stop();
}

// A thread whose waits end 200 us late keeps part of every window back for
// that: a window it would have reached just in time is now served on its own.
TEST(ServiceWake, WindowsKeepBackHowLateTheThreadUsuallyWakes) {
    TWatchdog watchdog;
    TBlockingFakeDevice device;
    TPeriodicScheduler scheduler(device, TPeriodicScheduler::TDispatch::kServiceThread);
    const uint32_t a = scheduler.SetEvent(1, 0, Ignore, 0, TIME_PERIODIC);
    int64_t until = 0;
    for (int wait = 1; wait <= 40; ++wait) {
        until = device.AwaitWait(wait);
        device.SetNowNs(until + 200000);
    }
    until = device.AwaitWait(41);
    ASSERT_EQ(scheduler.KillEvent(a), TIMERR_NOERROR);
    device.SetNowNs(until);  // on time, for nothing: the thread then waits for no deadline
    EXPECT_EQ(device.AwaitWait(42), TTimerDevice::kNoDeadline);

    const int64_t t1 = until;
    // Wide: [t1 + 100 ms, + 5 ms]. A lone event is still woken for at its deadline.
    ASSERT_NE(scheduler.SetEvent(100, 5, Ignore, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(device.AwaitWait(43), t1 + 100 * kNsPerMs);
    // Narrow, 10 us later: [t1 + 99.01 ms, + 1 ms]. Reaching t1 + 100 ms would
    // serve both, just in time for this one were the thread on time; it is
    // not, so this one gets its own wake-up at its deadline.
    device.SetNowNs(t1 + 10000);
    ASSERT_NE(scheduler.SetEvent(99, 1, Ignore, 0, TIME_PERIODIC), 0u);
    ASSERT_EQ(device.Wakes(), 2) << "both starts change the wait";
    EXPECT_EQ(device.AwaitWait(44), t1 + 10000 + 99 * kNsPerMs);
    scheduler.Stop();
}

}  // namespace
