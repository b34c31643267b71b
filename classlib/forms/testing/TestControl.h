// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

#include <scrollview/ClassInfo.h>
#include <scrollview/Component.h>

namespace scrollview {

// A visual component: it keeps the parent its description nests it in.
class TTestControl : public TComponent {
public:
    explicit TTestControl(TComponent* AOwner) : TComponent(AOwner) {}
    static const TClassInfo& StaticClass();
    // Virtual, so the reader and writer reach this class's property table through a plain
    // TComponent reference.
    const TClassInfo& ClassType() const override { return StaticClass(); }

    // Stores the pointer without taking ownership, as the child belongs to the root. The writer
    // later asks for this parent to decide which block the control nests in.
    void SetParentComponent(TComponent* Parent) override { FParent = Parent; }
    TComponent* GetParentComponent() const override { return FParent; }

    int32_t Left() const { return FLeft; }  // no default
    void SetLeft(int32_t V) { FLeft = V; }
    int16_t Width() const { return FWidth; }  // narrow range, default 0
    void SetWidth(int16_t V) { FWidth = V; }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& V) { FCaption = V; }
    bool Enabled() const { return FEnabled; }  // default True
    void SetEnabled(bool V) { FEnabled = V; }
    TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& V) { FOnClick = V; }

private:
    // Null until a parent is set, in which case the writer places the control in the root's block.
    TComponent* FParent = nullptr;
    int32_t FLeft = 0;
    // Starts at the default declared for Width; the two must change together.
    int16_t FWidth = 0;
    std::string FCaption;
    bool FEnabled = true;
    TNotifyEvent FOnClick;
};

}  // namespace scrollview
