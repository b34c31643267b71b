// SPDX-License-Identifier: MIT
#include <scrollview/Bitmap.h>

#include <algorithm>
#include <string>

#include <scrollview/BmpFile.h>
#include <scrollview/BmpHeader.h>
#include <scrollview/Exception.h>

namespace scrollview {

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

void TBitmap::SetSize(int AWidth, int AHeight) {
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    if (AWidth > kMaxBmpDimension || AHeight > kMaxBmpDimension ||
        BmpDecodedBytes(AWidth, AHeight) > kMaxBmpDecodedBytes)
        throw EInvalidGraphic("Bitmap size " + std::to_string(AWidth) + " x " + std::to_string(AHeight) +
                              " is too large");
    if (AWidth == 0 || AHeight == 0) AWidth = AHeight = 0;
    Detach();
    FPixels.assign(size_t(AWidth) * AHeight, 0xFFFFFFFFu);
    FWidth = AWidth;
    FHeight = AHeight;
    Attach();
}

void TBitmap::LoadFromFile(const std::string& Path) {
    TBmpImage image = ReadBmpFile(Path);  // throws before anything here changes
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

}  // namespace scrollview
