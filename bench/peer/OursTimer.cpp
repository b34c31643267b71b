// SPDX-License-Identifier: MIT
// Ours: one periodic event per timer. Its first tick comes one period after
// timeSetEvent, so the phases are spread by starting each event at its
// offset; its grid starts at the clock read right before the call (the
// service reads its own start inside the call, no earlier, so any time the
// call takes before that counts against ours).
#include <scrollview/TimeService.h>

#include "PeerTimers.h"

namespace peer {

namespace {

TRecorder* sRecorder = nullptr;

// A call after a stall past the catch-up limit stands for every grid point
// it folded (as a timerfd's read reports its expirations): each is counted,
// so that the ticks after it are held against their own grid points.
void OnTick(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    TTicker& timer = *reinterpret_cast<TTicker*>(User);
    TIMETICKINFO tick{};
    const uint32_t folded = timeGetTickInfo(&tick, sizeof tick) == TIMERR_NOERROR && tick.Ticks > 1 ? tick.Ticks : 1;
    for (uint32_t i = 0; i < folded; ++i) sRecorder->Tick(timer);
}

class TOursTimer : public TPeerTimer {
public:
    std::string Start(TRecorder& Rec, const TWorkload& Work) override {
        sRecorder = &Rec;
        const int64_t origin = bench::NowNs();
        Rec.SetOrigin(origin);
        bool failed = false;
        StartSpread(Work, origin, [&](int I) {
            TTicker& timer = Rec.Timer(size_t(I));
            timer.BaseNs = bench::NowNs();
            if (!timeSetEvent(uint32_t(Work.PeriodMs), uint32_t(Work.ResolutionMs), OnTick,
                              reinterpret_cast<uintptr_t>(&timer), TIME_PERIODIC))
                failed = true;
            Rec.NoteStartCall(bench::NowNs() - timer.BaseNs);
        });
        return failed ? "timeSetEvent failed" : "";
    }
};

}  // namespace

std::unique_ptr<TPeerTimer> MakeOursTimer() {
    return std::make_unique<TOursTimer>();
}

}  // namespace peer
