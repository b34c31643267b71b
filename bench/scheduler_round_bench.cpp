// SPDX-License-Identifier: MIT
// The scheduler's cost per tick on a clock that only this program moves: no
// waiting and no system call, only the rounds' own work, with a callback
// that reads the clock and stores it as peer_bench's does. Each workload
// runs twice on the same events: rounds back to back ("hot"), then with a
// 32 MB buffer swept between rounds ("cold"), as a machine's other work
// sweeps the caches between two wake-ups. Cold less hot, per round, is what
// a real wake-up pays before its first tick: peer_bench's floor (a bare
// clock_nanosleep loop, a callback in a tight loop) does not count it.
// The "shuffled" workloads start their events in random order of phase, as
// the service's records end up once events have been killed and started
// again: a round then finds its events scattered in memory.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include <scrollview/PeriodicScheduler.h>
#include <scrollview/TimerDevice.h>

using namespace scrollview;

namespace {

class TManualDevice final : public TTimerDevice {
public:
    TIMECAPS Range() const override { return {1, 1000000}; }
    int64_t NowNs() override { return FNowNs; }
    void WaitUntil(int64_t) override {}
    void Wake() override {}
    int64_t FNowNs = 1000000000;
};

std::vector<int64_t> gSeen;
size_t gCalls = 0;

// The user value points at the timer's own record, as a TMMTimer's does.
void OnTick(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    *reinterpret_cast<int64_t*>(User) = ts.tv_nsec;
    ++gCalls;
}

struct TRun {
    double NsPerTick;
    double TicksPerRound;
};

// Rounds over `Seconds` of the device's time; only DispatchDue and the
// NextWakeNs after it, a round of the service thread, are timed.
TRun Measure(TPeriodicScheduler& Scheduler, TManualDevice& Device, double Seconds, bool Cold) {
    static std::vector<char> sweep(32 << 20);
    const int64_t end = Device.FNowNs + int64_t(Seconds * 1e9);
    double ns = 0;
    long rounds = 0, ticks = 0;
    for (int64_t wake = Scheduler.NextWakeNs(); wake <= end;) {
        Device.FNowNs = wake;
        if (Cold)
            for (size_t i = 0; i < sweep.size(); i += 64) ++sweep[i];
        const size_t before = gCalls;
        const auto t0 = std::chrono::steady_clock::now();
        Scheduler.DispatchDue();
        wake = Scheduler.NextWakeNs();  // as the service thread asks before it sleeps again
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        ticks += long(gCalls - before);
        ++rounds;
    }
    return {ticks ? ns / ticks : 0, rounds ? double(ticks) / rounds : 0};
}

}  // namespace

int main() {
    struct TWorkload {
        const char* Tag;
        int Count, PeriodMs, ResolutionMs;
        bool Shuffled;
    } workloads[] = {
        {"1x10ms_r0", 1, 10, 0, false},
        {"1000x10ms_r1", 1000, 10, 1, false},
        {"1000x10ms_r10", 1000, 10, 10, false},
        {"10000x100ms_r1", 10000, 100, 1, false},
        {"100000x1s_r1", 100000, 1000, 1, false},
        {"10000x100ms_r1_shuffled", 10000, 100, 1, true},
        {"100000x1s_r1_shuffled", 100000, 1000, 1, true},
    };
    std::printf(
        "scheduler_round_bench: ns per tick on a manual clock, rounds back to back (hot) and with 32 MB\n"
        "swept between them (cold); cold_extra_us_per_round: what a round pays for the sweep\n");
    for (const TWorkload& w : workloads) {
        TManualDevice device;
        TPeriodicScheduler scheduler(device, TPeriodicScheduler::TDispatch::kManual);
        gSeen.assign(size_t(w.Count), 0);
        const int64_t start = device.FNowNs;
        const int64_t periodNs = int64_t(w.PeriodMs) * 1000000;
        std::vector<int> phases(size_t(w.Count));
        std::iota(phases.begin(), phases.end(), 0);
        if (w.Shuffled) std::shuffle(phases.begin(), phases.end(), std::mt19937(1));
        for (const int i : phases) {
            device.FNowNs = start + periodNs * i / w.Count;
            scheduler.SetEvent(uint32_t(w.PeriodMs), uint32_t(w.ResolutionMs), OnTick,
                               reinterpret_cast<uintptr_t>(&gSeen[size_t(i)]), TIME_PERIODIC);
        }
        device.FNowNs = start + periodNs * (w.Count - 1) / w.Count;
        Measure(scheduler, device, w.PeriodMs / 1000.0, false);  // one period: every event ticks once
        const TRun hot = Measure(scheduler, device, 2, false);
        const TRun cold = Measure(scheduler, device, 2, true);
        std::printf("round_%s_ticks_per_round %.1f\n", w.Tag, hot.TicksPerRound);
        std::printf("round_%s_hot_ns_per_tick %.1f\n", w.Tag, hot.NsPerTick);
        std::printf("round_%s_cold_ns_per_tick %.1f\n", w.Tag, cold.NsPerTick);
        std::printf("round_%s_cold_over_hot %.2f\n", w.Tag, cold.NsPerTick / hot.NsPerTick);
        std::printf("round_%s_cold_extra_us_per_round %.2f\n", w.Tag,
                    (cold.NsPerTick - hot.NsPerTick) * cold.TicksPerRound / 1000);
    }
    return 0;
}
