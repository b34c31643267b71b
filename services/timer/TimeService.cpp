// SPDX-License-Identifier: MIT
// The five C-style functions forward to the current provider.
//
// The real scheduler is created on first use and never destroyed, so a call
// made while static objects are being destroyed at exit still finds it. Its
// thread is stopped by an exit handler registered when the scheduler is
// created: statics built before that point are destroyed only after the
// thread has stopped (no callback can reach them), statics built later are
// destroyed before it and kill their own events as usual.
#include <atomic>
#include <cstdlib>

#include <scrollview/MonotonicDevice.h>
#include <scrollview/PeriodicScheduler.h>
#include <scrollview/TimeProvider.h>

namespace {

std::atomic<TTimeProvider*> gInstalled{nullptr};

TPeriodicScheduler& RealScheduler() {
    static TPeriodicScheduler* real = [] {
        auto* scheduler = new TPeriodicScheduler(*new TMonotonicDevice, TPeriodicScheduler::TDispatch::ServiceThread);
        std::atexit([] { RealScheduler().Stop(); });
        return scheduler;
    }();
    return *real;
}

}  // namespace

TTimeProvider& CurrentTimeProvider() {
    if (TTimeProvider* installed = gInstalled.load(std::memory_order_acquire)) return *installed;
    return RealScheduler();
}

TTimeProvider* InstallTimeProvider(TTimeProvider* provider) {
    return gInstalled.exchange(provider, std::memory_order_acq_rel);
}

MMRESULT timeGetDevCaps(TIMECAPS* caps, uint32_t size) {
    return CurrentTimeProvider().GetDevCaps(caps, size);
}

MMRESULT timeBeginPeriod(uint32_t ms) {
    return CurrentTimeProvider().BeginPeriod(ms);
}

MMRESULT timeEndPeriod(uint32_t ms) {
    return CurrentTimeProvider().EndPeriod(ms);
}

uint32_t timeSetEvent(uint32_t delayMs, uint32_t resolutionMs, LPTIMECALLBACK proc, uintptr_t user, uint32_t kind) {
    return CurrentTimeProvider().SetEvent(delayMs, resolutionMs, proc, user, kind);
}

MMRESULT timeKillEvent(uint32_t id) {
    return CurrentTimeProvider().KillEvent(id);
}
