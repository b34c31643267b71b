// SPDX-License-Identifier: MIT
#include <scrollview/MonotonicDevice.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

}  // namespace

TMonotonicDevice::TMonotonicDevice() {
    FTimerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (FTimerFd < 0) Fail("timerfd_create");
    FWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeFd < 0) Fail("eventfd");
}

TMonotonicDevice::~TMonotonicDevice() {
    close(FTimerFd);
    close(FWakeFd);
}

int64_t TMonotonicDevice::NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void TMonotonicDevice::WaitUntil(int64_t deadlineNs) {
    itimerspec when{};  // all zero disarms the timer
    if (deadlineNs != NoDeadline) {
        // A zero it_value would disarm, so a deadline at or before 0 becomes 1 ns.
        int64_t at = deadlineNs > 0 ? deadlineNs : 1;
        when.it_value.tv_sec = at / 1000000000;
        when.it_value.tv_nsec = at % 1000000000;
    }
    // An absolute deadline already past makes the timerfd readable at once.
    if (timerfd_settime(FTimerFd, TFD_TIMER_ABSTIME, &when, nullptr) != 0) Fail("timerfd_settime");

    pollfd fds[2] = {{FTimerFd, POLLIN, 0}, {FWakeFd, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
        if (errno != EINTR) Fail("poll");
    }
    // The timerfd needs no read: arming it again clears its expiry count.
    // One syscall less per tick.
    if (fds[1].revents & POLLIN) {
        uint64_t count;
        (void)!read(FWakeFd, &count, sizeof count);
    }
}

void TMonotonicDevice::Wake() {
    uint64_t one = 1;
    (void)!write(FWakeFd, &one, sizeof one);
}
