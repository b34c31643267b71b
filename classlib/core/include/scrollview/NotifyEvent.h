// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>

#include <scrollview/Export.h>
#include <scrollview/Types.h>

namespace scrollview {

// An event binding: a handler and the object it is called on. Raising it passes
// the object that raised the event (or nullptr) as Sender. Copyable, no allocation.
struct TNotifyEvent {
    using TCode = void (*)(TObject* Self, TObject* Sender);

    TObject* Object = nullptr;
    TCode Code = nullptr;

    explicit operator bool() const { return Code != nullptr; }
    bool operator==(const TNotifyEvent& O) const { return Object == O.Object && Code == O.Code; }
    bool operator!=(const TNotifyEvent& O) const { return !(*this == O); }
};

// The one trampoline per member function; the class registry hands out the same
// pointer, so a binding made in code and one read from a description compare equal.
template <class C, void (C::*Method)(TObject*)>
void NotifyThunk(TObject* Self, TObject* Sender) {
    (static_cast<C*>(Self)->*Method)(Sender);
}

template <auto Method, class C>
TNotifyEvent MakeNotifyEvent(C* Object) {
    return TNotifyEvent{Object, &NotifyThunk<C, Method>};
}

// Calls the handler if one is bound. When called off the UI thread on an object
// that has a sync lock (a form), the handler runs holding that lock, so it never
// overlaps the UI thread's painting or release of that object's controls.
SCROLLVIEW_API void RaiseNotifyEvent(const TNotifyEvent& Event, TObject* Sender);

// As RaiseNotifyEvent, for a source that may be stopped while its handler
// waits for the sync lock: off the UI thread the handler is not called once
// `Abandon` reads true, before or while waiting for the lock. Returns whether
// the handler ran.
SCROLLVIEW_API bool RaiseNotifyEventUnless(const TNotifyEvent& Event, TObject* Sender,
                                           const std::atomic<bool>& Abandon);
// Wakes a RaiseNotifyEventUnless on `Event` that waits for the lock, so that
// it looks at its flag again. Set the flag first.
SCROLLVIEW_API void WakeNotifyEventWaiters(const TNotifyEvent& Event);

}  // namespace scrollview
