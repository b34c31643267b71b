// SPDX-License-Identifier: MIT
#pragma once
#include <scrollview/Control.h>
#include <scrollview/NotifyEvent.h>

// A push button; OnClick is raised on the UI thread with the button as Sender.
class TButton : public TControl {
public:
    explicit TButton(TComponent* owner);

    TNotifyEvent OnClick() const { return onClick_; }
    void SetOnClick(TNotifyEvent event) { onClick_ = event; }
    // Acts as if the user clicked the button.
    void Click();

    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

protected:
    void ApplyCaption() override;

private:
    TNotifyEvent onClick_;
};
