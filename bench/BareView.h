// SPDX-License-Identifier: MIT
#pragma once
// The same animation written directly on Qt Widgets, as a yardstick for the
// program: an 800 x 356 widget that draws the part of a wide picture at its
// current left edge, moved one pixel per Advance().
#include <QImage>
#include <QWidget>

class TBareView : public QWidget {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 356;

    explicit TBareView(QImage picture, QWidget* parent = nullptr);

    // One pixel right, back to 0 after the last position; asks for a repaint.
    void Advance();
    int Left() const { return left_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    int left_ = 0;
};
