// SPDX-License-Identifier: MIT
#include <scrollview/PaintBox.h>

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <mutex>

#include <scrollview/Canvas.h>
#include <scrollview/ClassInfo.h>
#include <scrollview/MainThread.h>

namespace {
bool Empty(const TRect& r) {
    return r.Right <= r.Left || r.Bottom <= r.Top;
}

TRect Union(const TRect& a, const TRect& b) {
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return Rect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                std::max(a.Bottom, b.Bottom));
}

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

}  // namespace

class TPaintBoxCanvas : public TCanvas {
public:
    explicit TPaintBoxCanvas(TPaintBox* box) : box_(box) {}
    void Point(std::vector<uint32_t>& pixels, int width, int height) {
        SetSurface(pixels.data(), width, height, width);
    }

protected:
    void Changed(const TRect& area) override { box_->Drawn(area); }

private:
    TPaintBox* box_;
};

class TPaintBoxWidget : public QWidget {
public:
    explicit TPaintBoxWidget(TPaintBox* box) : box_(box) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void showEvent(QShowEvent*) override { box_->onScreen_ = true; }
    void hideEvent(QHideEvent*) override { box_->onScreen_ = false; }
    void paintEvent(QPaintEvent* event) override {
        // Shows what was drawn on the canvas since the area was last shown,
        // and the window's colour everywhere else. The widget paints every
        // pixel itself (opaque), so Qt need not paint the form under it first.
        auto guard = LockIfAny(box_->SyncLock());
        const QRect drawn = ToQRect(box_->pending_) & event->rect();
        QPainter painter(this);
        const QBrush background = palette().window();
        for (const QRect& r : QRegion(event->rect()).subtracted(drawn)) painter.fillRect(r, background);
        if (drawn.isEmpty()) return;
        const QImage image(reinterpret_cast<const uchar*>(box_->surface_.data()), box_->Width(), box_->Height(),
                           box_->Width() * 4, QImage::Format_RGB32);
        painter.drawImage(drawn, image, drawn);
        if (event->rect().contains(ToQRect(box_->pending_))) box_->pending_ = TRect{};
    }

private:
    TPaintBox* box_;
};

TPaintBox::TPaintBox(TComponent* owner) : TControl(owner), canvas_(std::make_unique<TPaintBoxCanvas>(this)) {
    AttachWidget(new TPaintBoxWidget(this));
}

TPaintBox::~TPaintBox() = default;

TCanvas* TPaintBox::Canvas() {
    return canvas_.get();
}

void TPaintBox::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    auto guard = LockIfAny(SyncLock());
    const int w = std::max(0, width), h = std::max(0, height);
    surface_.assign(static_cast<size_t>(w) * h, 0xFF000000u);
    static_cast<TPaintBoxCanvas*>(canvas_.get())->Point(surface_, w, h);
    pending_ = TRect{};
}

void TPaintBox::Drawn(const TRect& area) {
    if (!onScreen_) return;
    pending_ = Union(pending_, area);
    if (IsMainThread())
        Widget()->update(ToQRect(area));
    else
        HandOver();
}

void TPaintBox::ApplyHandOver() {
    if (!Empty(pending_)) Widget()->update(ToQRect(pending_));
}

const TClassInfo& TPaintBox::StaticClass() {
    static const TClassInfo info = TClassBuilder<TPaintBox>("TPaintBox", &TControl::StaticClass()).Creatable().Build();
    return info;
}
