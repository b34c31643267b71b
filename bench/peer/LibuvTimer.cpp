// SPDX-License-Identifier: MIT
// libuv: one uv_timer_t per timer on one loop, started with a repeat. libuv
// counts in whole milliseconds of its loop time (CLOCK_MONOTONIC, cut to the
// millisecond), so the phases are spread in whole milliseconds: every timer
// is started before the loop runs, from one loop time, with a first timeout
// of period + phase; its grid is that loop time plus the phase. A repeat
// re-arms from the loop time of the tick, so a tick that comes a
// millisecond late moves the timer off its grid for good.
#include <uv.h>

#include <future>
#include <thread>

#include "PeerTimers.h"

namespace peer {

namespace {

TRecorder* sRecorder = nullptr;

void OnTick(uv_timer_t* Handle) {
    sRecorder->Tick(*static_cast<TTicker*>(Handle->data));
}

class TLibuvTimer : public TPeerTimer {
public:
    std::string Start(TRecorder& Rec, const TWorkload& Work) override {
        sRecorder = &Rec;
        FHandles.resize(Rec.Timers());
        std::promise<std::string> started;
        std::thread([&, this] {
            UseServiceScheduling();
            if (const int error = uv_loop_init(&FLoop)) {
                started.set_value(std::string("uv_loop_init: ") + uv_strerror(error));
                return;
            }
            uv_update_time(&FLoop);
            const uint64_t nowMs = uv_now(&FLoop);
            Rec.SetOrigin(int64_t(nowMs) * 1000000);
            const uint64_t period = uint64_t(Work.PeriodMs);
            for (size_t i = 0; i < FHandles.size(); ++i) {
                const uint64_t phase = period * i / FHandles.size();
                TTicker& timer = Rec.Timer(i);
                timer.BaseNs = int64_t(nowMs + phase) * 1000000;
                uv_timer_init(&FLoop, &FHandles[i]);
                FHandles[i].data = &timer;
                uv_timer_start(&FHandles[i], OnTick, period + phase, period);
            }
            started.set_value("");
            uv_run(&FLoop, UV_RUN_DEFAULT);
        }).detach();
        return started.get_future().get();
    }

private:
    uv_loop_t FLoop{};
    std::vector<uv_timer_t> FHandles;
};

}  // namespace

std::unique_ptr<TPeerTimer> MakeLibuvTimer() {
    return std::make_unique<TLibuvTimer>();
}

}  // namespace peer
