// SPDX-License-Identifier: MIT
#pragma once
// Private to the UI part of the class library: notices a top-level window
// that the window system destroyed without asking (a tool or a window manager
// destroying it instead of sending a close request) and closes its widget, so
// that the program goes on as if the user had closed it.
#include <QAbstractNativeEventFilter>

namespace scrollview {

class TWindowDestroyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr* Result) override;
};

}  // namespace scrollview
