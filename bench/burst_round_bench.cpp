// SPDX-License-Identifier: MIT
// Events started back to back, as a program that starts a great many timers
// in one loop does: their deadlines lie a fraction of a microsecond apart,
// so one wake-up finds a whole window's worth due at once (tens of
// thousands). A round must start on the earliest of them at once and keep
// pace with the rest for the ticks to stay inside their windows. Per
// workload: how many ticks came later than their resolution allows, and the
// largest lateness over it. Resolution 0 (every deadline its own wake-up)
// shows what the machine itself adds at that density. Periods past the ring
// of the deadline wheel show what moving ticks back into it costs.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include <scrollview/TimeService.h>

#include "BenchStats.h"

namespace {

using bench::NowNs;

struct TRun {
    int64_t ToleranceNs = 0;
    std::atomic<long> Calls{0};
    std::atomic<long> Beyond{0};
    std::atomic<int64_t> MaxOverNs{0};
};
TRun* gRun = nullptr;
constexpr int64_t kStartSpacingNs = 200;

void OnTick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    TIMETICKINFO tick;
    timeGetTickInfo(&tick, sizeof tick);
    const int64_t over = NowNs() - tick.DueNs - gRun->ToleranceNs;
    gRun->Calls.fetch_add(1, std::memory_order_relaxed);
    if (over > 0) {
        gRun->Beyond.fetch_add(1, std::memory_order_relaxed);
        int64_t seen = gRun->MaxOverNs.load(std::memory_order_relaxed);
        while (over > seen && !gRun->MaxOverNs.compare_exchange_weak(seen, over, std::memory_order_relaxed)) {
        }
    }
}

}  // namespace

int main() {
    struct TWorkload {
        int Count, PeriodMs, ResolutionMs, Periods;
    } workloads[] = {
        {100000, 200, 0, 5},
        {100000, 200, 1, 5},
        {100000, 200, 10, 5},
        {1000000, 1500, 0, 1},
        {1000000, 1500, 10, 1},
        {1000000, 1500, 100, 1},
        // Past the deadline wheel's ring (4.4 s): each tick waits in a bucket
        // and moves back into the ring before it is due.
        {100000, 5000, 1, 2},
    };
    std::printf(
        "burst_round_bench: events started back to back, ticks later than their resolution allows and the\n"
        "largest lateness over it (R 0: what the machine adds at that density)\n");
    for (const TWorkload& w : workloads) {
        TRun run;
        run.ToleranceNs = int64_t(w.ResolutionMs) * 1000000;
        gRun = &run;
        std::vector<uint32_t> ids(size_t(w.Count));
        const int64_t t0 = NowNs();
        for (size_t i = 0; i < ids.size(); ++i) {
            while (NowNs() < t0 + int64_t(i) * kStartSpacingNs) {
            }
            ids[i] = timeSetEvent(uint32_t(w.PeriodMs), uint32_t(w.ResolutionMs), OnTick, 0, TIME_PERIODIC);
        }
        const double startedMs = double(NowNs() - t0) / 1e6;
        // The periods to measure and half of one more, so that every event's
        // last measured tick has come.
        const int64_t sleepNs = int64_t(w.PeriodMs) * 1000000 * (2 * w.Periods + 1) / 2;
        timespec until{time_t((t0 + sleepNs) / 1000000000), long((t0 + sleepNs) % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
        }
        for (uint32_t id : ids) timeKillEvent(id);
        const long calls = run.Calls.load();
        char tag[64];
        std::snprintf(tag, sizeof tag, "burst_%dx%dms_r%d", w.Count, w.PeriodMs, w.ResolutionMs);
        std::printf("%s_started_over_ms %.1f\n", tag, startedMs);
        std::printf("%s_calls %ld\n", tag, calls);
        std::printf("%s_beyond_window_pct %.3f\n", tag, calls ? 100.0 * double(run.Beyond.load()) / double(calls) : 0);
        std::printf("%s_max_over_window_us %.1f\n", tag, double(run.MaxOverNs.load()) / 1e3);
        std::fflush(stdout);
    }
    gRun = nullptr;
    return 0;
}
