// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include <scrollview/Component.h>

class QWidget;

namespace scrollview {

class THandOver;

// A visible control: a place in its parent's client area, a caption, a tab
// order. Each control shows itself through one widget of the window system,
// created by the derived class and owned by the control.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& ACaption);

    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int Value) { FTabOrder = Value; }

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);

    TControl* Parent() const { return FParent; }
    void SetParent(TControl* AParent);
    void SetParentComponent(TComponent* AParent) override;
    TComponent* GetParentComponent() const override { return FParent; }

    // Where changes made to this control off the UI thread are handed to the
    // UI thread: its form's, reached through the owner (a form returns its
    // own); nullptr for a control with no form among its owners.
    virtual THandOver* HandOverQueue();
    // For a change made off the UI thread (under the form's sync lock): asks
    // for ApplyHandOver on the UI thread, once per change burst. Called by the
    // control and its widget.
    void HandOver();
    // Shows the handed-over change; the hand-over calls it on the UI thread
    // with the sync lock held.
    virtual void ApplyHandOver() {}

    // The window-system widget; for the class library and its tests.
    QWidget* Widget() const { return FWidget; }

    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

protected:
    // Controls go under their owner's sync lock (see TComponent::Free), so a
    // handler drawing on one off the UI thread finishes first.
    TSyncLock* ReleaseLock() override { return SyncLock(); }
    void AttachWidget(QWidget* AWidget);
    // Shows the caption on the widget; called on the UI thread.
    virtual void ApplyCaption() {}

private:
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    int FTabOrder = -1;
    bool FVisible = true;
    // Written by handlers off the UI thread too (a label's caption), under the
    // sync lock: read it under that lock while such handlers may run.
    std::string FCaption;
    TControl* FParent = nullptr;
    QWidget* FWidget = nullptr;
};

}  // namespace scrollview
