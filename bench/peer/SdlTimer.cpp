// SPDX-License-Identifier: MIT
// SDL2: SDL_AddTimer on SDL's own timer thread (SDL_INIT_TIMER only). SDL
// counts whole milliseconds since its start (SDL_GetTicks64, on
// CLOCK_MONOTONIC_RAW) and schedules a timer at the count read in the call
// plus its interval. The phases are spread in whole milliseconds by a first
// interval of period + phase; the callback then returns the period, which
// SDL counts from the count of the round that called it (a late round moves
// the timer off its grid for good). Each timer's grid is the count SDL gave
// it on SDL's clock: millisecond m begins at start + m ms. During part of
// every second SDL_GetTicks64 reads one more than that (it truncates a
// negative nanosecond difference towards zero), and timers due then fire up
// to a millisecond before their grid point: those are early ticks. SDL's
// thread takes the service's scheduling at its first tick.
#include <SDL2/SDL.h>

#include "PeerTimers.h"

namespace peer {

namespace {

TRecorder* sRecorder = nullptr;
Uint32 sPeriodMs = 0;

Uint32 OnTick(Uint32, void* Param) {
    sRecorder->Tick(*static_cast<TTicker*>(Param));
    return sPeriodMs;
}

// Where SDL's count began, on CLOCK_MONOTONIC. Each change of the count to m
// seen after a reading of m - 1 made no earlier than `before` says that
// millisecond m began after `before`, so start >= before - m ms where the
// count is right and start - 1 ms >= before - m ms where it reads one ahead;
// the largest of these bounds over a little more than a second (both parts
// of it) is start, to within one turn of the loop, and never after it. The
// two clocks differ in rate only by the NTP correction, well under a
// microsecond over a run.
int64_t SdlStartNs() {
    int64_t start = INT64_MIN;
    Uint64 last = SDL_GetTicks64();
    int64_t lastBefore = bench::NowNs(CLOCK_MONOTONIC_RAW);
    const int64_t end = lastBefore + 1100000000;
    for (;;) {
        const int64_t before = bench::NowNs(CLOCK_MONOTONIC_RAW);
        if (before > end) break;
        const Uint64 now = SDL_GetTicks64();
        if (now == last + 1) start = std::max(start, lastBefore - int64_t(now) * 1000000);
        if (now != last) last = now;
        lastBefore = before;
    }
    const int64_t raw0 = bench::NowNs(CLOCK_MONOTONIC_RAW);
    const int64_t mono = bench::NowNs(CLOCK_MONOTONIC);
    const int64_t raw1 = bench::NowNs(CLOCK_MONOTONIC_RAW);
    return start + mono - (raw0 + raw1) / 2;
}

class TSdlTimer : public TPeerTimer {
public:
    std::string Start(TRecorder& Rec, const TWorkload& Work) override {
        sRecorder = &Rec;
        sPeriodMs = Uint32(Work.PeriodMs);
        if (SDL_Init(SDL_INIT_TIMER) != 0) return std::string("SDL_Init: ") + SDL_GetError();
        Rec.ScheduleTickingThreadAtFirstTick();

        const int64_t startNs = SdlStartNs();
        auto msAt = [&](Uint64 Ms) { return startNs + int64_t(Ms) * 1000000; };

        const uint64_t period = uint64_t(Work.PeriodMs);
        for (size_t i = 0; i < Rec.Timers(); ++i) {
            const uint64_t phase = period * i / Rec.Timers();
            TTicker& timer = Rec.Timer(i);
            // SDL reads its tick count inside the call: when it changed
            // during the call the timer's grid is unknown, so it is removed
            // and added again.
            for (;;) {
                const Uint64 at = SDL_GetTicks64();
                timer.BaseNs = msAt(at + phase);
                const SDL_TimerID id = SDL_AddTimer(Uint32(period + phase), OnTick, &timer);
                if (!id) return std::string("SDL_AddTimer: ") + SDL_GetError();
                if (SDL_GetTicks64() == at) break;
                SDL_RemoveTimer(id);
            }
            if (i == 0) Rec.SetOrigin(timer.BaseNs);
        }
        return "";
    }
};

}  // namespace

std::unique_ptr<TPeerTimer> MakeSdlTimer() {
    return std::make_unique<TSdlTimer>();
}

}  // namespace peer
