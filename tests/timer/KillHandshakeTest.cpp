// SPDX-License-Identifier: MIT
// What a kill from another thread waits for while a round runs: the
// scheduler dispatched by hand on a fake clock, one callback held inside
// until the test lets it go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <scrollview/PeriodicScheduler.h>
#include "FakeTimerDevice.h"
#include "Watchdog.h"

using namespace scrollview;
using namespace std::chrono_literals;

namespace {

struct TGate {
    std::atomic<bool> Inside{false};
    std::atomic<bool> Open{false};
    std::atomic<bool> Finished{false};
};

void HeldTick(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    auto* gate = reinterpret_cast<TGate*>(User);
    gate->Inside = true;
    while (!gate->Open) std::this_thread::sleep_for(1ms);
    gate->Finished = true;
}

void CountTick(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    ++*reinterpret_cast<std::atomic<int>*>(User);
}

TEST(KillHandshake, AKillWaitsOnlyForItsOwnRunningCallbackAndStopsItsTickLaterInTheRound) {
    TWatchdog watchdog;
    TFakeTimerDevice device;
    TPeriodicScheduler scheduler(device, TPeriodicScheduler::TDispatch::kManual);
    TGate gate;
    std::atomic<int> laterInRound{0}, notInRound{0};
    // Due together at 10 ms, the held one first; the third not before 50 ms.
    const uint32_t held = scheduler.SetEvent(10, 0, HeldTick, reinterpret_cast<uintptr_t>(&gate), TIME_PERIODIC);
    const uint32_t later =
        scheduler.SetEvent(10, 0, CountTick, reinterpret_cast<uintptr_t>(&laterInRound), TIME_PERIODIC);
    const uint32_t idle = scheduler.SetEvent(50, 0, CountTick, reinterpret_cast<uintptr_t>(&notInRound), TIME_PERIODIC);
    ASSERT_TRUE(held && later && idle);

    device.SetNowNs(device.NowNs() + 10'000'000);
    std::thread dispatcher([&] { scheduler.DispatchDue(); });
    while (!gate.Inside) std::this_thread::sleep_for(1ms);

    // Neither has a callback running: both kills return while the held one runs.
    EXPECT_EQ(scheduler.KillEvent(idle), TIMERR_NOERROR);
    EXPECT_EQ(scheduler.KillEvent(later), TIMERR_NOERROR);
    EXPECT_FALSE(gate.Finished);

    std::atomic<bool> killReturned{false};
    std::atomic<bool> finishedAtReturn{false};
    std::thread killer([&] {
        EXPECT_EQ(scheduler.KillEvent(held), TIMERR_NOERROR);
        finishedAtReturn = gate.Finished.load();
        killReturned = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(killReturned) << "the kill returned while its callback was still running";
    gate.Open = true;
    killer.join();
    dispatcher.join();
    EXPECT_TRUE(finishedAtReturn) << "the kill returned before its callback ended";
    EXPECT_EQ(laterInRound, 0) << "a tick collected before its kill ran after it";
    EXPECT_EQ(notInRound, 0);
    EXPECT_EQ(scheduler.QueuedEntries(), 0u);
}

// Kills its own event, then stays inside until the test lets it go.
struct TSelfKiller {
    TPeriodicScheduler* Scheduler = nullptr;
    std::atomic<uint32_t> Id{0};
    TGate Gate;
};

void SelfKillingTick(uint32_t Id, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    auto* self = reinterpret_cast<TSelfKiller*>(User);
    EXPECT_EQ(self->Scheduler->KillEvent(Id), TIMERR_NOERROR);
    EXPECT_EQ(self->Scheduler->KillEvent(Id), TIMERR_NOCANDO) << "a second kill from the call itself waits for nothing";
    HeldTick(Id, 0, reinterpret_cast<uintptr_t>(&self->Gate), 0, 0);
}

TEST(KillHandshake, AKillFromElsewhereWaitsForACallThatKilledItsOwnEvent) {
    TWatchdog watchdog;
    TFakeTimerDevice device;
    TPeriodicScheduler scheduler(device, TPeriodicScheduler::TDispatch::kManual);
    TSelfKiller self;
    self.Scheduler = &scheduler;
    std::atomic<int> other{0};
    self.Id = scheduler.SetEvent(10, 0, SelfKillingTick, reinterpret_cast<uintptr_t>(&self), TIME_PERIODIC);
    const uint32_t otherId = scheduler.SetEvent(10, 0, CountTick, reinterpret_cast<uintptr_t>(&other), TIME_PERIODIC);
    ASSERT_TRUE(self.Id && otherId);

    device.SetNowNs(device.NowNs() + 10'000'000);
    std::thread dispatcher([&] { scheduler.DispatchDue(); });
    while (!self.Gate.Inside) std::this_thread::sleep_for(1ms);

    // An id that names no event, and a live one whose callback is not running,
    // wait for nothing.
    EXPECT_EQ(scheduler.KillEvent(self.Id + 1000), TIMERR_NOCANDO);
    EXPECT_EQ(scheduler.KillEvent(otherId), TIMERR_NOERROR);

    // The owner of the self-killed event's User data kills it too before
    // freeing the data: that kill finds the event gone but the call running.
    std::atomic<bool> killReturned{false};
    std::atomic<bool> finishedAtReturn{false};
    std::thread owner([&] {
        EXPECT_EQ(scheduler.KillEvent(self.Id), TIMERR_NOCANDO);
        finishedAtReturn = self.Gate.Finished.load();
        killReturned = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(killReturned) << "the kill returned while the call that killed its event still ran";
    self.Gate.Open = true;
    owner.join();
    dispatcher.join();
    EXPECT_TRUE(finishedAtReturn);
    // Once the call is over, a kill of that id returns at once.
    EXPECT_EQ(scheduler.KillEvent(self.Id), TIMERR_NOCANDO);
    EXPECT_EQ(scheduler.QueuedEntries(), 0u);
}

}  // namespace
