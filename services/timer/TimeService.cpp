// SPDX-License-Identifier: MIT
// The C functions forward to the current provider.
//
// The real scheduler is created on first use and never destroyed, so a call
// made while static objects are being destroyed at exit still finds it. Its
// thread is stopped by an exit handler registered when the scheduler is
// created: statics built before that point are destroyed only after the
// thread has stopped (no callback can reach them), statics built later are
// destroyed before it and kill their own events as usual.
//
// fork(): handlers installed as the library loads take the lock that guards
// the scheduler's construction and then the scheduler's own lock before the
// process is copied, and give both back after it in parent and child, so the
// child finds no lock held by a thread it does not have; in the child the
// scheduler then forgets the parent's events and service thread
// (TPeriodicScheduler::AfterForkInChild).
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include <scrollview/MonotonicDevice.h>
#include <scrollview/PeriodicScheduler.h>
#include <scrollview/TimeProvider.h>

namespace scrollview {
namespace {

std::atomic<TTimeProvider*> gInstalled{nullptr};

// The real scheduler once built. Building it holds gBuild, which the fork
// handlers hold too, so that no child is copied from a half-built one (a
// function-local static would leave its guard taken in such a child).
std::atomic<TPeriodicScheduler*> gReal{nullptr};
std::mutex gBuild;

TPeriodicScheduler& RealScheduler() {
    if (TPeriodicScheduler* real = gReal.load(std::memory_order_acquire)) return *real;
    std::lock_guard lock(gBuild);
    TPeriodicScheduler* real = gReal.load(std::memory_order_relaxed);
    if (!real) {
        real = new TPeriodicScheduler(*new TMonotonicDevice, TPeriodicScheduler::TDispatch::kServiceThread);
        std::atexit([] { gReal.load(std::memory_order_acquire)->Stop(); });
        gReal.store(real, std::memory_order_release);
    }
    return *real;
}

void PrepareFork() {
    gBuild.lock();
    if (TPeriodicScheduler* real = gReal.load(std::memory_order_relaxed)) real->PrepareFork();
}

void AfterForkInParent() {
    if (TPeriodicScheduler* real = gReal.load(std::memory_order_relaxed)) real->AfterForkInParent();
    gBuild.unlock();
}

void AfterForkInChild() {
    if (TPeriodicScheduler* real = gReal.load(std::memory_order_relaxed)) real->AfterForkInChild();
    gBuild.unlock();
}

// Installed while the program (or this library) loads, before any of its
// threads can fork: installing them on first use could race a fork that has
// already begun. This file holds the five functions, so it is linked into
// every program that uses the service.
[[maybe_unused]] const int kForkHandlers = pthread_atfork(&PrepareFork, &AfterForkInParent, &AfterForkInChild);

// The clock read that starts a grid, made once as the library loads: the
// first one in a process runs cold (a lazily bound symbol, pages not yet
// mapped) and took 1 to 12 us on a virtual machine, all of it landing between
// the caller's "now" and the first event's grid, so that every tick of it
// came that much later.
[[maybe_unused]] const int64_t kClockWarmed = TMonotonicDevice::ClockNs();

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
    // The event's grid starts now: before anything else this call touches,
    // the first call building the service included.
    const int64_t startNs = TMonotonicDevice::ClockNs();
    if (TTimeProvider* installed = gInstalled.load(std::memory_order_acquire))
        return installed->SetEvent(DelayMs, ResolutionMs, Proc, User, Kind);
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
