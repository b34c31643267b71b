// SPDX-License-Identifier: MIT
#include <scrollview/NotifyEvent.h>

#include <scrollview/Component.h>
#include <scrollview/MainThread.h>

namespace {

// The sync lock of `event`'s object, if it is a component that has one.
TSyncLock* SyncLockOf(const TNotifyEvent& event) {
    auto* component = dynamic_cast<TComponent*>(event.Object);
    return component ? component->SyncLock() : nullptr;
}

}  // namespace

void RaiseNotifyEvent(const TNotifyEvent& event, TObject* sender) {
    RaiseNotifyEventUnless(event, sender, TSyncLock::Never);
}

bool RaiseNotifyEventUnless(const TNotifyEvent& event, TObject* sender, const std::atomic<bool>& abandon) {
    if (!event.Code || abandon.load(std::memory_order_acquire)) return false;
    // Only a handler raised off the UI thread takes the lock.
    TSyncLock* lock = IsMainThread() ? nullptr : SyncLockOf(event);
    if (lock && !lock->LockUnless(abandon)) return false;
    std::unique_lock guard = lock ? std::unique_lock(*lock, std::adopt_lock) : std::unique_lock<TSyncLock>();
    event.Code(event.Object, sender);
    return true;
}

void WakeNotifyEventWaiters(const TNotifyEvent& event) {
    if (!event.Code) return;
    if (TSyncLock* lock = SyncLockOf(event)) lock->WakeWaiters();
}
