// SPDX-License-Identifier: MIT
#include "internal/WindowDestroyFilter.h"
#include "internal/WindowSystem.h"

#include <xcb/xproto.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace scrollview {

bool TWindowDestroyFilter::nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) {
    if (EventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(Message);
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
    const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->internalWinId() != gone) continue;
        // Closed once the event is handled, not from inside Qt's own dispatch;
        // unless the server is going away, which destroys every window first.
        QTimer::singleShot(0, widget, [widget] {
            EndIfXConnectionBroken();
            widget->close();
        });
    }
    return false;
}

}  // namespace scrollview
