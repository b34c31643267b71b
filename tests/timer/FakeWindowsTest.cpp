// SPDX-License-Identifier: MIT
// The resolution as a tolerance, on the fake clock: each tick comes in its
// window [grid point, grid point + resolution], and one wake-up serves every
// window it falls in, at the latest deadline inside the window that closes
// first. The traces show when each tick ran: ticks at one time share a
// wake-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <scrollview/TimeService.h>
#include "FakeTimeService.h"

using namespace scrollview;

namespace {

constexpr int64_t kNsPerMs = 1000000;

struct TPlanned {
    char Name;
    double StartMs;  // when it is started; < 0: only by another event's first tick
    uint32_t DelayMs;
    uint32_t ResolutionMs;
    char Kills = 0;   // the event this one kills at its first tick
    char Starts = 0;  // the event this one starts at its first tick
};

struct TCase {
    const char* Name;
    std::vector<TPlanned> Events;
    uint32_t RunMs;     // from the start of the case
    const char* Trace;  // "name@ms" per tick
};

struct TRun;

struct TLive {
    TRun* Run;
    const TPlanned* Plan;
    uint32_t Id = 0;
    bool Ticked = false;
};

struct TRun {
    TFakeTimeService* Fake;
    int64_t T0;
    std::vector<TLive> Events;
    std::string Trace;

    TLive* Find(char Name) {
        for (TLive& live : Events)
            if (live.Plan->Name == Name) return &live;
        return nullptr;
    }
};

void Start(TLive& Live);

void OnTick(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    auto& live = *reinterpret_cast<TLive*>(User);
    TRun& run = *live.Run;
    const int64_t tenths = (run.Fake->Device().NowNs() - run.T0) / (kNsPerMs / 10);
    char text[32];
    if (tenths % 10) {
        std::snprintf(text, sizeof text, "%c@%lld.%lld ", live.Plan->Name, (long long)tenths / 10,
                      (long long)tenths % 10);
    } else {
        std::snprintf(text, sizeof text, "%c@%lld ", live.Plan->Name, (long long)tenths / 10);
    }
    run.Trace += text;
    if (live.Ticked) return;
    live.Ticked = true;
    if (live.Plan->Kills) {
        EXPECT_EQ(timeKillEvent(run.Find(live.Plan->Kills)->Id), TIMERR_NOERROR);
    }
    if (live.Plan->Starts) Start(*run.Find(live.Plan->Starts));
}

void Start(TLive& Live) {
    Live.Id = timeSetEvent(Live.Plan->DelayMs, Live.Plan->ResolutionMs, OnTick, reinterpret_cast<uintptr_t>(&Live),
                           TIME_PERIODIC);
    ASSERT_NE(Live.Id, 0u);
}

TEST(FakeDispatchWindows, OneWakeUpServesEveryWindowItFallsIn) {
    const TCase cases[] = {
        {"a lone event with resolution 1 is on its grid", {{'a', 0, 10, 1}}, 30, "a@10 a@20 a@30"},
        {"overlapping windows share a wake-up at the later deadline",
         {{'a', 0, 10, 1}, {'b', 0.5, 10, 1}},
         21,
         "a@10.5 b@10.5 a@20.5 b@20.5"},
        {"windows that do not overlap wake apart", {{'a', 0, 10, 1}, {'b', 2, 10, 1}}, 12, "a@10 b@12"},
        {"a tolerant event joins an exact one", {{'a', 0, 10, 5}, {'b', 2, 10, 0}}, 12, "a@12 b@12"},
        {"an exact event waits for nobody", {{'a', 0, 10, 0}, {'b', 0.5, 10, 5}}, 11, "a@10 b@10.5"},
        {"mixed resolutions: the window that closes first decides",
         {{'a', 0, 10, 20}, {'b', 5, 10, 1}, {'c', 6, 10, 0}},
         26,
         "a@16 b@16 c@16 a@26 b@26 c@26"},
        {"killed in the middle of a batch, it does not run in it",
         {{'a', 0, 10, 2, 'b'}, {'b', 1, 10, 2}},
         30,
         "a@11 a@20 a@30"},
        {"started in the middle of a batch, it runs on its own grid",
         {{'a', 0, 10, 2, 0, 'n'}, {'b', 1, 10, 2}, {'n', -1, 10, 0}},
         21,
         "a@11 b@11 a@21 b@21 n@21"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeTimeService fake;
        TRun run{&fake, fake.Device().NowNs(), {}, ""};
        run.Events.reserve(c.Events.size());  // the user values must not move
        for (const TPlanned& plan : c.Events) run.Events.push_back({&run, &plan});
        for (TLive& live : run.Events) {
            if (live.Plan->StartMs < 0) continue;
            fake.Device().SetNowNs(run.T0 + int64_t(live.Plan->StartMs * kNsPerMs));
            Start(live);
        }
        fake.Device().SetNowNs(run.T0);
        fake.AdvanceBy(c.RunMs);
        EXPECT_EQ(run.Trace, std::string(c.Trace) + " ");
        for (TLive& live : run.Events)
            if (live.Id) timeKillEvent(live.Id);
    }
}

}  // namespace
