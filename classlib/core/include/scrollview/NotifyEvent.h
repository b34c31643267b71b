// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>

#include <scrollview/Types.h>

// An event binding: a handler and the object it is called on. Raising it passes
// the object that raised the event (or nullptr) as Sender. Copyable, no allocation.
struct TNotifyEvent {
    using TCode = void (*)(TObject* self, TObject* sender);

    TObject* Object = nullptr;
    TCode Code = nullptr;

    explicit operator bool() const { return Code != nullptr; }
    bool operator==(const TNotifyEvent& o) const { return Object == o.Object && Code == o.Code; }
    bool operator!=(const TNotifyEvent& o) const { return !(*this == o); }
};

// The one trampoline per member function; the class registry hands out the same
// pointer, so a binding made in code and one read from a description compare equal.
template <class C, void (C::*Method)(TObject*)>
void NotifyThunk(TObject* self, TObject* sender) {
    (static_cast<C*>(self)->*Method)(sender);
}

template <auto Method, class C>
TNotifyEvent MakeNotifyEvent(C* object) {
    return TNotifyEvent{object, &NotifyThunk<C, Method>};
}

// Calls the handler if one is bound. When called off the UI thread on an object
// that has a sync lock (a form), the handler runs holding that lock, so it never
// overlaps the UI thread's painting or release of that object's controls.
void RaiseNotifyEvent(const TNotifyEvent& event, TObject* sender);

// As RaiseNotifyEvent, for a source that may be stopped while its handler
// waits for the sync lock: off the UI thread the handler is not called once
// `abandon` reads true, before or while waiting for the lock. Returns whether
// the handler ran.
bool RaiseNotifyEventUnless(const TNotifyEvent& event, TObject* sender, const std::atomic<bool>& abandon);
// Wakes a RaiseNotifyEventUnless on `event` that waits for the lock, so that
// it looks at its flag again. Set the flag first.
void WakeNotifyEventWaiters(const TNotifyEvent& event);
