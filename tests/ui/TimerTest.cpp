// SPDX-License-Identifier: MIT
#include <QElapsedTimer>
#include <thread>

#include <scrollview/Timer.h>
#include "UiFixture.h"

using namespace scrollview;

namespace {

// A tick handler for the tests: it counts its calls and keeps the last sender. If a lock is set,
// it also records whether that lock was already taken when the handler ran.
struct TTickCounter : TComponent {
    using TComponent::TComponent;
    int Ticks = 0;
    TObject* Sender = nullptr;
    bool LockHeld = false;
    TSyncLock* Lock = nullptr;
    void OnTick(TObject* S) {
        ++Ticks;
        Sender = S;
        if (Lock) {
            // A refused try_lock means the lock is already held. One that succeeds is undone at
            // once, or the handler would leave the lock taken after it returns.
            LockHeld = !Lock->try_lock();
            if (!LockHeld) Lock->unlock();
        }
    }
};

using TimerTest = UiTest;

TEST_F(TimerTest, NeverRunsFasterThanEveryTenMilliseconds) {
    struct TCase {
        unsigned Interval;
        bool Enabled;
        unsigned Effective;
    };
    // Intervals 1 and 9 are raised to 10, while 10 and 55 stay as they are. The floor does not
    // turn "off" into "on": interval 0, or a disabled timer with interval 1, gives 0.
    for (const TCase& c : {TCase{1, true, 10}, TCase{9, true, 10}, TCase{10, true, 10}, TCase{55, true, 55},
                           TCase{0, true, 0}, TCase{1, false, 0}}) {
        TTimer timer(nullptr);
        timer.SetInterval(c.Interval);
        timer.SetEnabled(c.Enabled);
        EXPECT_EQ(timer.EffectiveInterval(), c.Effective) << "interval " << c.Interval;
    }

    // Measured: with Interval 1 over 200 ms of loop there is room for at most
    // about 20 ticks (a loose upper bound; the floor is what matters).
    TTimer* timer = new TTimer(FForm);
    TTickCounter counter(nullptr);
    timer->SetOnTimer(MakeNotifyEvent<&TTickCounter::OnTick>(&counter));
    timer->SetInterval(1);
    timer->SetEnabled(true);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    timer->SetEnabled(false);
    EXPECT_GE(counter.Ticks, 1);
    // 200 / 10 + 3 allows 23 ticks, three more than the floor permits. The lower bound above keeps
    // a timer that never fires from passing.
    EXPECT_LE(counter.Ticks, 200 / 10 + 3);
    EXPECT_EQ(counter.Sender, timer);
}

TEST_F(TimerTest, ATickDueWhileTheLoopIsBusyIsNotQueuedAgain) {
    TTimer* timer = new TTimer(FForm);
    TTickCounter counter(nullptr);
    timer->SetOnTimer(MakeNotifyEvent<&TTickCounter::OnTick>(&counter));
    timer->SetInterval(10);
    timer->SetEnabled(true);
    // Ten periods pass with the UI thread busy; the loop then sees one tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(counter.Ticks, 1);
    // This second pass follows at once, so a backlog of missed ticks would show here as a count
    // above 1.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(counter.Ticks, 1) << "missed ticks were queued up";
}

TEST_F(TimerTest, TicksHoldTheOwnersSyncLock) {
    TTimer* timer = new TTimer(FForm);
    TTickCounter counter(nullptr);
    counter.Lock = FForm->SyncLock();
    timer->SetOnTimer(MakeNotifyEvent<&TTickCounter::OnTick>(&counter));
    timer->SetInterval(10);
    timer->SetEnabled(true);
    // Stops the test if no tick comes within PumpUntil's limit, since LockHeld would then say
    // nothing about the lock.
    ASSERT_TRUE(PumpUntil([&] { return counter.Ticks > 0; }));
    timer->SetEnabled(false);
    EXPECT_TRUE(counter.LockHeld);
}

}  // namespace
