// SPDX-License-Identifier: MIT
#include <QElapsedTimer>
#include <thread>

#include <scrollview/Timer.h>
#include "UiFixture.h"

namespace {

struct TickCounter : TComponent {
    using TComponent::TComponent;
    int ticks = 0;
    TObject* sender = nullptr;
    bool lockHeld = false;
    TSyncLock* lock = nullptr;
    void OnTick(TObject* s) {
        ++ticks;
        sender = s;
        if (lock) {
            lockHeld = !lock->try_lock();
            if (!lockHeld) lock->unlock();
        }
    }
};

using TimerTest = UiTest;

TEST_F(TimerTest, NeverRunsFasterThanEveryTenMilliseconds) {
    struct Case {
        unsigned interval;
        bool enabled;
        unsigned effective;
    };
    for (const Case& c : {Case{1, true, 10}, Case{9, true, 10}, Case{10, true, 10}, Case{55, true, 55},
                          Case{0, true, 0}, Case{1, false, 0}}) {
        TTimer timer(nullptr);
        timer.SetInterval(c.interval);
        timer.SetEnabled(c.enabled);
        EXPECT_EQ(timer.EffectiveInterval(), c.effective) << "interval " << c.interval;
    }

    // Measured: with Interval 1 over 200 ms of loop there is room for at most
    // about 20 ticks (a loose upper bound; the floor is what matters).
    TTimer* timer = new TTimer(form);
    TickCounter counter(nullptr);
    timer->SetOnTimer(MakeNotifyEvent<&TickCounter::OnTick>(&counter));
    timer->SetInterval(1);
    timer->SetEnabled(true);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    timer->SetEnabled(false);
    EXPECT_GE(counter.ticks, 1);
    EXPECT_LE(counter.ticks, 200 / 10 + 3);
    EXPECT_EQ(counter.sender, timer);
}

TEST_F(TimerTest, ATickDueWhileTheLoopIsBusyIsNotQueuedAgain) {
    TTimer* timer = new TTimer(form);
    TickCounter counter(nullptr);
    timer->SetOnTimer(MakeNotifyEvent<&TickCounter::OnTick>(&counter));
    timer->SetInterval(10);
    timer->SetEnabled(true);
    // Ten periods pass with the UI thread busy; the loop then sees one tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(counter.ticks, 1);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(counter.ticks, 1) << "missed ticks were queued up";
}

TEST_F(TimerTest, TicksHoldTheOwnersSyncLock) {
    TTimer* timer = new TTimer(form);
    TickCounter counter(nullptr);
    counter.lock = form->SyncLock();
    timer->SetOnTimer(MakeNotifyEvent<&TickCounter::OnTick>(&counter));
    timer->SetInterval(10);
    timer->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return counter.ticks > 0; }));
    timer->SetEnabled(false);
    EXPECT_TRUE(counter.lockHeld);
}

}  // namespace
