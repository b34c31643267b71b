// SPDX-License-Identifier: MIT
#pragma once
#include <scrollview/Control.h>
#include <scrollview/NotifyEvent.h>

namespace scrollview {

// A push button; OnClick is raised on the UI thread with the button as Sender.
class TButton : public TControl {
public:
    explicit TButton(TComponent* AOwner);

    TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(TNotifyEvent Event) { FOnClick = Event; }
    // Acts as if the user clicked the button.
    void Click();

    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

protected:
    void ApplyCaption() override;

private:
    TNotifyEvent FOnClick;
};

}  // namespace scrollview
