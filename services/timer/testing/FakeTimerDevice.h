// SPDX-License-Identifier: MIT
#pragma once
// A timer device whose clock moves only when a test moves it. Meant for a
// scheduler in manual dispatch: WaitUntil never blocks.
#include <atomic>

#include <scrollview/TimerDevice.h>

class TFakeTimerDevice final : public TTimerDevice {
public:
    explicit TFakeTimerDevice(TIMECAPS range = {1, 100}) : FRange(range) {}

    TIMECAPS Range() const override { return FRange; }
    int64_t NowNs() override { return FNowNs.load(); }
    void WaitUntil(int64_t deadlineNs) override {}
    void Wake() override { ++FWakes; }

    void SetNowNs(int64_t ns) { FNowNs.store(ns); }
    int Wakes() const { return FWakes.load(); }

private:
    const TIMECAPS FRange;
    // Starts away from 0 so a test that subtracts times never sees negatives.
    std::atomic<int64_t> FNowNs{1000000000};
    std::atomic<int> FWakes{0};
};
