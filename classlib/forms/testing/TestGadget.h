// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

#include <scrollview/ClassInfo.h>
#include <scrollview/Component.h>

namespace scrollview {

// A non-visual component: it ignores the parent its description nests it in.
class TTestGadget : public TComponent {
public:
    explicit TTestGadget(TComponent* AOwner) : TComponent(AOwner) {}
    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

    uint32_t Interval() const { return FInterval; }  // default 1000
    void SetInterval(uint32_t V) { FInterval = V; }
    TNotifyEvent OnTimer() const { return FOnTimer; }
    void SetOnTimer(const TNotifyEvent& V) { FOnTimer = V; }

private:
    uint32_t FInterval = 1000;
    TNotifyEvent FOnTimer;
};

}  // namespace scrollview
