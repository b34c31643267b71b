// SPDX-License-Identifier: MIT
#include <scrollview/Control.h>

#include <QWidget>

#include <scrollview/ClassInfo.h>
#include "internal/HandOver.h"

namespace scrollview {

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

// Runs holding the owner's sync lock, the lock of the form's hand-over: Free
// takes it through ReleaseLock before the derived parts go, so no handler
// raised off the UI thread sees any part of the control go, and the hand-over
// list, which that lock guards, can drop the control here. Takes no lock
// itself (the sync lock is not recursive). A form holds no lock here; it is
// never queued, and its owner, the application, has no hand-over.
TControl::~TControl() {
    if (THandOver* handOver = HandOverQueue()) handOver->Forget(this);
    delete FWidget;
    FWidget = nullptr;
}

void TControl::AttachWidget(QWidget* AWidget) {
    FWidget = AWidget;
    FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    if (FWidget) FWidget->setGeometry(ALeft, ATop, AWidth, AHeight);
}

void TControl::SetCaption(const std::string& ACaption) {
    FCaption = ACaption;
    ApplyCaption();
}

void TControl::SetVisible(bool Value) {
    FVisible = Value;
    if (FWidget && FParent) FWidget->setVisible(Value);
}

void TControl::SetParent(TControl* AParent) {
    FParent = AParent;
    if (!FWidget) return;
    FWidget->setParent(AParent && AParent->FWidget ? AParent->FWidget : nullptr);
    if (AParent) FWidget->setVisible(FVisible);
}

THandOver* TControl::HandOverQueue() {
    for (TComponent* owner = Owner(); owner; owner = owner->Owner())
        if (auto* control = dynamic_cast<TControl*>(owner)) return control->HandOverQueue();
    return nullptr;
}

void TControl::HandOver() {
    if (THandOver* handOver = HandOverQueue()) handOver->Queue(this);
}

void TControl::SetParentComponent(TComponent* AParent) {
    SetParent(dynamic_cast<TControl*>(AParent));
}

const TClassInfo& TControl::StaticClass() {
    static const TClassInfo kInfo = TClassBuilder<TControl>("TControl", &TComponent::StaticClass())
                                        .Prop("Left", &TControl::Left, &TControl::SetLeft)
                                        .Prop("Top", &TControl::Top, &TControl::SetTop)
                                        .Prop("Width", &TControl::Width, &TControl::SetWidth)
                                        .Prop("Height", &TControl::Height, &TControl::SetHeight)
                                        .Build();
    return kInfo;
}

}  // namespace scrollview
