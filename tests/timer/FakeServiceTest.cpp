// SPDX-License-Identifier: MIT
// The service's bookkeeping through the public functions, on the fake device
// (range 1..100 ms): argument checks, period requests, ids, kill results, and
// the fake's own log and failure injection.
#include <gtest/gtest.h>

#include <set>

#include <scrollview/TimeService.h>
#include "FakeTimeService.h"

using namespace scrollview;

namespace {

// Building a TFakeTimeService routes the process-wide timer functions to that object until it is
// destroyed, so each test builds its fake first and then calls the public functions as a program
// would. The return values show what a caller sees, while the fake's live events, period counts
// and call log show what the service kept. Nothing here moves the clock, so the shared callback
// only has to be non-null.
void Ignore(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {}

// Each rejected row has one bad argument and is otherwise like an accepted row, so a wrong result
// points at that argument. Both ends of the range count as inside: 1 and 100 pass, 0 and 101 fail.
TEST(FakeService, SetEventAcceptsOnlyDelaysInRangeWithCallbackAndPeriodicKind) {
    TFakeTimeService fake;
    struct TCase {
        uint32_t Delay, Resolution;
        LPTIMECALLBACK Proc;
        uint32_t Kind;
        bool Accepted;
    };
    const TCase cases[] = {
        {0, 1, Ignore, TIME_PERIODIC, false},
        {1, 1, Ignore, TIME_PERIODIC, true},
        {100, 1, Ignore, TIME_PERIODIC, true},
        {101, 1, Ignore, TIME_PERIODIC, false},
        {UINT32_MAX, 1, Ignore, TIME_PERIODIC, false},
        {10, 1, nullptr, TIME_PERIODIC, false},
        {10, 1, Ignore, 0, false},
        {10, 1, Ignore, 2, false},
        // The resolution is the tolerance, taken as given, even outside the range.
        {10, 0, Ignore, TIME_PERIODIC, true},
        {10, 5000, Ignore, TIME_PERIODIC, true},
    };
    for (const TCase& c : cases) {
        uint32_t id = timeSetEvent(c.Delay, c.Resolution, c.Proc, 0, c.Kind);
        EXPECT_EQ(id != 0, c.Accepted) << "delay " << c.Delay << " resolution " << c.Resolution << " kind " << c.Kind;
        // Accepted events are killed at once, so the check after the loop also proves that a
        // rejected call left no event behind.
        if (id) {
            EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
        }
    }
    EXPECT_TRUE(fake.LiveEvents().empty());
}

TEST(FakeService, GetDevCapsFillsTheRangeOnlyForTheRightRecordSize) {
    // A range unlike the default one, and unlike the 77 the records start with, shows that the
    // values come from this fake's device.
    TFakeTimeService fake({2, 50});
    TIMECAPS caps{77, 77};
    EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 2u);
    EXPECT_EQ(caps.wPeriodMax, 50u);

    // The size must match exactly: the record takes 8 bytes, so 7 and 9 fail, and so does the
    // larger 16.
    for (uint32_t size : {0u, 4u, 7u, 9u, 16u}) {
        TIMECAPS untouched{77, 77};
        EXPECT_EQ(timeGetDevCaps(&untouched, size), MMSYSERR_INVALPARAM) << size;
        EXPECT_EQ(untouched.wPeriodMin, 77u);
    }
    // The size is right here, which leaves the null pointer as the sole reason for the refusal.
    EXPECT_EQ(timeGetDevCaps(nullptr, 8), MMSYSERR_INVALPARAM);
}

TEST(FakeService, PeriodRequestsAreCountedPerValue) {
    TFakeTimeService fake;
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(101), TIMERR_NOCANDO);
    EXPECT_EQ(timeEndPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOCANDO) << "no begin yet";

    // The count for 5 goes 0, 1, 2 and back through 1 to 0, so a third end is refused. The request
    // for 100 keeps its own count of 1 throughout.
    EXPECT_EQ(timeBeginPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(100), TIMERR_NOERROR);
    EXPECT_EQ(fake.PeriodRequests(5), 2u);
    EXPECT_EQ(timeEndPeriod(6), TIMERR_NOCANDO) << "a begin of 5 does not match an end of 6";
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOCANDO);
    EXPECT_EQ(fake.PeriodRequests(5), 0u);
    EXPECT_EQ(fake.PeriodRequests(100), 1u);
}

TEST(FakeService, IdsAreNeverZeroAndNeverReused) {
    TFakeTimeService fake;
    std::set<uint32_t> seen;
    // This event stays live during the loop, so new ids are compared with a live one as well as
    // with killed ones.
    uint32_t keep = timeSetEvent(10, 1, Ignore, 0, TIME_PERIODIC);
    seen.insert(keep);
    for (int i = 0; i < 1000; ++i) {
        uint32_t id = timeSetEvent(10, 1, Ignore, 0, TIME_PERIODIC);
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(seen.insert(id).second) << "id " << id << " handed out twice";
        EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    }
    EXPECT_EQ(timeKillEvent(keep), TIMERR_NOERROR);
}

TEST(FakeService, KillSucceedsOnlyForALiveEvent) {
    TFakeTimeService fake;
    uint32_t id = timeSetEvent(10, 1, Ignore, 0, TIME_PERIODIC);
    // The two refused kills come first, so the success after them also shows that they left the
    // live event alone.
    EXPECT_EQ(timeKillEvent(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeKillEvent(id + 1000), TIMERR_NOCANDO);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO) << "already killed";
}

TEST(FakeService, LogsEveryCallWithArgumentsAndResult) {
    TFakeTimeService fake;
    TIMECAPS caps;
    timeGetDevCaps(&caps, 8);
    timeBeginPeriod(5);
    timeEndPeriod(7);
    uint32_t id = timeSetEvent(10, 1, Ignore, 0, TIME_PERIODIC);
    timeKillEvent(id);
    timeKillEvent(0);

    // The last number of an entry is the result and those before it are arguments; for
    // timeSetEvent the result is the new id. Refused calls are logged too.
    EXPECT_EQ(fake.Calls(), (std::vector<TTimeCall>{
                                {"timeGetDevCaps", {8, 0}},
                                {"timeBeginPeriod", {5, 0}},
                                {"timeEndPeriod", {7, TIMERR_NOCANDO}},
                                {"timeSetEvent", {10, 1, TIME_PERIODIC, id}},
                                {"timeKillEvent", {id, 0}},
                                {"timeKillEvent", {0, TIMERR_NOCANDO}},
                            }));
    // Results are printed as plain numbers, so TIMERR_NOCANDO reads 97. The id is spliced in
    // because its value is not fixed by this test.
    EXPECT_EQ(fake.CallsText(),
              "timeGetDevCaps(8) -> 0\n"
              "timeBeginPeriod(5) -> 0\n"
              "timeEndPeriod(7) -> 97\n"
              "timeSetEvent(10, 1, 1) -> " +
                  std::to_string(id) +
                  "\n"
                  "timeKillEvent(" +
                  std::to_string(id) +
                  ") -> 0\n"
                  "timeKillEvent(0) -> 97\n");
    fake.ClearCalls();
    EXPECT_TRUE(fake.Calls().empty());
}

TEST(FakeService, FailNextFailsOneCallWithoutActingAndFailAlwaysUntilStopped) {
    TFakeTimeService fake;
    TIMECAPS caps{0, 0};
    fake.FailNext("timeGetDevCaps");
    EXPECT_EQ(timeGetDevCaps(&caps, 8), TIMERR_NOCANDO);
    EXPECT_EQ(caps.wPeriodMax, 0u) << "a failed call leaves the record alone";
    EXPECT_EQ(timeGetDevCaps(&caps, 8), TIMERR_NOERROR);

    // The second argument replaces the default TIMERR_NOCANDO as the code returned.
    fake.FailNext("timeBeginPeriod", 42);
    EXPECT_EQ(timeBeginPeriod(5), 42u);
    EXPECT_EQ(fake.PeriodRequests(5), 0u) << "a failed begin is not counted";

    // Here failure shows as id 0, since timeSetEvent returns an id and not an error code.
    fake.FailAlways("timeSetEvent");
    EXPECT_EQ(timeSetEvent(10, 1, Ignore, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(10, 1, Ignore, 0, TIME_PERIODIC), 0u);
    fake.StopFailing("timeSetEvent");
    uint32_t id = timeSetEvent(10, 1, Ignore, 0, TIME_PERIODIC);
    EXPECT_NE(id, 0u);

    fake.FailNext("timeKillEvent");
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
    EXPECT_EQ(fake.LiveEvents().size(), 1u) << "a failed kill leaves the event running";
    fake.FailNext("timeEndPeriod");
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOCANDO);

    // This is a copy, so the final kill below is not in it. Failed calls count: two
    // timeGetDevCaps, one timeBeginPeriod, three timeSetEvent, one timeKillEvent and one
    // timeEndPeriod make 8, which puts the first failed start at index 3 and the failed kill at 6.
    auto calls = fake.Calls();
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[3], (TTimeCall{"timeSetEvent", {10, 1, TIME_PERIODIC, 0}}));
    EXPECT_EQ(calls[6], (TTimeCall{"timeKillEvent", {id, TIMERR_NOCANDO}}));

    // An unknown function name throws, so a typo in a test cannot quietly arm nothing.
    EXPECT_THROW(fake.FailNext("timeSetEvnet"), std::invalid_argument);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
}

// The three maxima, 30, 100 and 1000000, tell which device answered. The nested scopes destroy the
// inner fake before the outer one.
TEST(FakeService, InstallingSwapsTheProcessWideServiceAndDestroyingRestoresIt) {
    TIMECAPS caps{};
    {
        TFakeTimeService outer({1, 100});
        {
            TFakeTimeService inner({3, 30});
            timeGetDevCaps(&caps, 8);
            EXPECT_EQ(caps.wPeriodMax, 30u);
            EXPECT_TRUE(outer.Calls().empty());
        }
        timeGetDevCaps(&caps, 8);
        EXPECT_EQ(caps.wPeriodMax, 100u);
        // The one entry is the call just made; the call answered by the inner fake never reached
        // this log.
        EXPECT_EQ(outer.Calls().size(), 1u);
    }
    timeGetDevCaps(&caps, 8);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(caps.wPeriodMax, 1000000u) << "the real device is back";
}

}  // namespace
