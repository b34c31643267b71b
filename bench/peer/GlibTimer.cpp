// SPDX-License-Identifier: MIT
// GLib: one timeout source per timer on the default main context, run by a
// main loop on a thread of its own. g_timeout_add is g_timeout_source_new, a
// callback and g_source_attach; here each source's first expiry is set to
// its phase (origin + phase + period, in GLib's whole microseconds of
// CLOCK_MONOTONIC) with g_source_set_ready_time before it is attached, and
// all are attached before the loop runs: adding them one by one at their
// offsets while the loop runs would wait for the loop's lock, which it holds
// while it walks every source at each wake-up (two seconds for 10,000
// sources, half a minute for 100,000). After its first tick a timeout
// re-arms from the time of the loop iteration that dispatched it, so every
// late tick moves the rest later.
#include <glib.h>

#include <thread>

#include "PeerTimers.h"

namespace peer {

namespace {

TRecorder* sRecorder = nullptr;

gboolean OnTick(gpointer Data) {
    sRecorder->Tick(*static_cast<TTicker*>(Data));
    return G_SOURCE_CONTINUE;
}

class TGlibTimer : public TPeerTimer {
public:
    std::string Start(TRecorder& Rec, const TWorkload& Work) override {
        sRecorder = &Rec;
        const int64_t origin = bench::NowNs();
        Rec.SetOrigin(origin);
        for (size_t i = 0; i < Rec.Timers(); ++i) {
            TTicker& timer = Rec.Timer(i);
            const int64_t firstNs = origin + Rec.PeriodNs() * int64_t(i) / int64_t(Rec.Timers()) + Rec.PeriodNs();
            const gint64 firstUs = (firstNs + 999) / 1000;  // GLib's clock: never before the grid point
            timer.BaseNs = firstUs * 1000 - Rec.PeriodNs();
            GSource* source = g_timeout_source_new(guint(Work.PeriodMs));
            g_source_set_callback(source, OnTick, &timer, nullptr);
            g_source_set_ready_time(source, firstUs);
            g_source_attach(source, nullptr);
            g_source_unref(source);
        }
        std::thread([] {
            UseServiceScheduling();
            g_main_loop_run(g_main_loop_new(nullptr, FALSE));
        }).detach();
        return "";
    }
};

}  // namespace

std::unique_ptr<TPeerTimer> MakeGlibTimer() {
    return std::make_unique<TGlibTimer>();
}

}  // namespace peer
