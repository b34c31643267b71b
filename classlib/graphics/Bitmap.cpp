// SPDX-License-Identifier: MIT
#include <scrollview/Bitmap.h>

#include <algorithm>
#include <string>

#include <scrollview/BmpFile.h>
#include <scrollview/BmpHeader.h>
#include <scrollview/Exception.h>

// The bitmap's own canvas: the bitmap points it at its pixel vector.
class TBitmapCanvas : public TCanvas {
public:
    using TCanvas::SetSurface;
};

TBitmap::TBitmap() : FCanvas(std::make_unique<TBitmapCanvas>()) {}

TBitmap::~TBitmap() = default;

TCanvas* TBitmap::Canvas() {
    return FCanvas.get();
}

void TBitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width > kMaxBmpDimension || height > kMaxBmpDimension)
        throw EInvalidGraphic("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                              " is too large");
    if (width == 0 || height == 0) width = height = 0;
    Detach();
    FPixels.assign(size_t(width) * height, 0xFFFFFFFFu);
    FWidth = width;
    FHeight = height;
    Attach();
}

void TBitmap::LoadFromFile(const std::string& path) {
    TBmpImage image = ReadBmpFile(path);  // throws before anything here changes
    Detach();
    FPixels = std::move(image.Pixels);
    FWidth = image.Width;
    FHeight = image.Height;
    Attach();
}

// Before the pixels change: a copy deferred from them is made while they are still there.
void TBitmap::Detach() {
    FCanvas->SetSurface(nullptr, 0, 0, 0);
}

void TBitmap::Attach() {
    FCanvas->SetSurface(FPixels.data(), FWidth, FHeight, FWidth);
}
