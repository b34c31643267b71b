// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <scrollview/ClassInfo.h>
#include <scrollview/Component.h>

class TTestControl;
class TTestGadget;

// A root for form descriptions: published fields, handlers that record their
// calls, and one property of every kind (with and without defaults).
class TTestRoot : public TComponent {
public:
    explicit TTestRoot(TComponent* owner = nullptr) : TComponent(owner) {}
    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }
    TSyncLock* SyncLock() override { return &lock_; }

    // Published fields, bound by name when a description is read.
    TTestControl* Panel1 = nullptr;
    TTestControl* Label1 = nullptr;
    TTestGadget* Gadget1 = nullptr;

    // Published handlers.
    void FormCreate(TObject* sender) { Calls.emplace_back("FormCreate", sender); }
    void ButtonClick(TObject* sender) { Calls.emplace_back("ButtonClick", sender); }
    std::vector<std::pair<std::string, TObject*>> Calls;

    int32_t Left() const { return left_; }  // no default: always written
    void SetLeft(int32_t v) { left_ = v; }
    int64_t Tag() const { return tag_; }  // default 0
    void SetTag(int64_t v) { tag_ = v; }
    int32_t Color() const { return color_; }  // idents, default clWindow
    void SetColor(int32_t v) { color_ = v; }
    bool Visible() const { return visible_; }  // default True
    void SetVisible(bool v) { visible_ = v; }
    const std::string& Caption() const { return caption_; }  // default ''
    void SetCaption(const std::string& v) { caption_ = v; }
    TSetValue FontStyle() const { return fontStyle_; }  // default []
    void SetFontStyle(const TSetValue& v) { fontStyle_ = v; }
    TNotifyEvent OnCreate() const { return onCreate_; }
    void SetOnCreate(const TNotifyEvent& v) { onCreate_ = v; }

    static constexpr int32_t clWindow = -16777211;
    static constexpr int32_t clBtnFace = -16777201;
    static constexpr int32_t clRed = 255;

private:
    TSyncLock lock_;
    int32_t left_ = 0;
    int64_t tag_ = 0;
    int32_t color_ = clWindow;
    bool visible_ = true;
    std::string caption_;
    TSetValue fontStyle_;
    TNotifyEvent onCreate_;
};
