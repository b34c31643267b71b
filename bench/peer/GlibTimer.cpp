// SPDX-License-Identifier: MIT
// GLib: one g_timeout_add source per timer on the default main context, run
// by a main loop on a thread of its own. A timeout's first expiry is its
// interval after g_timeout_add, so the phases are spread by adding each one
// at its offset (from this thread: attaching a source is thread-safe); its
// grid starts at the clock read right before, cut to the microsecond as
// GLib's own clock is. GLib re-arms a timeout from the time of the loop
// iteration that dispatched it, so every late tick moves the rest later.
#include <glib.h>

#include <future>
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
        std::promise<void> running;
        std::thread([&running] {
            UseServiceScheduling();
            GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
            running.set_value();
            g_main_loop_run(loop);
        }).detach();
        running.get_future().wait();
        const int64_t origin = bench::NowNs();
        Rec.SetOrigin(origin);
        StartSpread(Work, origin, [&](int I) {
            TTicker& timer = Rec.Timer(size_t(I));
            const int64_t before = bench::NowNs();
            timer.BaseNs = before / 1000 * 1000;
            g_timeout_add(guint(Work.PeriodMs), OnTick, &timer);
            Rec.NoteStartCall(bench::NowNs() - before);
        });
        return "";
    }
};

}  // namespace

std::unique_ptr<TPeerTimer> MakeGlibTimer() {
    return std::make_unique<TGlibTimer>();
}

}  // namespace peer
