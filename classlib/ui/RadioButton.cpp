// SPDX-License-Identifier: MIT
#include <scrollview/RadioButton.h>

#include <QRadioButton>

#include <scrollview/ClassInfo.h>

namespace {
// A click anywhere inside the control's bounds chooses it, not only on the
// indicator and the text.
class TRadioButtonWidget : public QRadioButton {
protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};
}  // namespace

TRadioButton::TRadioButton(TComponent* owner) : TControl(owner) {
    AttachWidget(new TRadioButtonWidget);
}

bool TRadioButton::Checked() const {
    return static_cast<QRadioButton*>(Widget())->isChecked();
}

void TRadioButton::SetChecked(bool value) {
    auto* button = static_cast<QRadioButton*>(Widget());
    if (!value && button->isChecked()) {
        // An exclusive group refuses to uncheck its checked button directly.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
        return;
    }
    button->setChecked(value);
}

void TRadioButton::ApplyCaption() {
    static_cast<QRadioButton*>(Widget())->setText(QString::fromStdString(Caption()));
}

const TClassInfo& TRadioButton::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TRadioButton>("TRadioButton", &TControl::StaticClass())
            .Creatable()
            .Prop("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption)
            .Prop("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked, {.Default = false})
            .Prop("TabOrder", &TRadioButton::TabOrder, &TRadioButton::SetTabOrder, {.Default = int64_t{-1}})
            .Build();
    return info;
}
