// SPDX-License-Identifier: MIT
#pragma once
// What stands behind the five functions of TimeService.h. The process-wide
// provider is the real scheduler on the monotonic device, created on first
// use; tests install another one (see testing/FakeTimeService.h).
#include <scrollview/TimeService.h>

namespace scrollview {

class TTimeProvider {
public:
    virtual ~TTimeProvider() = default;

    virtual MMRESULT GetDevCaps(TIMECAPS* Caps, uint32_t Size) = 0;
    virtual MMRESULT BeginPeriod(uint32_t Ms) = 0;
    virtual MMRESULT EndPeriod(uint32_t Ms) = 0;
    virtual uint32_t SetEvent(uint32_t DelayMs, uint32_t ResolutionMs, LPTIMECALLBACK Proc, uintptr_t User,
                              uint32_t Kind) = 0;
    virtual MMRESULT KillEvent(uint32_t Id) = 0;
};

// The provider the five functions call: the installed one, or else the real
// scheduler (created on the first call, thread-safe).
TTimeProvider& CurrentTimeProvider();

// Makes `Provider` the one the five functions call and returns the previous
// installed one (null when it was the real scheduler). Passing null restores
// the real scheduler. The caller keeps ownership; events started on one
// provider are unknown to the others.
TTimeProvider* InstallTimeProvider(TTimeProvider* Provider);

}  // namespace scrollview
