// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>

#include <scrollview/Rect.h>
#include <scrollview/Types.h>

// A drawing surface over 32-bit pixels 0xAARRGGBB, laid out row by row with a stride in pixels
// (the same memory layout as a 32-bit RGB or ARGB QImage, so the UI layer can wrap it as is).
// The canvas does not own its pixels: its owner points it at them with SetSurface.
class TCanvas : public TObject {
public:
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    uint32_t* ScanLine(int y);
    const uint32_t* ScanLine(int y) const;
    ptrdiff_t Stride() const { return FStride; }

    // Copies the `source` rectangle of `canvas` onto the `dest` rectangle of this canvas, pixels as
    // they are. Stretches (nearest neighbour) only when the sizes differ. Destination pixels whose
    // source lies outside `canvas` are left as they are; `dest` is clipped to this surface. An empty
    // rectangle or a null canvas copies nothing. Copying within one canvas is allowed.
    void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source);

protected:
    void SetSurface(uint32_t* pixels, int width, int height, ptrdiff_t stride);
    // Called after a draw changed `area` (clipped to the surface, never empty).
    virtual void Changed(const TRect& area) {}

private:
    void CopySameSize(const TRect& dest, const TCanvas& source, const TRect& sourceRect);
    void CopyStretched(const TRect& dest, const TCanvas& source, const TRect& sourceRect);

    uint32_t* FPixels = nullptr;
    int FWidth = 0;
    int FHeight = 0;
    ptrdiff_t FStride = 0;
};
