// SPDX-License-Identifier: MIT
#include <scrollview/MonotonicDevice.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace scrollview {

int64_t TMonotonicDevice::ClockNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void TMonotonicDevice::WaitUntil(int64_t DeadlineNs) {
    const uint32_t wakes = FWakes.load(std::memory_order_acquire);
    if (wakes == FSeen) {
        // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline. It
        // returns at once if a Wake() changed the word since it was read, on
        // the deadline, or on a wake; early returns are allowed.
        timespec at{};
        const bool timed = DeadlineNs != kNoDeadline;
        if (timed) {
            const int64_t ns = DeadlineNs > 0 ? DeadlineNs : 0;
            at.tv_sec = ns / 1000000000;
            at.tv_nsec = ns % 1000000000;
        }
        syscall(SYS_futex, &FWakes, FUTEX_WAIT_BITSET_PRIVATE, wakes, timed ? &at : nullptr, nullptr,
                FUTEX_BITSET_MATCH_ANY);
    }
    FSeen = FWakes.load(std::memory_order_acquire);
}

void TMonotonicDevice::Wake() {
    FWakes.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, &FWakes, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace scrollview
