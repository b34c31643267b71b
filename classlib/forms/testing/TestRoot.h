// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <scrollview/ClassInfo.h>
#include <scrollview/Component.h>

namespace scrollview {

class TTestControl;
class TTestGadget;

// A root for form descriptions: published fields, handlers that record their
// calls, and one property of every kind (with and without defaults).
class TTestRoot : public TComponent {
public:
    explicit TTestRoot(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }
    TSyncLock* SyncLock() override { return &FLock; }

    // Published fields, bound by name when a description is read.
    TTestControl* Panel1 = nullptr;
    TTestControl* Label1 = nullptr;
    TTestGadget* Gadget1 = nullptr;

    // Published handlers.
    void FormCreate(TObject* Sender) { Calls.emplace_back("FormCreate", Sender); }
    void ButtonClick(TObject* Sender) { Calls.emplace_back("ButtonClick", Sender); }
    std::vector<std::pair<std::string, TObject*>> Calls;

    int32_t Left() const { return FLeft; }  // no default: always written
    void SetLeft(int32_t V) { FLeft = V; }
    int64_t Tag() const { return FTag; }  // default 0
    void SetTag(int64_t V) { FTag = V; }
    int32_t Color() const { return FColor; }  // idents, default clWindow
    void SetColor(int32_t V) { FColor = V; }
    bool Visible() const { return FVisible; }  // default True
    void SetVisible(bool V) { FVisible = V; }
    const std::string& Caption() const { return FCaption; }  // default ''
    void SetCaption(const std::string& V) { FCaption = V; }
    TSetValue FontStyle() const { return FFontStyle; }  // default []
    void SetFontStyle(const TSetValue& V) { FFontStyle = V; }
    TNotifyEvent OnCreate() const { return FOnCreate; }
    void SetOnCreate(const TNotifyEvent& V) { FOnCreate = V; }

    static constexpr int32_t clWindow = -16777211;
    static constexpr int32_t clBtnFace = -16777201;
    static constexpr int32_t clRed = 255;

private:
    TSyncLock FLock;
    int32_t FLeft = 0;
    int64_t FTag = 0;
    int32_t FColor = clWindow;
    bool FVisible = true;
    std::string FCaption;
    TSetValue FFontStyle;
    TNotifyEvent FOnCreate;
};

}  // namespace scrollview
