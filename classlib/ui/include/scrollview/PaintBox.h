// SPDX-License-Identifier: MIT
#pragma once
#include <scrollview/Control.h>

namespace scrollview {

class TCanvas;

// A surface to draw on, with no picture of its own: what is drawn on its canvas
// reaches the window and stays there only until the window system repaints that
// area, which then shows the window's colour. Drawing done while the paint box
// is not on screen is lost.
//
// The canvas may be drawn on from a handler running off the UI thread under the
// form's sync lock; the drawn area then reaches the screen on the UI thread.
class TPaintBox : public TControl {
public:
    explicit TPaintBox(TComponent* AOwner);

    TCanvas* Canvas();
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

protected:
    void ApplyHandOver() override;
};

}  // namespace scrollview
