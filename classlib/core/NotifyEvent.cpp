// SPDX-License-Identifier: MIT
#include <scrollview/NotifyEvent.h>

#include <scrollview/Component.h>
#include <scrollview/MainThread.h>

namespace {

// The lock a handler on `event`'s object runs under when raised off the UI thread.
TSyncLock* LockOf(const TNotifyEvent& event) {
    if (IsMainThread()) return nullptr;
    auto* component = dynamic_cast<TComponent*>(event.Object);
    return component ? component->SyncLock() : nullptr;
}

}  // namespace

void RaiseNotifyEvent(const TNotifyEvent& event, TObject* sender) {
    if (!event.Code) return;
    auto guard = LockIfAny(LockOf(event));
    event.Code(event.Object, sender);
}

bool RaiseNotifyEventUnless(const TNotifyEvent& event, TObject* sender, const std::atomic<bool>& abandon) {
    if (!event.Code || abandon.load(std::memory_order_acquire)) return false;
    TSyncLock* lock = LockOf(event);
    if (lock && !lock->LockUnless(abandon)) return false;
    std::unique_lock guard = lock ? std::unique_lock(*lock, std::adopt_lock) : std::unique_lock<TSyncLock>();
    event.Code(event.Object, sender);
    return true;
}

void WakeNotifyEventWaiters(const TNotifyEvent& event) {
    if (!event.Code) return;
    if (auto* component = dynamic_cast<TComponent*>(event.Object))
        if (TSyncLock* lock = component->SyncLock()) lock->WakeWaiters();
}
