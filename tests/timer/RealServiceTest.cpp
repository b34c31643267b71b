// SPDX-License-Identifier: MIT
// The real service with its own thread. Counts are asserted loosely and no
// timing is asserted: the machines running these are shared and noisy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <scrollview/TimeService.h>
#include "Watchdog.h"

namespace {

using namespace std::chrono_literals;

// Drives timeSetEvent and timeKillEvent on the real clock and checks what a returned kill
// promises. Each test passes the address of its own state as the event's user value; the callback
// casts it back and writes there from the service thread while the test thread sleeps or polls.
// That state must therefore outlive the kill, and what both threads touch is atomic or under a
// mutex. WaitFor polls every millisecond with no limit of its own, so a condition that never comes
// true is left to the watchdog its test declares.
template <class TPredicate>
void WaitFor(TPredicate Done) {
    while (!Done()) std::this_thread::sleep_for(1ms);
}

// Lock guards Id as well as the two vectors: the test writes Id while the service thread may
// already be inside the first tick. Times and Threads grow together, one entry per tick.
struct TTickLog {
    std::mutex Lock;
    std::vector<std::chrono::steady_clock::time_point> Times;
    std::vector<std::thread::id> Threads;
    std::atomic<int> BadArguments{0};
    uint32_t Id = 0;
};

void LogTick(uint32_t Id, uint32_t Msg, uintptr_t User, uintptr_t, uintptr_t) {
    auto* log = reinterpret_cast<TTickLog*>(User);
    std::lock_guard lock(log->Lock);
    // Compared under the lock, so a tick that beats the return of timeSetEvent waits until the
    // test has stored the id.
    if (Id != log->Id || Msg != 0) ++log->BadArguments;
    log->Times.push_back(std::chrono::steady_clock::now());
    log->Threads.push_back(std::this_thread::get_id());
}

TEST(RealService, TicksComeInOrderOnOneServiceThreadAtRoughlyThePeriod) {
    TWatchdog watchdog;
    TTickLog log;
    {
        std::lock_guard lock(log.Lock);  // the first tick must see the id
        log.Id = timeSetEvent(10, 1, LogTick, reinterpret_cast<uintptr_t>(&log), TIME_PERIODIC);
    }
    ASSERT_NE(log.Id, 0u);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(timeKillEvent(log.Id), TIMERR_NOERROR);

    std::lock_guard lock(log.Lock);
    // 200 ms at a 10 ms period is nominally 20 ticks; 3 and 40 leave room for a stalled machine
    // and for ticks caught up in a burst.
    EXPECT_GE(log.Times.size(), 3u);
    EXPECT_LE(log.Times.size(), 40u);
    EXPECT_EQ(log.BadArguments, 0);
    EXPECT_TRUE(std::is_sorted(log.Times.begin(), log.Times.end()));
    for (std::thread::id thread : log.Threads) {
        EXPECT_EQ(thread, log.Threads.front());
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

// Inside is true only while a callback sleeps, and Finished counts the callbacks that got past
// that sleep.
struct TSlowTick {
    std::atomic<bool> Inside{false};
    std::atomic<int> Finished{0};
};

void SlowTick(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    auto* slow = reinterpret_cast<TSlowTick*>(User);
    slow->Inside = true;
    std::this_thread::sleep_for(50ms);
    // Cleared before Finished goes up, so a reader that has not waited for the callback could see
    // Inside false and the count still one short. After a kill that waits, both are settled.
    slow->Inside = false;
    ++slow->Finished;
}

TEST(RealService, KillWaitsForTheRunningCallback) {
    TWatchdog watchdog;
    TSlowTick slow;
    // The period is 1 ms but each callback takes 50 ms, so the kill below lands inside one.
    uint32_t id = timeSetEvent(1, 1, SlowTick, reinterpret_cast<uintptr_t>(&slow), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    WaitFor([&] { return slow.Inside.load(); });
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_FALSE(slow.Inside) << "kill returned while the callback was still running";
    int finished = slow.Finished;
    EXPECT_GE(finished, 1);
    // Longer than the 50 ms a callback takes, so one started just after the kill would have raised
    // Finished by the comparison.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(slow.Finished, finished) << "a callback ran after the kill";
}

// An event whose callback notes whether its kill had already returned, at
// its start and at its end, with a little work in between.
struct TWatchedTick {
    std::atomic<int> Ticks{0};
    std::atomic<bool> KillReturned{false};
    std::atomic<int> CallsAfterKill{0};
};

void WatchedTick(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    auto* watched = reinterpret_cast<TWatchedTick*>(User);
    if (watched->KillReturned) ++watched->CallsAfterKill;
    // Spins rather than sleeps, keeping the callback busy for 50 us so that some kills arrive
    // between the two checks.
    const auto until = std::chrono::steady_clock::now() + 50us;
    while (std::chrono::steady_clock::now() < until) {
    }
    if (watched->KillReturned) ++watched->CallsAfterKill;
    ++watched->Ticks;
}

// Kills at every point of a round: before it, while it runs other events'
// callbacks, just before and during the victim's own, and after it.
TEST(RealService, NoCallbackRunsOrStartsAfterItsKillReturnsWhereverTheKillLandsInARound) {
    TWatchdog watchdog;
    std::mt19937 random(20261217);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("iteration " + std::to_string(round));
        // Sized once and never grown, since the events hold the addresses of its elements.
        std::vector<TWatchedTick> watched(4);  // [0] is the victim; the rest share its rounds
        std::vector<uint32_t> ids;
        for (auto& w : watched)
            ids.push_back(timeSetEvent(1, 1, WatchedTick, reinterpret_cast<uintptr_t>(&w), TIME_PERIODIC));
        for (uint32_t id : ids) ASSERT_NE(id, 0u);
        WaitFor([&] { return watched[0].Ticks > 0; });
        // 0 to 999 us, about one period, which spreads the kills over the whole round. The seed is
        // fixed, so each run draws the same delays.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
        ASSERT_EQ(timeKillEvent(ids[0]), TIMERR_NOERROR);
        // Set right after the kill returns: a callback that is still running then, or starts
        // later, finds it true at one of its two checks.
        watched[0].KillReturned = true;
        // About three periods, time for a late callback to show itself before the count is read.
        std::this_thread::sleep_for(3ms);
        for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(timeKillEvent(ids[i]), TIMERR_NOERROR);
        ASSERT_EQ(watched[0].CallsAfterKill, 0);
    }
}

struct TSelfKill {
    std::atomic<int> Ticks{0};
    // 12345 marks that no kill has returned yet; the tests wait for it to change, so it must
    // differ from whatever timeKillEvent returns.
    std::atomic<MMRESULT> Result{12345};
    std::atomic<uint32_t> Victim{0};  // killed at the first tick; 0 means the event itself
};

void KillAtFirstTick(uint32_t Id, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    auto* self = reinterpret_cast<TSelfKill*>(User);
    // Only the call that finds 0 kills; a later tick would just raise the count, which is how the
    // self-kill test notices one.
    if (self->Ticks++ == 0) {
        uint32_t victim = self->Victim ? self->Victim.load() : Id;
        self->Result = timeKillEvent(victim);
    }
}

// The kill runs inside the very callback it would otherwise wait for, so waiting would never end.
// Ten periods later the count must still be 1.
TEST(RealService, KillFromTheEventsOwnCallbackReturnsAtOnce) {
    TWatchdog watchdog;
    TSelfKill self;
    ASSERT_NE(timeSetEvent(2, 1, KillAtFirstTick, reinterpret_cast<uintptr_t>(&self), TIME_PERIODIC), 0u);
    WaitFor([&] { return self.Result != 12345u; });
    EXPECT_EQ(self.Result, TIMERR_NOERROR);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(self.Ticks, 1);
}

TEST(RealService, KillFromAnotherEventsCallbackDoesNotDeadlock) {
    TWatchdog watchdog;
    TSlowTick victimState;
    uint32_t victim = timeSetEvent(1, 1, SlowTick, reinterpret_cast<uintptr_t>(&victimState), TIME_PERIODIC);
    ASSERT_NE(victim, 0u);
    TSelfKill killer;
    // Set before the killer starts: its first tick would otherwise read 0 and kill the killer
    // itself.
    killer.Victim = victim;
    uint32_t killerId = timeSetEvent(3, 1, KillAtFirstTick, reinterpret_cast<uintptr_t>(&killer), TIME_PERIODIC);
    ASSERT_NE(killerId, 0u);
    WaitFor([&] { return killer.Result != 12345u; });
    EXPECT_EQ(killer.Result, TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(victim), TIMERR_NOCANDO) << "already killed by the other callback";
    EXPECT_EQ(timeKillEvent(killerId), TIMERR_NOERROR);
}

void Count(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    ++*reinterpret_cast<std::atomic<int>*>(User);
}

TEST(RealService, ManyEventsAllTickAndAllAreKilledCleanly) {
    TWatchdog watchdog;
    constexpr int N = 50;
    std::vector<std::atomic<int>> counts(N);
    std::vector<uint32_t> ids;
    for (int i = 0; i < N; ++i) {
        // Delays run from 2 to 6 ms, ten events on each, so rounds mix events that are due
        // together with ones that are not.
        ids.push_back(timeSetEvent(2 + i % 5, 1, Count, reinterpret_cast<uintptr_t>(&counts[i]), TIME_PERIODIC));
        ASSERT_NE(ids.back(), 0u);
    }
    // Two ticks each, because a single one would not show that an event repeats.
    WaitFor([&] {
        for (auto& count : counts)
            if (count < 2) return false;
        return true;
    });
    for (uint32_t id : ids) EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    std::vector<int> frozen;
    // Read only after every kill has returned, so no count may move from here on; the 20 ms that
    // follow cover three periods of the slowest event.
    for (auto& count : counts) frozen.push_back(count);
    std::this_thread::sleep_for(20ms);
    for (int i = 0; i < N; ++i) EXPECT_EQ(counts[i], frozen[i]) << "event " << i << " ticked after its kill";
}

// 1000001 is one past the largest period accepted below, and 0 is refused by both functions. The
// successful timeBeginPeriod is paired with a timeEndPeriod of the same value.
TEST(RealService, RefusesDelaysOutsideTheDeviceRange) {
    std::atomic<int> count{0};
    auto user = reinterpret_cast<uintptr_t>(&count);
    EXPECT_EQ(timeSetEvent(0, 1, Count, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(1000001, 1, Count, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(1000000), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1000000), TIMERR_NOERROR);
}

}  // namespace
