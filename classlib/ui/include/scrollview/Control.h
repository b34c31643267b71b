// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include <scrollview/Component.h>

class QWidget;
class THandOver;

// A visible control: a place in its parent's client area, a caption, a tab
// order. Each control shows itself through one widget of the window system,
// created by the derived class and owned by the control.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
    void SetTop(int value) { SetBounds(left_, value, width_, height_); }
    void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
    void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
    virtual void SetBounds(int left, int top, int width, int height);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int value) { tabOrder_ = value; }

    bool Visible() const { return visible_; }
    void SetVisible(bool value);

    TControl* Parent() const { return parent_; }
    void SetParent(TControl* parent);
    void SetParentComponent(TComponent* parent) override;
    TComponent* GetParentComponent() const override { return parent_; }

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
    QWidget* Widget() const { return widget_; }

    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

protected:
    // Controls go under their owner's sync lock (see TComponent::Free), so a
    // handler drawing on one off the UI thread finishes first.
    TSyncLock* ReleaseLock() override { return SyncLock(); }
    void AttachWidget(QWidget* widget);
    // Shows the caption on the widget; called on the UI thread.
    virtual void ApplyCaption() {}

private:
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    int tabOrder_ = -1;
    bool visible_ = true;
    // Written by handlers off the UI thread too (a label's caption), under the
    // sync lock: read it under that lock while such handlers may run.
    std::string caption_;
    TControl* parent_ = nullptr;
    QWidget* widget_ = nullptr;
};
