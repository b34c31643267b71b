// SPDX-License-Identifier: MIT
#pragma once
#include <scrollview/Control.h>

namespace scrollview {

// A line of text. With AutoSize (the default) it takes the size of its text.
// Its caption may be written from a handler running off the UI thread (under
// the form's sync lock); the text then reaches the screen on the UI thread.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // The text the window shows now (it follows the caption on the UI thread).
    std::string ShownText() const;
    // With AutoSize, takes the size of the text shown (its widget calls it
    // when the font changes). On the UI thread.
    void FitText();

    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

protected:
    void ApplyCaption() override;
    void ApplyHandOver() override;

private:
    void ShowText(const std::string& Text);

    bool FAutoSize = true;
};

}  // namespace scrollview
