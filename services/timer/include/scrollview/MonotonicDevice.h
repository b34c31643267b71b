// SPDX-License-Identifier: MIT
#pragma once
// The real timer device: CLOCK_MONOTONIC, and a wait that is one blocking call
// per deadline: a condition variable waited on until an absolute deadline of
// that clock (ns precision, no rounding to ms, no drift from relative sleeps),
// which Wake() ends early.
#include <condition_variable>
#include <mutex>

#include <scrollview/TimerDevice.h>

class TMonotonicDevice final : public TTimerDevice {
public:
    TIMECAPS Range() const override { return {1, 1000000}; }
    int64_t NowNs() override;
    void WaitUntil(int64_t deadlineNs) override;
    void Wake() override;

private:
    std::mutex FLock;
    std::condition_variable FWake;
    bool FWoken = false;  // guarded by FLock: a Wake() not yet consumed by a wait
};
