// SPDX-License-Identifier: MIT
#pragma once
// The real timer device: CLOCK_MONOTONIC, and a wait that is one system call
// per deadline: a futex wait until an absolute deadline on that clock (ns
// precision, no rounding to ms, no drift from relative sleeps), which Wake()
// ends early. Meant for one waiting thread, the service thread.
#include <atomic>
#include <cstdint>

#include <scrollview/TimerDevice.h>

namespace scrollview {

class TMonotonicDevice final : public TTimerDevice {
public:
    TIMECAPS Range() const override { return {1, 1000000}; }
    int64_t NowNs() override { return ClockNs(); }
    // CLOCK_MONOTONIC in ns, without a device.
    static int64_t ClockNs();
    void WaitUntil(int64_t DeadlineNs) override;
    void Wake() override;

private:
    std::atomic<uint32_t> FWakes{0};  // the futex word: counts Wake() calls
    uint32_t FSeen = 0;               // waiter only: the count its last wait ended at
};

}  // namespace scrollview
