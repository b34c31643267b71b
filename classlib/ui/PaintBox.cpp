// SPDX-License-Identifier: MIT
#include <scrollview/PaintBox.h>

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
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

// Defers its same-size copies: the paint box shows them straight from their
// source when it paints, so a frame is copied once, into the window.
class TPaintBoxCanvas : public TCanvas {
public:
    explicit TPaintBoxCanvas(TPaintBox* box) : box_(box) { SetDefersCopies(true); }
    void Point(uint32_t* pixels, int width, int height) { SetSurface(pixels, width, height, width); }
    using TCanvas::DeferredCopy;
    using TCanvas::DropDeferredCopy;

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
        // The latest copy is still in its source; older drawing is on the surface.
        auto* canvas = static_cast<TPaintBoxCanvas*>(box_->canvas_.get());
        const TCanvas::TDeferredCopy* copy = canvas->DeferredCopy();
        const QRect fromSource = copy ? ToQRect(copy->Dest) & drawn : QRect();
        const QRegion fromSurface = QRegion(drawn).subtracted(fromSource);
        if (!fromSurface.isEmpty()) {
            const QImage surface(reinterpret_cast<const uchar*>(box_->surface_.get()), box_->Width(), box_->Height(),
                                 box_->Width() * 4, QImage::Format_RGB32);
            for (const QRect& r : fromSurface) painter.drawImage(r, surface, r);
        }
        if (!fromSource.isEmpty()) {
            const QImage source(reinterpret_cast<const uchar*>(copy->Pixels), copy->Dest.Width(), copy->Dest.Height(),
                                copy->Stride * 4, QImage::Format_RGB32);
            painter.drawImage(fromSource, source, fromSource.translated(-copy->Dest.Left, -copy->Dest.Top));
        }
        if (event->rect().contains(ToQRect(box_->pending_))) {
            box_->pending_ = TRect{};
            canvas->DropDeferredCopy();
        }
    }

private:
    TPaintBox* box_;
};

TPaintBox::TPaintBox(TComponent* owner) : TControl(owner), canvas_(std::make_unique<TPaintBoxCanvas>(this)) {
    AttachWidget(new TPaintBoxWidget(this));
}

TPaintBox::~TPaintBox() {
    // A copy deferred from this canvas is made while the surface still exists.
    static_cast<TPaintBoxCanvas*>(canvas_.get())->Point(nullptr, 0, 0);
}

TCanvas* TPaintBox::Canvas() {
    return canvas_.get();
}

void TPaintBox::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    auto guard = LockIfAny(SyncLock());
    const int w = std::max(0, width), h = std::max(0, height);
    auto* canvas = static_cast<TPaintBoxCanvas*>(canvas_.get());
    canvas->Point(nullptr, 0, 0);
    // Zeroed lazily by the system: pages nobody draws on cost no memory.
    surface_.reset(static_cast<uint32_t*>(std::calloc(static_cast<size_t>(w) * h, sizeof(uint32_t))));
    canvas->Point(surface_.get(), w, h);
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
