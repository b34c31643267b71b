// SPDX-License-Identifier: MIT
// TMMTimer on the real timer service: ticks arrive on the service's thread,
// release waits out a running tick, and a refused event is reported. Counts
// are loose and waits generous; a watchdog aborts a hung run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <scrollview/NotifyFunction.h>
#include <scrollview/TMMTimerUnit.h>
#include "RecordingMessageBox.h"
#include "Watchdog.h"

using namespace scrollview;

using namespace std::chrono_literals;

namespace {

// Receives OnTimer on the service thread; records who called and waits for
// the test to have seen enough.
class TTickProbe : public TObject {
public:
    void OnTick(TObject* Sender) {
        if (Sender != nullptr) FSenderSeen = true;
        if (std::this_thread::get_id() == FTestThread) FOnTestThread = true;
        Inside = true;
        Entries.fetch_add(1);
        if (HandlerSleep.count() > 0) std::this_thread::sleep_for(HandlerSleep);
        Inside = false;
        Exits.fetch_add(1);
        FChanged.notify_all();
    }

    // Waits until `Done` holds; false after a generous limit.
    template <class Pred>
    bool WaitFor(Pred Done) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, 10s, [&] { return Done(); });
    }

    bool SenderSeen() const { return FSenderSeen; }
    bool OnTestThread() const { return FOnTestThread; }

    std::chrono::milliseconds HandlerSleep{0};
    std::atomic<bool> Inside{false};
    std::atomic<int> Entries{0};
    std::atomic<int> Exits{0};

private:
    const std::thread::id FTestThread = std::this_thread::get_id();
    std::atomic<bool> FSenderSeen{false};
    std::atomic<bool> FOnTestThread{false};
    std::mutex FLock;
    std::condition_variable FChanged;
};

TMMTimer* StartTimer(TTickProbe& Probe, uint32_t Interval) {
    auto* timer = new TMMTimer(nullptr);
    timer->SetResolution(1);
    timer->SetInterval(Interval);
    timer->SetOnTimer(MakeNotifyEvent<&TTickProbe::OnTick>(&Probe));
    timer->SetEnabled(true);
    return timer;
}

TEST(TimerThread, TicksOnTheServiceThreadWithNoSender) {
    TWatchdog watchdog;
    TRecordingMessageBox boxes;
    TTickProbe probe;
    TMMTimer* timer = StartTimer(probe, 10);

    EXPECT_TRUE(probe.WaitFor([&] { return probe.Exits.load() >= 3; })) << "ticks: " << probe.Exits.load();
    timer->Free();

    EXPECT_FALSE(probe.OnTestThread());
    EXPECT_FALSE(probe.SenderSeen());
    EXPECT_TRUE(boxes.Entries().empty());
}

TEST(TimerThread, ReleaseWaitsForTheRunningTickAndStopsTicks) {
    TWatchdog watchdog;
    TRecordingMessageBox boxes;
    TTickProbe probe;
    probe.HandlerSleep = 30ms;
    TMMTimer* timer = StartTimer(probe, 10);

    ASSERT_TRUE(probe.WaitFor([&] { return probe.Inside.load(); }));
    timer->Free();  // from the test thread, while the handler sleeps

    EXPECT_FALSE(probe.Inside.load()) << "release returned while a tick was inside OnTimer";
    const int entries = probe.Entries.load();
    EXPECT_EQ(probe.Exits.load(), entries);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(probe.Entries.load(), entries) << "a tick ran after release";
    EXPECT_TRUE(boxes.Entries().empty());
}

// OnTimer may stop its own timer, by disabling it or by releasing it: the
// kill from inside the tick returns at once and no tick follows. The handler
// is a capturing lambda, bound through TNotifyFunction.
TEST(TimerThread, OnTimerMayDisableOrReleaseItsOwnTimer) {
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "released" : "disabled");
        TWatchdog watchdog;
        TRecordingMessageBox boxes;
        std::atomic<int> ticks{0};
        std::atomic<bool> stopped{false};
        TMMTimer* timer = new TMMTimer(nullptr);
        TNotifyFunction onTimer([&](TObject*) {
            ++ticks;
            if (release)
                timer->Free();
            else
                timer->SetEnabled(false);
            stopped = true;
        });
        timer->SetResolution(1);
        timer->SetInterval(5);
        timer->SetOnTimer(onTimer.Event());
        timer->SetEnabled(true);

        for (int i = 0; i < 1000 && !stopped; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(stopped);
        std::this_thread::sleep_for(60ms);
        EXPECT_EQ(ticks.load(), 1) << "a tick came after the timer stopped itself";
        if (!release) {
            EXPECT_FALSE(timer->Enabled());
            timer->Free();
        }
        EXPECT_TRUE(boxes.Entries().empty());
    }
}

TEST(TimerThread, IntervalZeroIsRefusedAndReported) {
    TWatchdog watchdog;
    TRecordingMessageBox boxes;
    TTickProbe probe;
    TMMTimer* timer = StartTimer(probe, 0);

    EXPECT_TRUE(timer->Enabled());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(probe.Entries.load(), 0);
    timer->Free();

    EXPECT_EQ(boxes.Entries(),
              (std::vector<TRecordingMessageBox::TEntry>{{"fails to create timer event", "TMMTimer Error", MB_OK}}));
}

}  // namespace
