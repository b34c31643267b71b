// SPDX-License-Identifier: MIT
#include <scrollview/Control.h>

#include <QWidget>

#include <scrollview/ClassInfo.h>
#include <scrollview/Form.h>

TControl::TControl(TComponent* owner) : TComponent(owner) {}

// Runs under the owner's sync lock, taken by Free before the derived parts
// went, so no handler raised off the UI thread sees any part of it go.
TControl::~TControl() {
    if (TForm* form = ParentForm(); form && form != this) form->ForgetHandOver(this);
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

void TControl::HandOver() {
    if (TForm* form = ParentForm()) form->QueueHandOver(this);
}

void TControl::SetParentComponent(TComponent* parent) {
    SetParent(dynamic_cast<TControl*>(parent));
}

TForm* TControl::ParentForm() {
    TControl* c = this;
    while (c->parent_) c = c->parent_;
    return dynamic_cast<TForm*>(c);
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
