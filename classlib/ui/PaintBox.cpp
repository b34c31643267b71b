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

namespace scrollview {

namespace {
bool Empty(const TRect& R) {
    return R.Right <= R.Left || R.Bottom <= R.Top;
}

TRect Union(const TRect& A, const TRect& B) {
    if (Empty(A)) return B;
    if (Empty(B)) return A;
    return Rect(std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                std::max(A.Bottom, B.Bottom));
}

QRect ToQRect(const TRect& R) {
    return QRect(R.Left, R.Top, R.Width(), R.Height());
}

}  // namespace

class TPaintBoxWidget;

// Defers its same-size copies: the paint box shows them straight from their
// source when it paints, so a frame is copied once, into the window.
class TPaintBoxCanvas : public TCanvas {
public:
    explicit TPaintBoxCanvas(TPaintBoxWidget* AWidget) : FWidget(AWidget) { SetDefersCopies(true); }
    void Point(uint32_t* Pixels, int Width, int Height) { SetSurface(Pixels, Width, Height, Width); }
    using TCanvas::DeferredCopy;
    using TCanvas::DropDeferredCopy;

protected:
    void Changed(const TRect& Area) override;

private:
    TPaintBoxWidget* FWidget;
};

// The paint box's window: its drawing surface and canvas, and what was drawn
// on them that the window has not shown yet.
//
// Threads: a handler raised off the UI thread draws on the canvas holding the
// form's sync lock, and so writes the surface's pixels, the canvas's deferred
// copy and FPending. The UI thread paints, resizes, applies the hand-over and
// releases the paint box (in ~TControl) under the same lock.
class TPaintBoxWidget : public QWidget {
public:
    explicit TPaintBoxWidget(TPaintBox* Box) : FBox(Box), FCanvas(this) { setAttribute(Qt::WA_OpaquePaintEvent); }
    // A copy deferred from this canvas is made while the surface still exists.
    ~TPaintBoxWidget() override { FCanvas.Point(nullptr, 0, 0); }

    TCanvas* Canvas() { return &FCanvas; }

    // A new blank surface of `AWidth` x `AHeight`; nothing drawn is pending.
    // Under the sync lock.
    void Resize(int AWidth, int AHeight) {
        const int w = std::max(0, AWidth), h = std::max(0, AHeight);
        FCanvas.Point(nullptr, 0, 0);
        // Zeroed lazily by the system: pages nobody draws on cost no memory.
        FSurface.reset(static_cast<uint32_t*>(std::calloc(static_cast<size_t>(w) * h, sizeof(uint32_t))));
        FCanvas.Point(FSurface.get(), w, h);
        FPending = TRect{};
    }

    // The canvas changed `AArea`. On the UI thread the window repaints it
    // soon; off it (under the sync lock) the change is handed over.
    void Drawn(const TRect& AArea) {
        if (!FOnScreen) return;
        FPending = Union(FPending, AArea);
        if (IsMainThread())
            update(ToQRect(AArea));
        else
            FBox->HandOver();
    }

    // On the UI thread, under the sync lock: repaints what a handler drew.
    void ShowPending() {
        if (!Empty(FPending)) update(ToQRect(FPending));
    }

protected:
    void showEvent(QShowEvent*) override { FOnScreen = true; }
    void hideEvent(QHideEvent*) override { FOnScreen = false; }
    void paintEvent(QPaintEvent* Event) override {
        // Shows what was drawn on the canvas since the area was last shown,
        // and the window's colour everywhere else. The widget paints every
        // pixel itself (opaque), so Qt need not paint the form under it first.
        auto guard = LockIfAny(FBox->SyncLock());
        const QRect drawn = ToQRect(FPending) & Event->rect();
        QPainter painter(this);
        const QBrush background = palette().window();
        for (const QRect& r : QRegion(Event->rect()).subtracted(drawn)) painter.fillRect(r, background);
        if (drawn.isEmpty()) return;
        // The latest copy is still in its source; older drawing is on the surface.
        const TCanvas::TDeferredCopy* copy = FCanvas.DeferredCopy();
        const QRect fromSource = copy ? ToQRect(copy->Dest) & drawn : QRect();
        const QRegion fromSurface = QRegion(drawn).subtracted(fromSource);
        if (!fromSurface.isEmpty()) {
            const QImage surface(reinterpret_cast<const uchar*>(FSurface.get()), FBox->Width(), FBox->Height(),
                                 FBox->Width() * 4, QImage::Format_RGB32);
            for (const QRect& r : fromSurface) painter.drawImage(r, surface, r);
        }
        if (!fromSource.isEmpty()) {
            const QImage source(reinterpret_cast<const uchar*>(copy->Pixels), copy->Dest.Width(), copy->Dest.Height(),
                                copy->Stride * 4, QImage::Format_RGB32);
            painter.drawImage(fromSource, source, fromSource.translated(-copy->Dest.Left, -copy->Dest.Top));
        }
        if (Event->rect().contains(ToQRect(FPending))) {
            FPending = TRect{};
            FCanvas.DropDeferredCopy();
        }
    }

private:
    struct TFree {
        void operator()(uint32_t* P) const { std::free(P); }
    };

    TPaintBox* FBox;
    // Holds what was drawn other than by the latest copy, which shows straight
    // from its source; nothing of it outlives the next paint. Its pixels are
    // written by handlers off the UI thread, under the sync lock.
    std::unique_ptr<uint32_t[], TFree> FSurface;
    TPaintBoxCanvas FCanvas;  // drawn on off the UI thread, under the sync lock
    // Drawn since last shown: written by handlers off the UI thread and read
    // by the UI thread, both under the sync lock.
    TRect FPending;
    // Written on the UI thread, read by handlers drawing off it.
    std::atomic<bool> FOnScreen{false};
};

void TPaintBoxCanvas::Changed(const TRect& Area) {
    FWidget->Drawn(Area);
}

namespace {
TPaintBoxWidget* Window(QWidget* Widget) {
    return static_cast<TPaintBoxWidget*>(Widget);
}
}  // namespace

TPaintBox::TPaintBox(TComponent* AOwner) : TControl(AOwner) {
    AttachWidget(new TPaintBoxWidget(this));
}

TCanvas* TPaintBox::Canvas() {
    return Window(Widget())->Canvas();
}

void TPaintBox::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    auto guard = LockIfAny(SyncLock());
    Window(Widget())->Resize(AWidth, AHeight);
}

void TPaintBox::ApplyHandOver() {
    Window(Widget())->ShowPending();
}

const TClassInfo& TPaintBox::StaticClass() {
    static const TClassInfo kInfo = TClassBuilder<TPaintBox>("TPaintBox", &TControl::StaticClass()).Creatable().Build();
    return kInfo;
}

}  // namespace scrollview
