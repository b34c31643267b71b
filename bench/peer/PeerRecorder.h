// SPDX-License-Identifier: MIT
#pragma once
// What every timer of the peer benchmark shares: the grid each timer's ticks
// are measured against, the callback's work (read the clock, note the
// lateness), and the scheduling the timer service asks for its own thread.
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

#include "../BenchStats.h"

namespace peer {

// One timer: its k-th tick (k = 1, 2, ...) is due at BaseNs + k * period on
// CLOCK_MONOTONIC. Touched only by the thread that runs the callbacks (and by
// the starting thread before the timer starts).
struct TTicker {
    int64_t BaseNs = 0;
    int64_t Ticks = 0;
};

// A workload: Count timers of PeriodMs; ResolutionMs is what ours is given.
struct TWorkload {
    int Count = 1;
    int PeriodMs = 1;
    int ResolutionMs = 0;
};

// The scheduling the timer service asks for its thread: SCHED_FIFO at
// priority 10 where that is permitted, and a timer slack of 1 ns. Every
// peer's ticking thread gets the same, so that the timers differ only in how
// they wait and dispatch.
inline void UseServiceScheduling() {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param param{};
    param.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// The ticks of all timers of one run. Each callback calls Tick for its timer:
// the k-th call is the k-th tick, and its lateness is the time of the call
// minus the k-th grid point (negative: early). Only ticks whose grid point
// lies in the measured interval (From, To] are kept; the interval is set once
// the timers run, well before its start.
class TRecorder {
public:
    TRecorder(size_t Timers, int64_t PeriodNs, size_t Capacity)
        : FTimers(Timers), FPeriodNs(PeriodNs), FLateness(Capacity) {}  // value-initialised: its pages are mapped now

    TTicker& Timer(size_t Index) { return FTimers[Index]; }
    size_t Timers() const { return FTimers.size(); }
    int64_t PeriodNs() const { return FPeriodNs; }

    // The start the phases are spread from: timer i's grid is meant to be
    // Origin + i * period / count + k * period.
    void SetOrigin(int64_t OriginNs) { FOriginNs = OriginNs; }
    int64_t OriginNs() const { return FOriginNs; }

    // For a ticking thread the benchmark does not create: it takes the
    // service's scheduling at its first tick.
    void ScheduleTickingThreadAtFirstTick() { FScheduleAtFirstTick = true; }

    // How long the calls that started the timers took, for the timers that
    // are started one call each: the first call's and the longest.
    void NoteStartCall(int64_t Ns) {
        if (FFirstStartCallNs < 0) FFirstStartCallNs = Ns;
        FLongestStartCallNs = std::max(FLongestStartCallNs, Ns);
    }
    int64_t FirstStartCallNs() const { return FFirstStartCallNs; }
    int64_t LongestStartCallNs() const { return FLongestStartCallNs; }

    void SetInterval(int64_t FromNs, int64_t ToNs) {
        FToNs.store(ToNs, std::memory_order_relaxed);
        FFromNs.store(FromNs, std::memory_order_release);
    }

    // The callback's whole work.
    void Tick(TTicker& Timer) {
        const int64_t now = bench::NowNs();
        const int64_t due = Timer.BaseNs + ++Timer.Ticks * FPeriodNs;
        if (FTid.load(std::memory_order_relaxed) == 0) NoteTickingThread();
        if (due > FFromNs.load(std::memory_order_acquire) && due <= FToNs.load(std::memory_order_relaxed) &&
            FKept < FLateness.size()) {
            FLateness[FKept] = now - due;
            FPublished.store(++FKept, std::memory_order_release);
        }
    }

    // The lateness of the ticks kept so far (any thread).
    std::vector<int64_t> Lateness() const {
        const size_t n = FPublished.load(std::memory_order_acquire);
        return {FLateness.begin(), FLateness.begin() + long(n)};
    }
    // The thread of the first tick, 0 before it; and whether it ran SCHED_FIFO then.
    pid_t TickingThread() const { return FTid.load(std::memory_order_acquire); }
    bool TickingThreadFifo() const { return FFifo.load(std::memory_order_relaxed); }

private:
    void NoteTickingThread() {
        if (FScheduleAtFirstTick) UseServiceScheduling();
        FFifo.store(sched_getscheduler(0) == SCHED_FIFO, std::memory_order_relaxed);
        FTid.store(pid_t(gettid()), std::memory_order_release);
    }

    std::vector<TTicker> FTimers;
    const int64_t FPeriodNs;
    int64_t FOriginNs = 0;
    bool FScheduleAtFirstTick = false;
    int64_t FFirstStartCallNs = -1;
    int64_t FLongestStartCallNs = -1;
    std::atomic<int64_t> FFromNs{INT64_MAX};
    std::atomic<int64_t> FToNs{INT64_MIN};
    std::vector<int64_t> FLateness;
    size_t FKept = 0;  // the ticking thread's count; FPublished is what others may read
    std::atomic<size_t> FPublished{0};
    std::atomic<pid_t> FTid{0};
    std::atomic<bool> FFifo{false};
};

// Calls Start(i) for i = 0 .. count - 1, each at Origin + i * period / count
// (sleeping up to shortly before, then spinning), for the timers whose first
// tick is one period after they start: this spreads their phases evenly. A
// call that comes late (the one before took longer than the spacing) is made
// at once; its timer's grid starts from when it was made.
template <class TStart>
void StartSpread(const TWorkload& Work, int64_t OriginNs, TStart&& Start) {
    const int64_t periodNs = int64_t(Work.PeriodMs) * 1000000;
    for (int i = 0; i < Work.Count; ++i) {
        const int64_t at = OriginNs + periodNs * i / Work.Count;
        constexpr int64_t kSpinNs = 100000;
        if (at - bench::NowNs() > kSpinNs) {
            const int64_t wake = at - kSpinNs / 2;
            timespec ts{time_t(wake / 1000000000), long(wake % 1000000000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
            }
        }
        while (bench::NowNs() < at) {
        }
        Start(i);
    }
}

}  // namespace peer
