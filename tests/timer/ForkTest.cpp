// SPDX-License-Identifier: MIT
// The real service across fork(): the child has none of the parent's events,
// runs its own on a service thread of its own, finds no lock held and exits
// without waiting for a thread it does not have; the parent goes on as before.
// Each child reports its failed checks to the parent (ForkedChild.h) and
// leaves with _exit, except where its exit is what is tested. Waits are
// bounded, with generous limits: a child that hangs is killed and fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <scrollview/TimeService.h>
#include "ForkedChild.h"
#include "Watchdog.h"

namespace {

using namespace std::chrono_literals;

template <class TPredicate>
bool WaitUntil(TPredicate Done, std::chrono::milliseconds Limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    while (!Done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

uintptr_t Addr(std::atomic<int>& Counter) {
    return reinterpret_cast<uintptr_t>(&Counter);
}

void Count(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    ++*reinterpret_cast<std::atomic<int>*>(User);
}

// In the child: an event of its own ticks and is killed as usual.
void ExpectOwnEventTicks(uint32_t ParentsId) {
    std::atomic<int> ticks{0};
    const uint32_t own = timeSetEvent(2, 1, Count, Addr(ticks), TIME_PERIODIC);
    ChildExpect(own != 0, "the child's timeSetEvent returned 0");
    ChildExpect(own != ParentsId, "the child's event has the id of the parent's");
    ChildExpect(WaitUntil([&] { return ticks >= 3; }), "the child's event ticked " + std::to_string(ticks) + " times");
    ChildExpect(timeKillEvent(own) == TIMERR_NOERROR, "the child's kill of its own event failed");
    const int killedAt = ticks;
    std::this_thread::sleep_for(20ms);
    ChildExpect(ticks == killedAt, "the child's event ticked after its kill");
}

TEST(ServiceFork, TheChildHasNoneOfTheParentsEventsAndRunsItsOwn) {
    TWatchdog watchdog;
    std::atomic<int> parentTicks{0};
    const uint32_t parents = timeSetEvent(2, 1, Count, Addr(parentTicks), TIME_PERIODIC);
    ASSERT_NE(parents, 0u);
    ASSERT_TRUE(WaitUntil([&] { return parentTicks >= 3; }));

    const TForkedChild child = ForkChild();
    if (child.Pid == 0) {
        const int atFork = parentTicks;
        ChildExpect(timeKillEvent(parents) == TIMERR_NOCANDO, "the parent's event is known in the child");
        if (kChildMayStartThreads) ExpectOwnEventTicks(parents);
        std::this_thread::sleep_for(20ms);
        ChildExpect(parentTicks == atFork, "the parent's callback ran in the child");
        _exit(ChildStatus());
    }
    EXPECT_TRUE(EndedCleanly(AwaitChild(child)));

    const int afterFork = parentTicks;
    EXPECT_TRUE(WaitUntil([&] { return parentTicks >= afterFork + 3; })) << "the parent's event stopped";
    EXPECT_EQ(timeKillEvent(parents), TIMERR_NOERROR);
}

// A callback that stays inside until the test lets it go.
struct THeldTick {
    std::atomic<bool> Inside{false};
    std::atomic<bool> Release{false};
    std::atomic<int> Finished{0};
};

void HoldTick(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    auto* held = reinterpret_cast<THeldTick*>(User);
    held->Inside = true;
    while (!held->Release) std::this_thread::sleep_for(1ms);
    held->Inside = false;
    ++held->Finished;
}

TEST(ServiceFork, AKillInTheChildDoesNotWaitForTheCallbackTheParentRanAtTheFork) {
    TWatchdog watchdog;
    THeldTick held;
    const uint32_t parents = timeSetEvent(1, 1, HoldTick, reinterpret_cast<uintptr_t>(&held), TIME_PERIODIC);
    ASSERT_NE(parents, 0u);
    ASSERT_TRUE(WaitUntil([&] { return held.Inside.load(); }));

    const TForkedChild child = ForkChild();
    if (child.Pid == 0) {
        ChildExpect(timeKillEvent(parents) == TIMERR_NOCANDO, "the parent's event is known in the child");
        if (kChildMayStartThreads) ExpectOwnEventTicks(parents);
        ChildExpect(held.Finished == 0, "the parent's callback ran in the child");
        _exit(ChildStatus());
    }
    EXPECT_TRUE(EndedCleanly(AwaitChild(child)));

    // The parent's kill still waits for its running callback.
    std::thread release([&] {
        std::this_thread::sleep_for(20ms);
        held.Release = true;
    });
    EXPECT_EQ(timeKillEvent(parents), TIMERR_NOERROR);
    EXPECT_FALSE(held.Inside) << "the kill returned while the callback ran";
    release.join();
}

// Forks from its event's first tick, on the service thread; a sibling event
// started just after it shares that wake-up and is called after it in the
// same round. The child's own event gets the same record.
struct TForkingTick {
    std::atomic<bool> Forked{false};
    TForkedChild Child;  // written before Forked is set
    std::atomic<uint32_t> Sibling{0};
    std::atomic<int> SiblingTicks{0};
    std::atomic<int> SiblingTicksAtFork{0};
    std::atomic<int> ChildTicks{0};
};

// The child's own event, ticking on the child's service thread: the forking
// thread once the callback it forked in has returned.
void ChildTick(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    auto* forking = reinterpret_cast<TForkingTick*>(User);
    if (++forking->ChildTicks < 3) return;
    ChildExpect(forking->SiblingTicks == forking->SiblingTicksAtFork, "the parent's sibling event ticked in the child");
    _exit(ChildStatus());
}

void ForkAtFirstTick(uint32_t Id, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    auto* forking = reinterpret_cast<TForkingTick*>(User);
    if (forking->Forked) return;
    const int siblingTicks = forking->SiblingTicks;
    const TForkedChild child = ForkChild();
    if (child.Pid != 0) {
        forking->Child = child;
        forking->Forked = true;
        return;
    }
    forking->SiblingTicksAtFork = siblingTicks;
    ChildExpect(timeKillEvent(Id) == TIMERR_NOCANDO, "the forking callback's event is known in the child");
    ChildExpect(timeKillEvent(forking->Sibling) == TIMERR_NOCANDO, "the sibling event is known in the child");
    ChildExpect(timeSetEvent(2, 1, ChildTick, User, TIME_PERIODIC) != 0, "the child's timeSetEvent returned 0");
    // Returning makes this thread the child's service thread again; the
    // third tick of the child's event ends the child.
}

TEST(ServiceFork, AForkFromACallbackLeavesTheChildTheForkingThreadAsItsServiceThread) {
    TWatchdog watchdog;
    TForkingTick forking;
    const uint32_t forker = timeSetEvent(10, 5, ForkAtFirstTick, reinterpret_cast<uintptr_t>(&forking), TIME_PERIODIC);
    const uint32_t sibling = timeSetEvent(10, 5, Count, Addr(forking.SiblingTicks), TIME_PERIODIC);
    ASSERT_NE(forker, 0u);
    ASSERT_NE(sibling, 0u);
    forking.Sibling = sibling;
    ASSERT_TRUE(WaitUntil([&] { return forking.Forked.load(); }));
    EXPECT_TRUE(EndedCleanly(AwaitChild(forking.Child)));

    const int afterFork = forking.SiblingTicks;
    EXPECT_TRUE(WaitUntil([&] { return forking.SiblingTicks >= afterFork + 2; })) << "the parent's events stopped";
    EXPECT_EQ(timeKillEvent(forker), TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(sibling), TIMERR_NOERROR);
}

// On every tick starts an event and kills the one it started before.
struct TJuggler {
    std::atomic<uint32_t> Last{0};
    std::atomic<int> Ticks{0};
};

void Juggle(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    auto* juggler = reinterpret_cast<TJuggler*>(User);
    const uint32_t next = timeSetEvent(3, 0, Count, Addr(juggler->Ticks), TIME_PERIODIC);
    if (const uint32_t last = juggler->Last.exchange(next)) timeKillEvent(last);
}

TEST(ServiceFork, ForksWhileOtherThreadsStartAndKillEventsEachLeaveTheChildAWorkingService) {
    TWatchdog watchdog(60s);
    std::atomic<int> steadyTicks{0};
    const uint32_t steady = timeSetEvent(1, 0, Count, Addr(steadyTicks), TIME_PERIODIC);
    ASSERT_NE(steady, 0u);
    TJuggler juggler;
    const uint32_t juggling = timeSetEvent(1, 0, Juggle, reinterpret_cast<uintptr_t>(&juggler), TIME_PERIODIC);
    ASSERT_NE(juggling, 0u);
    std::atomic<bool> stop{false};
    std::vector<std::thread> churners;
    for (uint32_t delay = 1; delay <= 2; ++delay) {
        churners.emplace_back([&stop, delay] {
            std::atomic<int> ticks{0};
            while (!stop) {
                const uint32_t id = timeSetEvent(delay, 0, Count, Addr(ticks), TIME_PERIODIC);
                timeBeginPeriod(delay);
                timeKillEvent(id);
                timeEndPeriod(delay);
            }
        });
    }

    for (int fork = 0; fork < 20; ++fork) {
        SCOPED_TRACE("fork " + std::to_string(fork));
        const TForkedChild child = ForkChild();
        if (child.Pid == 0) {
            ChildExpect(timeKillEvent(steady) == TIMERR_NOCANDO, "the parent's event is known in the child");
            ChildExpect(timeBeginPeriod(3) == TIMERR_NOERROR, "timeBeginPeriod failed in the child");
            ChildExpect(timeEndPeriod(3) == TIMERR_NOERROR, "timeEndPeriod failed in the child");
            if (kChildOfABusyForkMayStartThreads) ExpectOwnEventTicks(steady);
            _exit(ChildStatus());
        }
        const TChildEnd end = AwaitChild(child);
        EXPECT_TRUE(EndedCleanly(end));
        if (end.Hung) break;
    }

    stop = true;
    for (std::thread& churner : churners) churner.join();
    EXPECT_EQ(timeKillEvent(juggling), TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(juggler.Last), TIMERR_NOERROR);
    const int beforeKill = steadyTicks;
    EXPECT_TRUE(WaitUntil([&] { return steadyTicks > beforeKill; })) << "the parent's event stopped";
    EXPECT_EQ(timeKillEvent(steady), TIMERR_NOERROR);
}

// The child leaves with std::exit, as a return from main does: the service's
// exit handler runs, and used to wait its whole grace (2 s) for the parent's
// service thread. The exit takes milliseconds (a fifth of a second with the
// leak check of a sanitizer build); the bound only has to tell it from 2 s.
constexpr auto kPromptExit = 1500ms;

TEST(ServiceFork, TheChildsExitIsPrompt) {
    struct TCase {
        const char* Name;
        bool CallbackRunsAtFork;  // else the parent's event only ticks
        bool ChildStartsEvent;    // and leaves it live at its exit
    } cases[] = {
        {"the parent's service ticking", false, false},
        {"a callback running in the parent at the fork", true, false},
        {"the child's own event live at its exit", false, true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        if (test.ChildStartsEvent && !kChildMayStartThreads) continue;
        THeldTick held;
        std::atomic<int> ticks{0};
        const uint32_t parents = test.CallbackRunsAtFork
                                     ? timeSetEvent(1, 1, HoldTick, reinterpret_cast<uintptr_t>(&held), TIME_PERIODIC)
                                     : timeSetEvent(2, 1, Count, Addr(ticks), TIME_PERIODIC);
        ASSERT_NE(parents, 0u);
        ASSERT_TRUE(WaitUntil([&] { return held.Inside || ticks >= 2; }));

        const TForkedChild child = ForkChild();
        if (child.Pid == 0) {
            if (test.ChildStartsEvent) {
                std::atomic<int> own{0};
                ChildExpect(timeSetEvent(2, 1, Count, Addr(own), TIME_PERIODIC) != 0, "timeSetEvent returned 0");
                ChildExpect(WaitUntil([&] { return own >= 2; }), "the child's event did not tick");
            }
            std::exit(ChildStatus());
        }
        const TChildEnd end = AwaitChild(child);
        EXPECT_TRUE(EndedCleanly(end));
        EXPECT_LT(end.Took, kPromptExit) << "the child took " << end.Took.count() << " ms";

        held.Release = true;
        EXPECT_EQ(timeKillEvent(parents), TIMERR_NOERROR);
    }
}

// A service first used in the child works there, and the fork leaves the
// parent free to build it afterwards. Runs in a fresh copy of the test binary,
// so that no earlier test has built the service.
void ForkBeforeTheServiceIsBuilt() {
    const TForkedChild child = ForkChild();
    if (child.Pid == 0) {
        ExpectOwnEventTicks(0);
        std::exit(ChildStatus());
    }
    const TChildEnd end = AwaitChild(child);
    const ::testing::AssertionResult clean = EndedCleanly(end);
    std::fprintf(stderr, "child: %s, %lld ms\n", clean ? "clean" : clean.message(), (long long)end.Took.count());
    std::atomic<int> ticks{0};
    const uint32_t id = timeSetEvent(2, 1, Count, Addr(ticks), TIME_PERIODIC);
    const bool parentTicks = id != 0 && WaitUntil([&] { return ticks >= 3; });
    std::fprintf(stderr, "parent: %d ticks\n", ticks.load());
    std::exit(clean && end.Took < kPromptExit && parentTicks && timeKillEvent(id) == TIMERR_NOERROR ? 0 : 1);
}

TEST(ServiceFork, AServiceFirstUsedAfterTheForkWorksInChildAndParent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ForkBeforeTheServiceIsBuilt(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
