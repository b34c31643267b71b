// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

#include <scrollview/ClassInfo.h>
#include <scrollview/Component.h>

// A visual component: it keeps the parent its description nests it in.
class TTestControl : public TComponent {
public:
    explicit TTestControl(TComponent* owner) : TComponent(owner) {}
    static const TClassInfo& StaticClass();
    // The static StaticClass() above only hides the base's; this override makes a call through a
    // TComponent pointer reach it.
    const TClassInfo& ClassType() const override { return StaticClass(); }

    // Stores the pointer only. Ownership stays with the owner given to the constructor, which may
    // be a different component.
    void SetParentComponent(TComponent* parent) override { parent_ = parent; }
    TComponent* GetParentComponent() const override { return parent_; }

    int32_t Left() const { return left_; }  // no default
    void SetLeft(int32_t v) { left_ = v; }
    // TClassBuilder::Prop takes its range from this return type: int16_t gives Min -32768 and Max
    // 32767.
    int16_t Width() const { return width_; }  // narrow range, default 0
    void SetWidth(int16_t v) { width_ = v; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    bool Enabled() const { return enabled_; }  // default True
    void SetEnabled(bool v) { enabled_ = v; }
    TNotifyEvent OnClick() const { return onClick_; }
    void SetOnClick(const TNotifyEvent& v) { onClick_ = v; }

private:
    TComponent* parent_ = nullptr;
    int32_t left_ = 0;
    int16_t width_ = 0;
    std::string caption_;
    bool enabled_ = true;
    // Starts unbound: a default TNotifyEvent has a null Code, so raising it does nothing.
    TNotifyEvent onClick_;
};
