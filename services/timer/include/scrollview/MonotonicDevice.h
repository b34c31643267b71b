// SPDX-License-Identifier: MIT
#pragma once
// The real timer device: CLOCK_MONOTONIC, waits on a timerfd armed to an
// absolute deadline (ns precision, no rounding to ms, no drift from relative
// sleeps) together with an eventfd that wakes the waiter early.
#include <scrollview/TimerDevice.h>

class TMonotonicDevice final : public TTimerDevice {
public:
    TMonotonicDevice();
    ~TMonotonicDevice() override;
    TMonotonicDevice(const TMonotonicDevice&) = delete;
    TMonotonicDevice& operator=(const TMonotonicDevice&) = delete;

    TIMECAPS Range() const override { return {1, 1000000}; }
    int64_t NowNs() override;
    void WaitUntil(int64_t deadlineNs) override;
    void Wake() override;

private:
    int FTimerFd = -1;
    int FWakeFd = -1;
};
