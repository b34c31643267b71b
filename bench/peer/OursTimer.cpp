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

void OnTick(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    sRecorder->Tick(*reinterpret_cast<TTicker*>(User));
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
