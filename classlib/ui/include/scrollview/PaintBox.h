// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <scrollview/Control.h>
#include <scrollview/Rect.h>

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
    explicit TPaintBox(TComponent* owner);
    ~TPaintBox() override;

    TCanvas* Canvas();
    void SetBounds(int left, int top, int width, int height) override;

    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

protected:
    void ApplyHandOver() override;

private:
    friend class TPaintBoxCanvas;
    friend class TPaintBoxWidget;
    void Drawn(const TRect& area);

    struct TFree {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    // Holds what was drawn other than by the latest copy, which shows straight
    // from its source; nothing of it outlives the next paint.
    std::unique_ptr<uint32_t[], TFree> surface_;
    std::unique_ptr<TCanvas> canvas_;
    // Drawn since last shown; guarded by the sync lock when one exists.
    TRect pending_;
    std::atomic<bool> onScreen_{false};
};
