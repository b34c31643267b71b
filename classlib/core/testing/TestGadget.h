// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

#include <scrollview/ClassInfo.h>
#include <scrollview/Component.h>

// A non-visual component: it ignores the parent its description nests it in.
class TTestGadget : public TComponent {
public:
    explicit TTestGadget(TComponent* owner) : TComponent(owner) {}
    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

    uint32_t Interval() const { return interval_; }  // default 1000
    void SetInterval(uint32_t v) { interval_ = v; }
    TNotifyEvent OnTimer() const { return onTimer_; }
    void SetOnTimer(const TNotifyEvent& v) { onTimer_ = v; }

private:
    uint32_t interval_ = 1000;
    TNotifyEvent onTimer_;
};
