// SPDX-License-Identifier: MIT
#pragma once
#include <scrollview/Control.h>

namespace scrollview {

// A radio button. Radio buttons with the same parent exclude each other;
// a new one is not checked.
class TRadioButton : public TControl {
public:
    explicit TRadioButton(TComponent* AOwner);

    bool Checked() const;
    void SetChecked(bool Value);

    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

protected:
    void ApplyCaption() override;
};

}  // namespace scrollview
