// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <scrollview/Export.h>

namespace scrollview {

// The lock that serialises a form's UI-thread work with the handlers raised on
// it from other threads. It locks like a mutex; in addition a thread waiting
// for it can be told to give up. Stopping a timer from UI-thread code that
// holds the lock waits for the timer's tick, and the tick may itself be waiting
// for the lock: the stop sets the tick's flag and wakes it, and the tick leaves
// without running its handler.
class SCROLLVIEW_API TSyncLock {
public:
    void lock();
    bool try_lock();
    void unlock();

    // Waits for the lock unless `Abandon` reads true, before or during the
    // wait. Returns whether the lock is now held.
    bool LockUnless(const std::atomic<bool>& Abandon);
    // A flag that never reads true: LockUnless(kNever) is lock().
    static const std::atomic<bool> kNever;
    // Makes every LockUnless waiter look at its flag again. Set the flag first.
    void WakeWaiters();

private:
    std::mutex FState;
    std::condition_variable FChanged;
    bool FHeld = false;     // guarded by FState
    unsigned FWaiters = 0;  // guarded by FState
};

}  // namespace scrollview
