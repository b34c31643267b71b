// SPDX-License-Identifier: MIT
#include <scrollview/Control.h>

#include <QWidget>

#include <scrollview/ClassInfo.h>
#include "internal/HandOver.h"

TControl::TControl(TComponent* owner) : TComponent(owner) {}

// Runs holding the owner's sync lock, the lock of the form's hand-over: Free
// takes it through ReleaseLock before the derived parts go, so no handler
// raised off the UI thread sees any part of the control go, and the hand-over
// list, which that lock guards, can drop the control here. Takes no lock
// itself (the sync lock is not recursive). A form holds no lock here; it is
// never queued, and its owner, the application, has no hand-over.
TControl::~TControl() {
    if (THandOver* handOver = HandOverQueue()) handOver->Forget(this);
    delete widget_;
    widget_ = nullptr;
}

void TControl::AttachWidget(QWidget* widget) {
    widget_ = widget;
    widget_->setGeometry(left_, top_, width_, height_);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (widget_) widget_->setGeometry(left, top, width, height);
}

void TControl::SetCaption(const std::string& caption) {
    caption_ = caption;
    ApplyCaption();
}

void TControl::SetVisible(bool value) {
    visible_ = value;
    if (widget_ && parent_) widget_->setVisible(value);
}

void TControl::SetParent(TControl* parent) {
    parent_ = parent;
    if (!widget_) return;
    widget_->setParent(parent && parent->widget_ ? parent->widget_ : nullptr);
    if (parent) widget_->setVisible(visible_);
}

THandOver* TControl::HandOverQueue() {
    for (TComponent* owner = Owner(); owner; owner = owner->Owner())
        if (auto* control = dynamic_cast<TControl*>(owner)) return control->HandOverQueue();
    return nullptr;
}

void TControl::HandOver() {
    if (THandOver* handOver = HandOverQueue()) handOver->Queue(this);
}

void TControl::SetParentComponent(TComponent* parent) {
    SetParent(dynamic_cast<TControl*>(parent));
}

const TClassInfo& TControl::StaticClass() {
    static const TClassInfo info = TClassBuilder<TControl>("TControl", &TComponent::StaticClass())
                                       .Prop("Left", &TControl::Left, &TControl::SetLeft)
                                       .Prop("Top", &TControl::Top, &TControl::SetTop)
                                       .Prop("Width", &TControl::Width, &TControl::SetWidth)
                                       .Prop("Height", &TControl::Height, &TControl::SetHeight)
                                       .Build();
    return info;
}
