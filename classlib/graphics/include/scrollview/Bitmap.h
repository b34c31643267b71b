// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <scrollview/Canvas.h>
#include <scrollview/Types.h>

namespace scrollview {

class TBitmapCanvas;

// A picture held in memory, drawn on through its canvas. Starts empty (0 x 0).
class TBitmap : public TObject {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // The canvas over this bitmap's pixels; stays the same object for the bitmap's life.
    TCanvas* Canvas();

    // Resizes to width x height (negative counts as 0); every pixel becomes opaque white.
    // Throws EInvalidGraphic beyond the size cap (kMaxBmpDimension a side, kMaxBmpDecodedBytes in all).
    void SetSize(int AWidth, int AHeight);
    // Replaces the picture by the BMP file at `Path`. On failure throws EInvalidGraphic and leaves
    // the bitmap as it was.
    void LoadFromFile(const std::string& Path);

private:
    void Detach();
    void Attach();

    std::vector<uint32_t> FPixels;
    int FWidth = 0;
    int FHeight = 0;
    std::unique_ptr<TBitmapCanvas> FCanvas;
};

}  // namespace scrollview
