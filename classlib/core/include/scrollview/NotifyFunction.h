// SPDX-License-Identifier: MIT
#pragma once
// An event handler that is a C++ callable, for event properties such as
// TMMTimer's OnTimer, which take an object and one of its methods.
#include <functional>
#include <utility>

#include <scrollview/NotifyEvent.h>
#include <scrollview/Types.h>

namespace scrollview {

// Holds a callable and hands out the event binding that calls it:
//
//     TNotifyFunction onTimer([&](TObject*) { ++ticks; });
//     timer->SetOnTimer(onTimer.Event());
//
// The binding refers to this object: keep it alive for as long as the event
// may be raised (unbind it, or stop the timer, before it goes). It is no
// component, so it has no sync lock: off the UI thread the callable runs
// without one.
class TNotifyFunction final : public TObject {
public:
    using TFunction = std::function<void(TObject* Sender)>;
    explicit TNotifyFunction(TFunction Function) : FFunction(std::move(Function)) {}
    TNotifyFunction(const TNotifyFunction&) = delete;
    TNotifyFunction& operator=(const TNotifyFunction&) = delete;

    TNotifyEvent Event() { return MakeNotifyEvent<&TNotifyFunction::Call>(this); }

private:
    void Call(TObject* Sender) { FFunction(Sender); }

    TFunction FFunction;
};

}  // namespace scrollview
