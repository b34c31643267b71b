// SPDX-License-Identifier: MIT
#include <scrollview/RadioButton.h>

#include <QRadioButton>

#include <scrollview/ClassInfo.h>

namespace scrollview {

namespace {
// A click anywhere inside the control's bounds chooses it, not only on the
// indicator and the text.
class TRadioButtonWidget : public QRadioButton {
protected:
    bool hitButton(const QPoint& Pos) const override { return rect().contains(Pos); }
};
}  // namespace

TRadioButton::TRadioButton(TComponent* AOwner) : TControl(AOwner) {
    AttachWidget(new TRadioButtonWidget);
}

bool TRadioButton::Checked() const {
    return static_cast<QRadioButton*>(Widget())->isChecked();
}

void TRadioButton::SetChecked(bool Value) {
    auto* button = static_cast<QRadioButton*>(Widget());
    if (!Value && button->isChecked()) {
        // An exclusive group refuses to uncheck its checked button directly.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
        return;
    }
    button->setChecked(Value);
}

void TRadioButton::ApplyCaption() {
    static_cast<QRadioButton*>(Widget())->setText(QString::fromStdString(Caption()));
}

const TClassInfo& TRadioButton::StaticClass() {
    static const TClassInfo kInfo =
        TClassBuilder<TRadioButton>("TRadioButton", &TControl::StaticClass())
            .Creatable()
            .Prop("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption)
            .Prop("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked, {.Default = false})
            .Prop("TabOrder", &TRadioButton::TabOrder, &TRadioButton::SetTabOrder, {.Default = int64_t{-1}})
            .Build();
    return kInfo;
}

}  // namespace scrollview
