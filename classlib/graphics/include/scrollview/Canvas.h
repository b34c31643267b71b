// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>

#include <scrollview/Rect.h>
#include <scrollview/Types.h>

namespace scrollview {

// A drawing surface over 32-bit pixels 0xAARRGGBB, laid out row by row with a stride in pixels
// (the same memory layout as a 32-bit RGB or ARGB QImage, so the UI layer can wrap it as is).
// The canvas does not own its pixels: its owner points it at them with SetSurface.
//
// A canvas may defer its same-size copies (see SetDefersCopies): it then records the copy and its
// owner shows the pixels straight from the source, saving one copy per frame. The deferred copy is
// made for real before anything could tell the difference: before this canvas's pixels are read or
// drawn on, and before the source's pixels change or go. A canvas and the canvases that defer
// copies from it are used under one lock.
class TCanvas : public TObject {
public:
    TCanvas() = default;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    ~TCanvas() override;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    uint32_t* ScanLine(int Y);
    const uint32_t* ScanLine(int Y) const;
    ptrdiff_t Stride() const { return FStride; }

    // Copies the `Source` rectangle of `Canvas` onto the `Dest` rectangle of this canvas, pixels as
    // they are. Stretches (nearest neighbour) only when the sizes differ. Destination pixels whose
    // source lies outside `Canvas` are left as they are; `Dest` is clipped to this surface. An empty
    // rectangle or a null canvas copies nothing. Copying within one canvas is allowed.
    void CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source);

    // A copy recorded instead of made: the pixels of Dest are Dest.Height() rows of Dest.Width()
    // pixels starting at Pixels, Stride pixels apart, in the source canvas.
    struct TDeferredCopy {
        const TCanvas* Source = nullptr;
        TRect Dest{};
        const uint32_t* Pixels = nullptr;
        ptrdiff_t Stride = 0;
    };

protected:
    // Points the canvas at new pixels. Call it before the old pixels go (an owner that holds the
    // pixels in a derived class points it at nothing in its destructor): copies deferred from this
    // canvas are made first. A copy this canvas deferred is dropped (the surface it was for is gone).
    void SetSurface(uint32_t* Pixels, int AWidth, int AHeight, ptrdiff_t AStride);
    // Called after a draw changed `Area` (clipped to the surface, never empty).
    virtual void Changed(const TRect& Area) {}

    void SetDefersCopies(bool Value);
    // The copy recorded and not yet made, or nullptr.
    const TDeferredCopy* DeferredCopy() const { return FDeferred.Source ? &FDeferred : nullptr; }
    // Forgets the recorded copy once its owner has shown it.
    void DropDeferredCopy();

private:
    struct TClippedCopy;
    void CopySameSize(const TRect& Dest, TCanvas& Source, const TRect& SourceRect);
    void CopyStretched(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect);
    bool Defer(const TClippedCopy& Copy, TCanvas& Source);
    // Makes the recorded copy for real.
    void MakeDeferredCopy() const;
    // Before this canvas's pixels change: the canvas that deferred a copy from them makes it.
    void BeforeWrite() const;

    uint32_t* FPixels = nullptr;
    int FWidth = 0;
    int FHeight = 0;
    ptrdiff_t FStride = 0;
    bool FDefersCopies = false;
    mutable TDeferredCopy FDeferred;
    // The canvas holding a deferred copy of these pixels. Never set while this canvas holds a
    // deferred copy itself: a copy from it makes that one first, and drawing here makes FDeferredBy's.
    mutable TCanvas* FDeferredBy = nullptr;
};

}  // namespace scrollview
