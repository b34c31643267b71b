#include "SyncLock.h"

void TSyncLock::lock() {
    std::unique_lock state(FState);
    ++FWaiters;
    FChanged.wait(state, [&] { return !FHeld; });
    --FWaiters;
    FHeld = true;
}

bool TSyncLock::try_lock() {
    std::lock_guard state(FState);
    if (FHeld) return false;
    FHeld = true;
    return true;
}

void TSyncLock::unlock() {
    bool waiters;
    {
        std::lock_guard state(FState);
        FHeld = false;
        waiters = FWaiters > 0;
    }
    // All, not one: a woken waiter that gives up would not pass the wake on.
    if (waiters) FChanged.notify_all();
}

bool TSyncLock::LockUnless(const std::atomic<bool>& abandon) {
    std::unique_lock state(FState);
    ++FWaiters;
    FChanged.wait(state, [&] { return !FHeld || abandon.load(std::memory_order_acquire); });
    --FWaiters;
    if (abandon.load(std::memory_order_acquire)) return false;
    FHeld = true;
    return true;
}

void TSyncLock::WakeWaiters() {
    // Taking the state lock orders the caller's flag store before any
    // waiter's next look at it, so no wake is lost.
    { std::lock_guard state(FState); }
    FChanged.notify_all();
}
