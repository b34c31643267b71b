// SPDX-License-Identifier: MIT
#pragma once
// A timer device whose clock moves only when a test moves it. Meant for a
// scheduler in manual dispatch: WaitUntil never blocks.
#include <atomic>

#include <scrollview/TimerDevice.h>

namespace scrollview {

class TFakeTimerDevice final : public TTimerDevice {
public:
    explicit TFakeTimerDevice(TIMECAPS ARange = {1, 100}) : FRange(ARange) {}

    TIMECAPS Range() const override { return FRange; }
    int64_t NowNs() override { return FNowNs.load(); }
    void WaitUntil(int64_t DeadlineNs) override {}
    void Wake() override { ++FWakes; }

    void SetNowNs(int64_t Ns) { FNowNs.store(Ns); }
    int Wakes() const { return FWakes.load(); }

private:
    const TIMECAPS FRange;
    // Starts away from 0 so a test that subtracts times never sees negatives.
    std::atomic<int64_t> FNowNs{1000000000};
    std::atomic<int> FWakes{0};
};

}  // namespace scrollview
