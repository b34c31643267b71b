// SPDX-License-Identifier: MIT
#pragma once
// The same animation written directly on Qt Widgets, as a yardstick for the
// program: an 800 x 356 widget that draws the part of a wide picture at its
// current left edge, moved one pixel per Advance(), and a window laid out
// like the program's that holds it and, if asked, a label rewritten with the
// left edge on every tick.
#include <QImage>
#include <QWidget>

#include <cstdint>

class QLabel;

class TBareView : public QWidget {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 356;

    explicit TBareView(QImage Picture, QWidget* Parent = nullptr);

    // One pixel right, back to 0 after the last position; asks for a repaint.
    void Advance();
    int Left() const { return FLeft; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QImage FPicture;
    int FLeft = 0;
};

// The program's window size, the view at the program's view place, and with
// `WithLabel` a QLabel at the program's label place whose text and size
// follow the left edge ("SourceRect.Left = N") on every Advance().
class TBareWindow : public QWidget {
public:
    static constexpr const char* kTitle = "BareWindow";

    TBareWindow(QImage Picture, bool WithLabel);

    void Advance();
    int64_t Ticks() const { return FTicks; }
    int Left() const { return FView->Left(); }

private:
    TBareView* FView;
    QLabel* FLabel = nullptr;
    int64_t FTicks = 0;
};
