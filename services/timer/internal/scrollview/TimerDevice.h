// SPDX-License-Identifier: MIT
#pragma once
// The device the periodic scheduler runs on: a monotonic clock, a way to wait
// for an absolute deadline that another thread can cut short, and the range of
// periods it supports. The real device is TMonotonicDevice; tests use a fake.
#include <cstdint>
#include <limits>

#include <scrollview/TimeService.h>

namespace scrollview {

class TTimerDevice {
public:
    // Passed to WaitUntil when nothing is scheduled: wait for a wake only.
    static constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

    virtual ~TTimerDevice() = default;

    // The supported period range in milliseconds.
    virtual TIMECAPS Range() const = 0;
    // Monotonic time in nanoseconds.
    virtual int64_t NowNs() = 0;
    // Blocks until NowNs() >= deadlineNs or Wake() is called. A Wake() that
    // came before the wait still ends it. Returning early is allowed.
    virtual void WaitUntil(int64_t DeadlineNs) = 0;
    // Ends the current or the next WaitUntil. Callable from any thread.
    virtual void Wake() = 0;
};

}  // namespace scrollview
