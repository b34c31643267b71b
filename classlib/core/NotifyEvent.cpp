#include "NotifyEvent.h"

#include <mutex>

#include "Component.h"
#include "MainThread.h"

void RaiseNotifyEvent(const TNotifyEvent& event, TObject* sender) {
    if (!event.Code) return;
    std::mutex* lock = nullptr;
    if (!IsMainThread())
        if (auto* component = dynamic_cast<TComponent*>(event.Object)) lock = component->SyncLock();
    auto guard = LockIfAny(lock);
    event.Code(event.Object, sender);
}
