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

}  // namespace
