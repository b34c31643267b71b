// SPDX-License-Identifier: MIT
#pragma once
// Private to the UI part of the class library: handing a control's change made
// on another thread to the UI thread, once, however often it is made.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>

namespace scrollview {

// The class library's own event types, all chosen here.
// A form's hand-over (HandOver.h) posts this to itself to apply its controls'
// changes.
inline const QEvent::Type kHandOverEvent = static_cast<QEvent::Type>(QEvent::User + 1);
// A message box asked for off the UI thread, posted to the UI thread.
inline const QEvent::Type kBoxRequestEvent = static_cast<QEvent::Type>(QEvent::User + 2);

// Posts `Type` to `Target` unless one is already on its way. The receiver
// calls Taken() before it reads the state it applies, so a change made after
// that posts again. Pending events die with their target.
class TCoalescedPost {
public:
    void Post(QObject* Target, QEvent::Type Type) {
        if (FPending.exchange(true, std::memory_order_acq_rel)) return;
        QEvent* event = new QEvent(Type);
        // Qt's own hand-over of the event is invisible to ThreadSanitizer;
        // this release, paired with Received(), makes the order explicit.
        FHandedOver.fetch_add(1, std::memory_order_release);
        QCoreApplication::postEvent(Target, event);
    }
    // The receiver calls this before it looks at any event of the target.
    void Received() const { (void)FHandedOver.load(std::memory_order_acquire); }
    void Taken() { FPending.store(false, std::memory_order_release); }

private:
    std::atomic<bool> FPending{false};
    std::atomic<unsigned> FHandedOver{0};
};

}  // namespace scrollview
