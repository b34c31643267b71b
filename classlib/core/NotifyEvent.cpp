// SPDX-License-Identifier: MIT
#include <scrollview/NotifyEvent.h>

#include <scrollview/Component.h>
#include <scrollview/MainThread.h>

namespace scrollview {

namespace {

// The sync lock of `Event`'s object, if it is a component that has one.
TSyncLock* SyncLockOf(const TNotifyEvent& Event) {
    auto* component = dynamic_cast<TComponent*>(Event.Object);
    return component ? component->SyncLock() : nullptr;
}

}  // namespace

void RaiseNotifyEvent(const TNotifyEvent& Event, TObject* Sender) {
    RaiseNotifyEventUnless(Event, Sender, TSyncLock::kNever);
}

bool RaiseNotifyEventUnless(const TNotifyEvent& Event, TObject* Sender, const std::atomic<bool>& Abandon) {
    if (!Event.Code || Abandon.load(std::memory_order_acquire)) return false;
    // Only a handler raised off the UI thread takes the lock.
    TSyncLock* lock = IsMainThread() ? nullptr : SyncLockOf(Event);
    if (lock && !lock->LockUnless(Abandon)) return false;
    std::unique_lock guard = lock ? std::unique_lock(*lock, std::adopt_lock) : std::unique_lock<TSyncLock>();
    Event.Code(Event.Object, Sender);
    return true;
}

void WakeNotifyEventWaiters(const TNotifyEvent& Event) {
    if (!Event.Code) return;
    if (TSyncLock* lock = SyncLockOf(Event)) lock->WakeWaiters();
}

}  // namespace scrollview
