// SPDX-License-Identifier: MIT
// Dispatch on the fake clock: ticks on the absolute grid, catching up late ticks,
// (deadline, sequence) order, and callbacks that kill or start events.
#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <string>

#include <scrollview/TimeService.h>
#include "FakeTimeService.h"
#include "FakeTimerDevice.h"

using namespace scrollview;

namespace {

constexpr int64_t kNsPerMs = 1000000;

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

void Record(uint32_t Id, uint32_t Msg, uintptr_t User, uintptr_t, uintptr_t) {
    auto* traced = reinterpret_cast<TTraced*>(User);
    TTrace& trace = *traced->Trace;
    trace.Order += traced->Name;
    trace.TimesMs.push_back((trace.Fake->Device().NowNs() - trace.StartNs) / kNsPerMs);
    if (traced->Kill) {
        traced->KillResult = timeKillEvent(traced->Kill);
        traced->Kill = 0;
    }
    if (traced->StartAnother) {
        traced->StartAnother = false;
        static TTraced child{nullptr, 'n'};
        child.Trace = traced->Trace;
        traced->Started = timeSetEvent(10, 0, Record, reinterpret_cast<uintptr_t>(&child), TIME_PERIODIC);
    }
}

// Events of these tests take resolution 0: every tick exactly on its grid
// point, so the fake clock shows the grid itself. FakeDispatchWindows has the
// resolution's own tests.
class FakeDispatchTest : public ::testing::Test {
protected:
    uint32_t Start(TTraced& Traced, uint32_t DelayMs) {
        return timeSetEvent(DelayMs, 0, Record, reinterpret_cast<uintptr_t>(&Traced), TIME_PERIODIC);
    }

    TFakeTimeService FFake;
    TTrace FTrace{&FFake, "", {}, FFake.Device().NowNs()};
};

TEST_F(FakeDispatchTest, TicksFallOnTheStartPlusMultiplesOfThePeriod) {
    TTraced a{&FTrace, 'a'};
    uint32_t id = Start(a, 10);
    FFake.AdvanceBy(9);
    EXPECT_EQ(FTrace.Order, "");
    FFake.AdvanceBy(26);
    EXPECT_EQ(FTrace.TimesMs, (std::vector<int64_t>{10, 20, 30}));
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    FFake.AdvanceBy(100);
    EXPECT_EQ(FTrace.Order, "aaa") << "no tick after the kill";
}

// A 10 ms event ticks at 10, then the machine stalls. Ticks missed by less
// than 100 ms past their window all come at once when dispatch runs again, so
// the count stays a clock; after a longer stall the event skips to its grid.
TEST(FakeDispatchStall, LateTicksAreCaughtUpUnlessAStallReaches100MsPastTheWindow) {
    struct TCase {
        const char* Name;
        uint32_t ResolutionMs;
        uint32_t StallMs;
        std::vector<int64_t> TimesMs;  // after the stall and 25 ms more
    } cases[] = {
        {"45 ms: the four missed ticks at once, then the grid", 0, 45, {10, 55, 55, 55, 55, 60, 70, 80}},
        {"99 ms: deadline 20 missed by 89 ms, caught up",
         0,
         99,
         {10, 109, 109, 109, 109, 109, 109, 109, 109, 109, 110, 120, 130}},
        {"110 ms: deadline 20 missed by 100 ms, one tick for all", 0, 110, {10, 120, 130, 140}},
        {"110 ms with resolution 20: deadline 20's window ends at 40, caught up",
         20,
         110,
         {10, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 130, 140}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeTimeService fake;
        TTrace trace{&fake, "", {}, fake.Device().NowNs()};
        TTraced a{&trace, 'a'};
        const uint32_t id = timeSetEvent(10, c.ResolutionMs, Record, reinterpret_cast<uintptr_t>(&a), TIME_PERIODIC);
        fake.AdvanceBy(10);
        fake.StallFor(c.StallMs);
        fake.FireDue();
        fake.AdvanceBy(25);
        EXPECT_EQ(trace.TimesMs, c.TimesMs);
        timeKillEvent(id);
    }
}

// What timeGetTickInfo told each call: its grid point (ms from the start)
// and how many grid points it stands for.
struct TTickSeen {
    int64_t DueMs;
    uint32_t Ticks;
    bool operator==(const TTickSeen&) const = default;
};

struct TTickLog {
    TFakeTimeService* Fake;
    int64_t StartNs;
    std::vector<TTickSeen> Seen;
};

void RecordTickInfo(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    auto* log = reinterpret_cast<TTickLog*>(User);
    TIMETICKINFO tick{};
    ASSERT_EQ(timeGetTickInfo(&tick, sizeof tick), TIMERR_NOERROR);
    log->Seen.push_back({(tick.DueNs - log->StartNs) / kNsPerMs, tick.Ticks});
}

TEST(FakeDispatchTickInfo, ACallbackSeesItsGridPointAndTheTicksFoldedIntoIt) {
    struct TCase {
        const char* Name;
        uint32_t StallMs;
        std::vector<TTickSeen> Seen;  // after the stall and 25 ms more
    } cases[] = {
        {"45 ms: each caught-up tick is its own",
         45,
         {{10, 1}, {20, 1}, {30, 1}, {40, 1}, {50, 1}, {60, 1}, {70, 1}, {80, 1}}},
        {"110 ms: one call for the grid points 20 to 120", 110, {{10, 1}, {20, 11}, {130, 1}, {140, 1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeTimeService fake;
        TTickLog log{&fake, fake.Device().NowNs(), {}};
        const uint32_t id = timeSetEvent(10, 0, RecordTickInfo, reinterpret_cast<uintptr_t>(&log), TIME_PERIODIC);
        fake.AdvanceBy(10);
        fake.StallFor(c.StallMs);
        fake.FireDue();
        fake.AdvanceBy(25);
        EXPECT_EQ(log.Seen, c.Seen);
        timeKillEvent(id);
    }
}

TEST(FakeDispatchTickInfo, OutsideACallbackThereIsNoTick) {
    TFakeTimeService fake;
    TIMETICKINFO tick{};
    EXPECT_EQ(timeGetTickInfo(&tick, sizeof tick), TIMERR_NOCANDO);
    EXPECT_EQ(timeGetTickInfo(nullptr, sizeof tick), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timeGetTickInfo(&tick, sizeof tick - 1), MMSYSERR_INVALPARAM);
}

TEST_F(FakeDispatchTest, DueEventsRunByDeadlineThenByCreationOrder) {
    TTraced a{&FTrace, 'a'}, b{&FTrace, 'b'}, c{&FTrace, 'c'};
    Start(a, 20);
    Start(b, 10);
    Start(c, 10);
    FFake.AdvanceBy(20);
    EXPECT_EQ(FTrace.Order, "bcabc");

    // All three overdue at once (now 50): every missed tick, by deadline, then
    // by creation: b and c at 30, a, b and c at 40, b and c at 50.
    FTrace.Order.clear();
    FFake.StallFor(30);
    FFake.FireDue();
    EXPECT_EQ(FTrace.Order, "bcabcbc");
}

TEST_F(FakeDispatchTest, ACallbackMayKillItself) {
    TTraced a{&FTrace, 'a'}, b{&FTrace, 'b'};
    a.Kill = Start(a, 10);
    Start(b, 10);
    FFake.AdvanceBy(50);
    EXPECT_EQ(a.KillResult, TIMERR_NOERROR);
    EXPECT_EQ(FTrace.Order, "abbbbb");
    EXPECT_EQ(FFake.LiveEvents().size(), 1u);
}

TEST_F(FakeDispatchTest, AKillFromACallbackStopsAnEventDueInTheSameRound) {
    TTraced a{&FTrace, 'a'}, b{&FTrace, 'b'};
    Start(a, 10);
    a.Kill = Start(b, 10);
    FFake.AdvanceBy(30);
    EXPECT_EQ(a.KillResult, TIMERR_NOERROR);
    EXPECT_EQ(FTrace.Order, "aaa") << "b was due with a but killed first";
}

TEST_F(FakeDispatchTest, AnEventStartedFromACallbackRunsOnItsOwnGrid) {
    TTraced a{&FTrace, 'a'};
    a.StartAnother = true;
    Start(a, 7);
    FFake.AdvanceBy(7);  // a at 7 starts n: n due at 17, 27
    EXPECT_NE(a.Started, 0u);
    EXPECT_EQ(FTrace.Order, "a");
    FFake.AdvanceBy(20);  // to 27
    EXPECT_EQ(FTrace.Order, "aanan");
    EXPECT_EQ(FTrace.TimesMs, (std::vector<int64_t>{7, 14, 17, 21, 27}));
}

TEST_F(FakeDispatchTest, TickCallsTheCallbackWithItsUserValue) {
    TTraced a{&FTrace, 'a'};
    uint32_t id = Start(a, 50);
    EXPECT_TRUE(FFake.Tick(id));
    EXPECT_EQ(FTrace.Order, "a");
    EXPECT_FALSE(FFake.Tick(id + 1));
    timeKillEvent(id);
    EXPECT_FALSE(FFake.Tick(id));
}

// After the 32-bit counter wraps, a killed event's id comes back. Neither the
// killed event's heap entry nor its tick already collected for this round may
// run the new event twice or the killed one once more.
TEST_F(FakeDispatchTest, AReusedIdNeverDoublesTheNewEventNorRevivesTheOld) {
    TTraced keep{&FTrace, 'k'}, x{&FTrace, 'x'}, y{&FTrace, 'y'};
    Start(keep, 100);
    FFake.Scheduler().PresetLastId(0xFFFFFFFE);
    const uint32_t id = Start(x, 10);
    ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    FFake.Scheduler().PresetLastId(0xFFFFFFFE);
    ASSERT_EQ(Start(y, 10), id);
    FFake.AdvanceBy(30);
    EXPECT_EQ(FTrace.Order, "yyy");
}

struct TReuser {
    TFakeTimeService* Fake;
    uint32_t Victim;
    TTraced* Replacement;
    uint32_t ReplacementId = 0;
};

// Kills the victim and starts the replacement under the victim's id.
void KillAndReuse(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    auto* r = reinterpret_cast<TReuser*>(User);
    if (!r->Victim) return;
    timeKillEvent(r->Victim);
    r->Fake->Scheduler().PresetLastId(r->Victim - 1);
    r->ReplacementId = timeSetEvent(10, 0, Record, reinterpret_cast<uintptr_t>(r->Replacement), TIME_PERIODIC);
    r->Victim = 0;
}

TEST_F(FakeDispatchTest, AKilledEventDueInTheSameRoundStaysDeadWhenItsIdIsReused) {
    TTraced x{&FTrace, 'x'}, y{&FTrace, 'y'};
    TReuser reuser{&FFake, 0, &y};
    timeSetEvent(10, 0, KillAndReuse, reinterpret_cast<uintptr_t>(&reuser), TIME_PERIODIC);
    const uint32_t victim = Start(x, 10);  // due with the reuser at 10, after it
    reuser.Victim = victim;
    FFake.AdvanceBy(20);
    ASSERT_EQ(reuser.ReplacementId, victim);
    EXPECT_EQ(FTrace.Order, "y") << "x was killed at 10; y, started then, first ticks at 20";
}

TEST_F(FakeDispatchTest, KilledEventsDoNotPileUpInTheHeap) {
    TTraced a{&FTrace, 'a'}, b{&FTrace, 'b'};
    Start(a, 10);
    for (int i = 0; i < 100000; ++i) timeKillEvent(Start(b, 100));
    EXPECT_EQ(FFake.Scheduler().QueuedEntries(), 1u);
    FFake.AdvanceBy(30);
    EXPECT_EQ(FTrace.Order, "aaa");
}

// Rounds that find more ticks due than one chunk of collection takes (a
// machine stalled under thousands of events): the order and the kills hold
// across the chunks, caught-up ticks included.
struct TBigRound {
    TFakeTimeService* Fake;
    int64_t StartNs;
    std::vector<std::pair<int64_t, size_t>> Seen;  // (due time from the start, event index)
    size_t Killer = SIZE_MAX;                      // its first call kills Victim and starts Newcomer
    uint32_t VictimId = 0;
    uint32_t NewcomerId = 0;
    int64_t NewcomerStartNs = 0;
};
TBigRound* gBigRound = nullptr;
constexpr size_t kNewcomer = SIZE_MAX - 1;

void RecordBigRound(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    TBigRound& round = *gBigRound;
    TIMETICKINFO tick{};
    timeGetTickInfo(&tick, sizeof tick);
    round.Seen.emplace_back(tick.DueNs - round.StartNs, size_t(User));
    if (size_t(User) == round.Killer) {
        round.Killer = SIZE_MAX;
        timeKillEvent(round.VictimId);
        round.NewcomerStartNs = round.Fake->Device().NowNs() - round.StartNs;
        round.NewcomerId = timeSetEvent(10, 0, RecordBigRound, kNewcomer, TIME_PERIODIC);
    }
}

// The events of a big round: kBigRoundEvents traced into Round, started 1 us
// apart, event i every PeriodMs(i).
constexpr size_t kBigRoundEvents = 1500;
constexpr int64_t kBigRoundSpacingNs = 1000;

template <class TPeriodOf>
std::vector<uint32_t> StartBigRound(TBigRound& Round, TPeriodOf PeriodMs) {
    gBigRound = &Round;
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < kBigRoundEvents; ++i) {
        Round.Fake->Device().SetNowNs(Round.StartNs + int64_t(i) * kBigRoundSpacingNs);
        ids.push_back(timeSetEvent(uint32_t(PeriodMs(i)), 0, RecordBigRound, i, TIME_PERIODIC));
    }
    return ids;
}

// Appends the grid points up to UntilNs of the event Index started at
// StartNs (both from the round's start).
void AppendGrid(std::vector<std::pair<int64_t, size_t>>& Due, size_t Index, int64_t StartNs, int64_t PeriodMs,
                int64_t UntilNs) {
    for (int64_t due = StartNs + PeriodMs * kNsPerMs; due <= UntilNs; due += PeriodMs * kNsPerMs)
        Due.emplace_back(due, Index);
}

TEST(FakeDispatchBigRound, ThousandsOfTicksInOneRoundRunByDeadlineThenStart) {
    // Periods 7, 10 and 15 ms; the machine stalls until 60 ms, then 30 ms
    // pass on time.
    auto periodMs = [](size_t I) { return std::vector<int64_t>{7, 10, 15}[I % 3]; };
    TFakeTimeService fake;
    TBigRound round{&fake, fake.Device().NowNs(), {}};
    const std::vector<uint32_t> ids = StartBigRound(round, periodMs);
    fake.Device().SetNowNs(round.StartNs + 60 * kNsPerMs);
    fake.FireDue();
    fake.AdvanceBy(30);
    // Every grid point up to 90 ms, by time, then by start.
    std::vector<std::pair<int64_t, size_t>> expected;
    for (size_t i = 0; i < kBigRoundEvents; ++i)
        AppendGrid(expected, i, int64_t(i) * kBigRoundSpacingNs, periodMs(i), 90 * kNsPerMs);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(round.Seen.size(), expected.size());
    EXPECT_TRUE(round.Seen == expected);
    for (uint32_t id : ids) timeKillEvent(id);
    gBigRound = nullptr;
}

TEST(FakeDispatchBigRound, AKillInTheRoundHoldsInItsLaterChunks) {
    // Events of 10 ms; a stall to 25 ms makes each due twice in one round. The first event's first call kills another
    // and starts a newcomer, which may take the killed event's place.
    struct TCase {
        const char* Name;
        size_t Victim;
    } cases[] = {
        {"the victim's first tick was collected with the killer's: neither of its ticks runs", 100},
        {"the victim's ticks lie in a later chunk: none of them runs", 1400},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeTimeService fake;
        TBigRound round{&fake, fake.Device().NowNs(), {}};
        const std::vector<uint32_t> ids = StartBigRound(round, [](size_t) { return 10; });
        round.Killer = 0;
        round.VictimId = ids[c.Victim];
        fake.Device().SetNowNs(round.StartNs + 25 * kNsPerMs);
        fake.FireDue();
        fake.AdvanceBy(20);
        ASSERT_NE(round.NewcomerId, 0u);
        std::vector<std::pair<int64_t, size_t>> expected;
        for (size_t i = 0; i < kBigRoundEvents; ++i)
            if (i != c.Victim) AppendGrid(expected, i, int64_t(i) * kBigRoundSpacingNs, 10, 45 * kNsPerMs);
        AppendGrid(expected, kNewcomer, round.NewcomerStartNs, 10, 45 * kNsPerMs);
        std::sort(expected.begin(), expected.end());
        EXPECT_TRUE(round.Seen == expected) << round.Seen.size() << " ticks seen, " << expected.size() << " due";
        EXPECT_EQ(fake.Scheduler().QueuedEntries(), kBigRoundEvents) << "one entry for each live event";
        for (uint32_t id : ids) timeKillEvent(id);
        timeKillEvent(round.NewcomerId);
        gBigRound = nullptr;
    }
}

}  // namespace

void CountTick(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    ++*reinterpret_cast<uint8_t*>(User);
}

// A million live events, phases spread over their period: memory in
// proportion and no step that grows faster than the events (a quadratic one
// would not finish), every tick delivered, none early, and all killed.
TEST(FakeDispatchScale, AMillionEventsEachTickOnTheirGrid) {
    constexpr int kEvents = 1000000;
    TFakeTimerDevice device;
    TPeriodicScheduler scheduler(device, TPeriodicScheduler::TDispatch::kManual);
    std::vector<uint8_t> ticks(kEvents, 0);
    std::vector<uint32_t> ids(kEvents);
    const int64_t t0 = device.NowNs();
    for (int i = 0; i < kEvents; ++i) {
        device.SetNowNs(t0 + int64_t(i) * 100);  // 1,000,000 starts over 100 ms
        ids[i] = scheduler.SetEvent(100, 1, CountTick, reinterpret_cast<uintptr_t>(&ticks[i]), TIME_PERIODIC);
        ASSERT_NE(ids[i], 0u);
    }
    EXPECT_EQ(scheduler.QueuedEntries(), size_t(kEvents));
    // To 250 ms, stopping at every wake-up: event i is due at 100 ms + i *
    // 100 ns and 100 ms later. A second tick due by 249 ms has come (its 1 ms
    // window closed), one due after 250 ms has not (it would be early).
    const int64_t end = t0 + 250 * kNsPerMs;
    for (int64_t next = scheduler.NextWakeNs(); next <= end; next = scheduler.NextWakeNs()) {
        device.SetNowNs(std::max(next, device.NowNs()));
        scheduler.DispatchDue();
    }
    int wrong = 0;
    for (int i = 0; i < kEvents; ++i) {
        const int64_t second = 200 * kNsPerMs + int64_t(i) * 100;
        if (second <= 249 * kNsPerMs) wrong += ticks[i] != 2;
        if (second > 250 * kNsPerMs) wrong += ticks[i] != 1;
    }
    EXPECT_EQ(wrong, 0);
    for (uint32_t id : ids) ASSERT_EQ(scheduler.KillEvent(id), TIMERR_NOERROR);
    EXPECT_EQ(scheduler.QueuedEntries(), 0u);
    EXPECT_EQ(scheduler.NextWakeNs(), TTimerDevice::kNoDeadline);
}
