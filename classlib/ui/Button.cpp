// SPDX-License-Identifier: MIT
#include <scrollview/Button.h>

#include <QPushButton>

#include <scrollview/ClassInfo.h>

namespace scrollview {

// A push button whose Qt click signal runs Click, which raises OnClick, so calling Click from code
// reaches the same handler. Caption changes go to the widget through ApplyCaption.
TButton::TButton(TComponent* AOwner) : TControl(AOwner) {
    auto* button = new QPushButton;
    // The lambda can hold this because the connection ends with the button, which ~TControl
    // deletes.
    QObject::connect(button, &QPushButton::clicked, [this] { Click(); });
    AttachWidget(button);
}

void TButton::Click() {
    RaiseNotifyEvent(FOnClick, this);
}

void TButton::ApplyCaption() {
    static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(Caption()));
}

const TClassInfo& TButton::StaticClass() {
    static const TClassInfo kInfo =
        TClassBuilder<TButton>("TButton", &TControl::StaticClass())
            .Creatable()
            .Prop("Caption", &TButton::Caption, &TButton::SetCaption)
            .Prop("TabOrder", &TButton::TabOrder, &TButton::SetTabOrder, {.Default = int64_t{-1}})
            .Prop("OnClick", &TButton::OnClick, &TButton::SetOnClick)
            .Build();
    return kInfo;
}

}  // namespace scrollview
