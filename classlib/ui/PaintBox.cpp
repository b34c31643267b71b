// SPDX-License-Identifier: MIT
#include <scrollview/PaintBox.h>

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <scrollview/Canvas.h>
#include <scrollview/ClassInfo.h>
#include <scrollview/MainThread.h>
#include <scrollview/Rect.h>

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

class TPaintBoxWidget;

// Defers its same-size copies: the paint box shows them straight from their
// source when it paints, so a frame is copied once, into the window.
class TPaintBoxCanvas : public TCanvas {
public:
    explicit TPaintBoxCanvas(TPaintBoxWidget* AWidget) : FWidget(AWidget) { SetDefersCopies(true); }
    void Point(uint32_t* pixels, int width, int height) { SetSurface(pixels, width, height, width); }
    using TCanvas::DeferredCopy;
    using TCanvas::DropDeferredCopy;

protected:
    void Changed(const TRect& area) override;

private:
    TPaintBoxWidget* FWidget;
};

// The paint box's window: its drawing surface and canvas, and what was drawn
// on them that the window has not shown yet.
//
// Threads: a handler raised off the UI thread draws on the canvas holding the
// form's sync lock, and so writes the surface's pixels, the canvas's deferred
// copy and pending_. The UI thread paints, resizes, applies the hand-over and
// releases the paint box (in ~TControl) under the same lock.
class TPaintBoxWidget : public QWidget {
public:
    explicit TPaintBoxWidget(TPaintBox* box) : box_(box), canvas_(this) { setAttribute(Qt::WA_OpaquePaintEvent); }
    // A copy deferred from this canvas is made while the surface still exists.
    ~TPaintBoxWidget() override { canvas_.Point(nullptr, 0, 0); }

    TCanvas* Canvas() { return &canvas_; }

    // A new blank surface of `AWidth` x `AHeight`; nothing drawn is pending.
    // Under the sync lock.
    void Resize(int AWidth, int AHeight) {
        const int w = std::max(0, AWidth), h = std::max(0, AHeight);
        canvas_.Point(nullptr, 0, 0);
        // Zeroed lazily by the system: pages nobody draws on cost no memory.
        surface_.reset(static_cast<uint32_t*>(std::calloc(static_cast<size_t>(w) * h, sizeof(uint32_t))));
        canvas_.Point(surface_.get(), w, h);
        pending_ = TRect{};
    }

    // The canvas changed `AArea`. On the UI thread the window repaints it
    // soon; off it (under the sync lock) the change is handed over.
    void Drawn(const TRect& AArea) {
        if (!onScreen_) return;
        pending_ = Union(pending_, AArea);
        if (IsMainThread())
            update(ToQRect(AArea));
        else
            box_->HandOver();
    }

    // On the UI thread, under the sync lock: repaints what a handler drew.
    void ShowPending() {
        if (!Empty(pending_)) update(ToQRect(pending_));
    }

protected:
    void showEvent(QShowEvent*) override { onScreen_ = true; }
    void hideEvent(QHideEvent*) override { onScreen_ = false; }
    void paintEvent(QPaintEvent* event) override {
        // Shows what was drawn on the canvas since the area was last shown,
        // and the window's colour everywhere else. The widget paints every
        // pixel itself (opaque), so Qt need not paint the form under it first.
        auto guard = LockIfAny(box_->SyncLock());
        const QRect drawn = ToQRect(pending_) & event->rect();
        QPainter painter(this);
        const QBrush background = palette().window();
        for (const QRect& r : QRegion(event->rect()).subtracted(drawn)) painter.fillRect(r, background);
        if (drawn.isEmpty()) return;
        // The latest copy is still in its source; older drawing is on the surface.
        const TCanvas::TDeferredCopy* copy = canvas_.DeferredCopy();
        const QRect fromSource = copy ? ToQRect(copy->Dest) & drawn : QRect();
        const QRegion fromSurface = QRegion(drawn).subtracted(fromSource);
        if (!fromSurface.isEmpty()) {
            const QImage surface(reinterpret_cast<const uchar*>(surface_.get()), box_->Width(), box_->Height(),
                                 box_->Width() * 4, QImage::Format_RGB32);
            for (const QRect& r : fromSurface) painter.drawImage(r, surface, r);
        }
        if (!fromSource.isEmpty()) {
            const QImage source(reinterpret_cast<const uchar*>(copy->Pixels), copy->Dest.Width(), copy->Dest.Height(),
                                copy->Stride * 4, QImage::Format_RGB32);
            painter.drawImage(fromSource, source, fromSource.translated(-copy->Dest.Left, -copy->Dest.Top));
        }
        if (event->rect().contains(ToQRect(pending_))) {
            pending_ = TRect{};
            canvas_.DropDeferredCopy();
        }
    }

private:
    struct TFree {
        void operator()(uint32_t* p) const { std::free(p); }
    };

    TPaintBox* box_;
    // Holds what was drawn other than by the latest copy, which shows straight
    // from its source; nothing of it outlives the next paint. Its pixels are
    // written by handlers off the UI thread, under the sync lock.
    std::unique_ptr<uint32_t[], TFree> surface_;
    TPaintBoxCanvas canvas_;  // drawn on off the UI thread, under the sync lock
    // Drawn since last shown: written by handlers off the UI thread and read
    // by the UI thread, both under the sync lock.
    TRect pending_;
    // Written on the UI thread, read by handlers drawing off it.
    std::atomic<bool> onScreen_{false};
};

void TPaintBoxCanvas::Changed(const TRect& area) {
    FWidget->Drawn(area);
}

namespace {
TPaintBoxWidget* Window(QWidget* widget) {
    return static_cast<TPaintBoxWidget*>(widget);
}
}  // namespace

TPaintBox::TPaintBox(TComponent* owner) : TControl(owner) {
    AttachWidget(new TPaintBoxWidget(this));
}

TCanvas* TPaintBox::Canvas() {
    return Window(Widget())->Canvas();
}

void TPaintBox::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    auto guard = LockIfAny(SyncLock());
    Window(Widget())->Resize(width, height);
}

void TPaintBox::ApplyHandOver() {
    Window(Widget())->ShowPending();
}

const TClassInfo& TPaintBox::StaticClass() {
    static const TClassInfo info = TClassBuilder<TPaintBox>("TPaintBox", &TControl::StaticClass()).Creatable().Build();
    return info;
}
