// SPDX-License-Identifier: MIT
// The C functions forward to the current provider.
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

namespace scrollview {
namespace {

std::atomic<TTimeProvider*> gInstalled{nullptr};

TPeriodicScheduler& RealScheduler() {
    static TPeriodicScheduler* real = [] {
        auto* scheduler = new TPeriodicScheduler(*new TMonotonicDevice, TPeriodicScheduler::TDispatch::kServiceThread);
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

TTimeProvider* InstallTimeProvider(TTimeProvider* Provider) {
    return gInstalled.exchange(Provider, std::memory_order_acq_rel);
}

}  // namespace scrollview

using scrollview::CurrentTimeProvider;

MMRESULT timeGetDevCaps(TIMECAPS* Caps, uint32_t Size) {
    return CurrentTimeProvider().GetDevCaps(Caps, Size);
}

MMRESULT timeBeginPeriod(uint32_t Ms) {
    return CurrentTimeProvider().BeginPeriod(Ms);
}

MMRESULT timeEndPeriod(uint32_t Ms) {
    return CurrentTimeProvider().EndPeriod(Ms);
}

uint32_t timeSetEvent(uint32_t DelayMs, uint32_t ResolutionMs, LPTIMECALLBACK Proc, uintptr_t User, uint32_t Kind) {
    using namespace scrollview;
    if (TTimeProvider* installed = gInstalled.load(std::memory_order_acquire))
        return installed->SetEvent(DelayMs, ResolutionMs, Proc, User, Kind);
    // The event's grid starts now, before the first call builds the service.
    const int64_t startNs = TMonotonicDevice::ClockNs();
    return RealScheduler().SetEventFrom(startNs, DelayMs, ResolutionMs, Proc, User, Kind);
}

MMRESULT timeKillEvent(uint32_t Id) {
    return CurrentTimeProvider().KillEvent(Id);
}

MMRESULT timeGetTickInfo(TIMETICKINFO* Info, uint32_t Size) {
    if (!Info || Size != sizeof(TIMETICKINFO)) return MMSYSERR_INVALPARAM;
    const TIMETICKINFO* current = scrollview::TPeriodicScheduler::CurrentTick();
    if (!current) return TIMERR_NOCANDO;
    *Info = *current;
    return TIMERR_NOERROR;
}
