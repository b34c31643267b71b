// SPDX-License-Identifier: MIT
#include <scrollview/Canvas.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

namespace {

// Rectangle coordinates widened so that sums and differences of any two int32 values are exact.
struct TSpan {
    int64_t Begin;
    int64_t End;
    int64_t Length() const { return End - Begin; }
};

TSpan Columns(const TRect& r) {
    return {r.Left, r.Right};
}
TSpan Rows(const TRect& r) {
    return {r.Top, r.Bottom};
}

// Nearest-neighbour source index for destination index `d` of a span of `destLength` mapped onto
// a span of `sourceLength` starting at `sourceBegin`: the source pixel under the centre of d.
// 128-bit arithmetic because both lengths may be near 2^32.
int64_t SourceIndex(int64_t d, int64_t destLength, int64_t sourceBegin, int64_t sourceLength) {
    const __int128 numerator = static_cast<__int128>(2 * d + 1) * sourceLength;
    return sourceBegin + static_cast<int64_t>(numerator / (2 * static_cast<__int128>(destLength)));
}

// For each destination index in [clipBegin, clipEnd), where its source index falls inside
// [0, sourceSize); the valid ones form one contiguous run because the mapping is monotonic.
struct TIndexMap {
    int64_t First = 0;        // first destination index with a valid source
    std::vector<int> Source;  // source index for First, First + 1, ...
};

TIndexMap MapIndices(TSpan dest, TSpan source, int64_t clipBegin, int64_t clipEnd, int sourceSize) {
    TIndexMap map;
    for (int64_t d = clipBegin; d < clipEnd; ++d) {
        const int64_t s = SourceIndex(d - dest.Begin, dest.Length(), source.Begin, source.Length());
        if (s < 0 || s >= sourceSize) continue;
        if (map.Source.empty()) map.First = d;
        map.Source.push_back(static_cast<int>(s));
    }
    return map;
}

}  // namespace

// The part of a same-size copy where both the destination and the source lie on their surfaces:
// destination columns [X0, X1) and rows [Y0, Y1); the source pixel of (x, y) is (x + Dx, y + Dy).
struct TCanvas::TClippedCopy {
    int64_t X0, X1, Y0, Y1, Dx, Dy;
    bool Empty() const { return X0 >= X1 || Y0 >= Y1; }
    TRect Area() const { return Rect(int32_t(X0), int32_t(Y0), int32_t(X1), int32_t(Y1)); }
};

TCanvas::~TCanvas() {
    BeforeWrite();
    DropDeferredCopy();
}

uint32_t* TCanvas::ScanLine(int y) {
    assert(y >= 0 && y < FHeight);
    MakeDeferredCopy();
    BeforeWrite();
    return FPixels + y * FStride;
}

const uint32_t* TCanvas::ScanLine(int y) const {
    assert(y >= 0 && y < FHeight);
    MakeDeferredCopy();
    return FPixels + y * FStride;
}

void TCanvas::SetSurface(uint32_t* pixels, int width, int height, ptrdiff_t stride) {
    BeforeWrite();
    DropDeferredCopy();
    const bool empty = pixels == nullptr || width <= 0 || height <= 0;
    FPixels = empty ? nullptr : pixels;
    FWidth = empty ? 0 : width;
    FHeight = empty ? 0 : height;
    FStride = empty ? 0 : stride;
}

void TCanvas::SetDefersCopies(bool value) {
    if (!value) MakeDeferredCopy();
    FDefersCopies = value;
}

void TCanvas::DropDeferredCopy() {
    if (!FDeferred.Source) return;
    FDeferred.Source->FDeferredBy = nullptr;
    FDeferred = TDeferredCopy{};
}

void TCanvas::MakeDeferredCopy() const {
    if (!FDeferred.Source) return;
    BeforeWrite();
    const TDeferredCopy copy = FDeferred;
    FDeferred.Source->FDeferredBy = nullptr;
    FDeferred = TDeferredCopy{};
    const size_t rowBytes = size_t(copy.Dest.Width()) * sizeof(uint32_t);
    uint32_t* to = FPixels + int64_t{copy.Dest.Top} * FStride + copy.Dest.Left;
    for (int64_t r = 0; r < copy.Dest.Height(); ++r)
        std::memcpy(to + r * FStride, copy.Pixels + r * copy.Stride, rowBytes);
}

void TCanvas::BeforeWrite() const {
    if (FDeferredBy) FDeferredBy->MakeDeferredCopy();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) {
    if (canvas == nullptr || FPixels == nullptr || canvas->FPixels == nullptr) return;
    if (Columns(dest).Length() <= 0 || Rows(dest).Length() <= 0) return;
    if (Columns(source).Length() <= 0 || Rows(source).Length() <= 0) return;
    // The source's own deferred copy belongs to the pixels read here.
    canvas->MakeDeferredCopy();
    if (Columns(dest).Length() == Columns(source).Length() && Rows(dest).Length() == Rows(source).Length())
        CopySameSize(dest, *canvas, source);
    else
        CopyStretched(dest, *canvas, source);
}

// One memmove per row over the part where both the destination and the source lie on their surfaces.
void TCanvas::CopySameSize(const TRect& dest, TCanvas& src, const TRect& sourceRect) {
    const int64_t dx = int64_t{sourceRect.Left} - dest.Left;
    const int64_t dy = int64_t{sourceRect.Top} - dest.Top;
    const TClippedCopy copy{std::max({int64_t{dest.Left}, int64_t{0}, -dx}),
                            std::min({int64_t{dest.Right}, int64_t{FWidth}, src.FWidth - dx}),
                            std::max({int64_t{dest.Top}, int64_t{0}, -dy}),
                            std::min({int64_t{dest.Bottom}, int64_t{FHeight}, src.FHeight - dy}),
                            dx,
                            dy};
    if (copy.Empty()) return;
    if (Defer(copy, src)) return;

    MakeDeferredCopy();
    BeforeWrite();
    const size_t rowBytes = static_cast<size_t>(copy.X1 - copy.X0) * sizeof(uint32_t);
    const uint32_t* from = src.FPixels + (copy.Y0 + dy) * src.FStride + (copy.X0 + dx);
    uint32_t* to = FPixels + copy.Y0 * FStride + copy.X0;
    const int64_t rows = copy.Y1 - copy.Y0;
    // Within one canvas a source above the destination must be copied bottom row first.
    if (&src == this && dy < 0) {
        for (int64_t r = rows - 1; r >= 0; --r) std::memmove(to + r * FStride, from + r * src.FStride, rowBytes);
    } else if (&src == this) {
        for (int64_t r = 0; r < rows; ++r) std::memmove(to + r * FStride, from + r * src.FStride, rowBytes);
    } else {
        for (int64_t r = 0; r < rows; ++r) std::memcpy(to + r * FStride, from + r * src.FStride, rowBytes);
    }
    Changed(copy.Area());
}

// Records the copy instead of making it, when this canvas defers copies. A copy recorded earlier is
// dropped when the new one covers it, else made first; another canvas's deferred copy from the same
// source is made first too (a source holds one).
bool TCanvas::Defer(const TClippedCopy& copy, TCanvas& src) {
    if (!FDefersCopies || &src == this) return false;
    const TRect area = copy.Area();
    if (FDeferred.Source) {
        const TRect& old = FDeferred.Dest;
        const bool covered =
            area.Left <= old.Left && area.Top <= old.Top && area.Right >= old.Right && area.Bottom >= old.Bottom;
        if (covered)
            DropDeferredCopy();
        else
            MakeDeferredCopy();
    }
    BeforeWrite();
    if (src.FDeferredBy) src.FDeferredBy->MakeDeferredCopy();
    FDeferred = {&src, area, src.FPixels + (copy.Y0 + copy.Dy) * src.FStride + (copy.X0 + copy.Dx), src.FStride};
    src.FDeferredBy = this;
    Changed(area);
    return true;
}

void TCanvas::CopyStretched(const TRect& dest, const TCanvas& src, const TRect& sourceRect) {
    const int64_t clipX0 = std::max<int64_t>(dest.Left, 0), clipX1 = std::min<int64_t>(dest.Right, FWidth);
    const int64_t clipY0 = std::max<int64_t>(dest.Top, 0), clipY1 = std::min<int64_t>(dest.Bottom, FHeight);
    if (clipX0 >= clipX1 || clipY0 >= clipY1) return;

    const TIndexMap cols = MapIndices(Columns(dest), Columns(sourceRect), clipX0, clipX1, src.FWidth);
    const TIndexMap rows = MapIndices(Rows(dest), Rows(sourceRect), clipY0, clipY1, src.FHeight);
    if (cols.Source.empty() || rows.Source.empty()) return;
    MakeDeferredCopy();
    BeforeWrite();

    // Gather first, then write, so that a copy within one canvas reads only original pixels.
    const size_t width = cols.Source.size();
    std::vector<uint32_t> block(width * rows.Source.size());
    for (size_t r = 0; r < rows.Source.size(); ++r) {
        const uint32_t* from = src.ScanLine(rows.Source[r]);
        uint32_t* out = block.data() + r * width;
        for (size_t c = 0; c < width; ++c) out[c] = from[cols.Source[c]];
    }
    for (size_t r = 0; r < rows.Source.size(); ++r)
        std::memcpy(FPixels + (rows.First + int64_t(r)) * FStride + cols.First, block.data() + r * width,
                    width * sizeof(uint32_t));
    Changed(Rect(int32_t(cols.First), int32_t(rows.First), int32_t(cols.First + int64_t(width)),
                 int32_t(rows.First + int64_t(rows.Source.size()))));
}
