// SPDX-License-Identifier: MIT
// Dispatch on the fake clock: ticks on the absolute grid, the overrun policy,
// (deadline, sequence) order, and callbacks that kill or start events.
#include <gtest/gtest.h>

#include <string>

#include <scrollview/TimeService.h>
#include "FakeTimeService.h"

namespace {

constexpr int64_t NsPerMs = 1000000;

// What every test's callbacks write to: which event ticked, and when.
struct TTrace {
    TFakeTimeService* Fake;
    std::string Order;             // one letter per tick
    std::vector<int64_t> TimesMs;  // fake clock at each tick, relative to the start
    int64_t StartNs = 0;
};

// The user value of a traced event.
struct TTraced {
    TTrace* Trace;
    char Name;
    uint32_t Kill = 0;        // an event this one kills at its first tick
    MMRESULT KillResult = 1;  // what that kill returned
    bool StartAnother = false;
    uint32_t Started = 0;
};

void Record(uint32_t id, uint32_t msg, uintptr_t user, uintptr_t, uintptr_t) {
    auto* traced = reinterpret_cast<TTraced*>(user);
    TTrace& trace = *traced->Trace;
    trace.Order += traced->Name;
    trace.TimesMs.push_back((trace.Fake->Device().NowNs() - trace.StartNs) / NsPerMs);
    if (traced->Kill) {
        traced->KillResult = timeKillEvent(traced->Kill);
        traced->Kill = 0;
    }
    if (traced->StartAnother) {
        traced->StartAnother = false;
        static TTraced child{nullptr, 'n'};
        child.Trace = traced->Trace;
        traced->Started = timeSetEvent(10, 1, Record, reinterpret_cast<uintptr_t>(&child), TIME_PERIODIC);
    }
}

class FakeDispatch : public ::testing::Test {
protected:
    uint32_t Start(TTraced& traced, uint32_t delayMs) {
        return timeSetEvent(delayMs, 1, Record, reinterpret_cast<uintptr_t>(&traced), TIME_PERIODIC);
    }

    TFakeTimeService Fake;
    TTrace Trace{&Fake, "", {}, Fake.Device().NowNs()};
};

TEST_F(FakeDispatch, TicksFallOnTheStartPlusMultiplesOfThePeriod) {
    TTraced a{&Trace, 'a'};
    uint32_t id = Start(a, 10);
    Fake.AdvanceBy(9);
    EXPECT_EQ(Trace.Order, "");
    Fake.AdvanceBy(26);
    EXPECT_EQ(Trace.TimesMs, (std::vector<int64_t>{10, 20, 30}));
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    Fake.AdvanceBy(100);
    EXPECT_EQ(Trace.Order, "aaa") << "no tick after the kill";
}

TEST_F(FakeDispatch, AStallGivesOneTickAndKeepsTheOriginalGrid) {
    TTraced a{&Trace, 'a'};
    Start(a, 10);
    Fake.AdvanceBy(10);  // tick at 10
    Fake.StallFor(45);   // now 55: the deadlines 20..50 are missed
    Fake.FireDue();
    Fake.FireDue();
    EXPECT_EQ(Trace.TimesMs, (std::vector<int64_t>{10, 55})) << "one tick for the missed deadlines, no burst";
    Fake.AdvanceBy(25);  // to 80
    EXPECT_EQ(Trace.TimesMs, (std::vector<int64_t>{10, 55, 60, 70, 80})) << "back on the 10 ms grid";
}

TEST_F(FakeDispatch, DueEventsRunByDeadlineThenByCreationOrder) {
    TTraced a{&Trace, 'a'}, b{&Trace, 'b'}, c{&Trace, 'c'};
    Start(a, 20);
    Start(b, 10);
    Start(c, 10);
    Fake.AdvanceBy(20);
    EXPECT_EQ(Trace.Order, "bcabc");

    // All three overdue at once: b and c (deadline 30) before a (deadline 40).
    Trace.Order.clear();
    Fake.StallFor(30);
    Fake.FireDue();
    EXPECT_EQ(Trace.Order, "bca");
}

TEST_F(FakeDispatch, ACallbackMayKillItself) {
    TTraced a{&Trace, 'a'}, b{&Trace, 'b'};
    a.Kill = Start(a, 10);
    Start(b, 10);
    Fake.AdvanceBy(50);
    EXPECT_EQ(a.KillResult, TIMERR_NOERROR);
    EXPECT_EQ(Trace.Order, "abbbbb");
    EXPECT_EQ(Fake.LiveEvents().size(), 1u);
}

TEST_F(FakeDispatch, AKillFromACallbackStopsAnEventDueInTheSameRound) {
    TTraced a{&Trace, 'a'}, b{&Trace, 'b'};
    Start(a, 10);
    a.Kill = Start(b, 10);
    Fake.AdvanceBy(30);
    EXPECT_EQ(a.KillResult, TIMERR_NOERROR);
    EXPECT_EQ(Trace.Order, "aaa") << "b was due with a but killed first";
}

TEST_F(FakeDispatch, AnEventStartedFromACallbackRunsOnItsOwnGrid) {
    TTraced a{&Trace, 'a'};
    a.StartAnother = true;
    Start(a, 7);
    Fake.AdvanceBy(7);  // a at 7 starts n: n due at 17, 27
    EXPECT_NE(a.Started, 0u);
    EXPECT_EQ(Trace.Order, "a");
    Fake.AdvanceBy(20);  // to 27
    EXPECT_EQ(Trace.Order, "aanan");
    EXPECT_EQ(Trace.TimesMs, (std::vector<int64_t>{7, 14, 17, 21, 27}));
}

TEST_F(FakeDispatch, TickCallsTheCallbackWithItsUserValue) {
    TTraced a{&Trace, 'a'};
    uint32_t id = Start(a, 50);
    EXPECT_TRUE(Fake.Tick(id));
    EXPECT_EQ(Trace.Order, "a");
    EXPECT_FALSE(Fake.Tick(id + 1));
    timeKillEvent(id);
    EXPECT_FALSE(Fake.Tick(id));
}

// After the 32-bit counter wraps, a killed event's id comes back. Neither the
// killed event's heap entry nor its tick already collected for this round may
// run the new event twice or the killed one once more.
TEST_F(FakeDispatch, AReusedIdNeverDoublesTheNewEventNorRevivesTheOld) {
    TTraced keep{&Trace, 'k'}, x{&Trace, 'x'}, y{&Trace, 'y'};
    Start(keep, 100);
    Fake.Scheduler().PresetLastId(0xFFFFFFFE);
    const uint32_t id = Start(x, 10);
    ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    Fake.Scheduler().PresetLastId(0xFFFFFFFE);
    ASSERT_EQ(Start(y, 10), id);
    Fake.AdvanceBy(30);
    EXPECT_EQ(Trace.Order, "yyy");
}

struct TReuser {
    TFakeTimeService* Fake;
    uint32_t Victim;
    TTraced* Replacement;
    uint32_t ReplacementId = 0;
};

// Kills the victim and starts the replacement under the victim's id.
void KillAndReuse(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
    auto* r = reinterpret_cast<TReuser*>(user);
    if (!r->Victim) return;
    timeKillEvent(r->Victim);
    r->Fake->Scheduler().PresetLastId(r->Victim - 1);
    r->ReplacementId = timeSetEvent(10, 1, Record, reinterpret_cast<uintptr_t>(r->Replacement), TIME_PERIODIC);
    r->Victim = 0;
}

TEST_F(FakeDispatch, AKilledEventDueInTheSameRoundStaysDeadWhenItsIdIsReused) {
    TTraced x{&Trace, 'x'}, y{&Trace, 'y'};
    TReuser reuser{&Fake, 0, &y};
    timeSetEvent(10, 1, KillAndReuse, reinterpret_cast<uintptr_t>(&reuser), TIME_PERIODIC);
    const uint32_t victim = Start(x, 10);  // due with the reuser at 10, after it
    reuser.Victim = victim;
    Fake.AdvanceBy(20);
    ASSERT_EQ(reuser.ReplacementId, victim);
    EXPECT_EQ(Trace.Order, "y") << "x was killed at 10; y, started then, first ticks at 20";
}

TEST_F(FakeDispatch, KilledEventsDoNotPileUpInTheHeap) {
    TTraced a{&Trace, 'a'}, b{&Trace, 'b'};
    Start(a, 10);
    for (int i = 0; i < 100000; ++i) timeKillEvent(Start(b, 100));
    EXPECT_LE(Fake.Scheduler().HeapEntries(), 100u);
    Fake.AdvanceBy(30);
    EXPECT_EQ(Trace.Order, "aaa");
}

}  // namespace
