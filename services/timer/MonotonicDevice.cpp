// SPDX-License-Identifier: MIT
#include <scrollview/MonotonicDevice.h>

#include <time.h>

#include <chrono>

int64_t TMonotonicDevice::NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void TMonotonicDevice::WaitUntil(int64_t deadlineNs) {
    std::unique_lock lock(FLock);
    if (deadlineNs == NoDeadline) {
        FWake.wait(lock, [&] { return FWoken; });
    } else {
        // steady_clock is CLOCK_MONOTONIC: the wait is one futex call with an
        // absolute deadline on the same clock as NowNs().
        const std::chrono::steady_clock::time_point deadline{std::chrono::nanoseconds(deadlineNs)};
        FWake.wait_until(lock, deadline, [&] { return FWoken; });
    }
    FWoken = false;
}

void TMonotonicDevice::Wake() {
    {
        std::lock_guard lock(FLock);
        FWoken = true;
    }
    FWake.notify_one();
}
