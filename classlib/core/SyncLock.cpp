// SPDX-License-Identifier: MIT
#include <scrollview/SyncLock.h>

namespace scrollview {

const std::atomic<bool> TSyncLock::kNever{false};

void TSyncLock::lock() {
    LockUnless(kNever);
}

bool TSyncLock::try_lock() {
    std::lock_guard state(FState);
    if (FHeld) return false;
    FHeld = true;
    return true;
}

void TSyncLock::unlock() {
    std::lock_guard state(FState);
    FHeld = false;
    // All, not one: a woken waiter that gives up would not pass the wake on.
    // Under FState, so a waiter that then destroys the lock (a form going
    // away) cannot do so before this call is over.
    if (FWaiters > 0) FChanged.notify_all();
}

bool TSyncLock::LockUnless(const std::atomic<bool>& Abandon) {
    std::unique_lock state(FState);
    ++FWaiters;
    FChanged.wait(state, [&] { return !FHeld || Abandon.load(std::memory_order_acquire); });
    --FWaiters;
    if (Abandon.load(std::memory_order_acquire)) return false;
    FHeld = true;
    return true;
}

void TSyncLock::WakeWaiters() {
    // Under FState, so the caller's flag store is ordered before any waiter's
    // next look at it and no wake is lost.
    std::lock_guard state(FState);
    FChanged.notify_all();
}

}  // namespace scrollview
