// SPDX-License-Identifier: MIT
#include <scrollview/Canvas.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

namespace scrollview {

namespace {

// Rectangle coordinates widened so that sums and differences of any two int32 values are exact.
struct TSpan {
    int64_t Begin;
    int64_t End;
    int64_t Length() const { return End - Begin; }
};

TSpan Columns(const TRect& R) {
    return {R.Left, R.Right};
}
TSpan Rows(const TRect& R) {
    return {R.Top, R.Bottom};
}

// Nearest-neighbour source index for destination index `D` of a span of `DestLength` mapped onto
// a span of `SourceLength` starting at `SourceBegin`: the source pixel under the centre of d.
// 128-bit arithmetic because both lengths may be near 2^32.
int64_t SourceIndex(int64_t D, int64_t DestLength, int64_t SourceBegin, int64_t SourceLength) {
    const __int128 numerator = static_cast<__int128>(2 * D + 1) * SourceLength;
    return SourceBegin + static_cast<int64_t>(numerator / (2 * static_cast<__int128>(DestLength)));
}

// For each destination index in [clipBegin, clipEnd), where its source index falls inside
// [0, sourceSize); the valid ones form one contiguous run because the mapping is monotonic.
struct TIndexMap {
    int64_t First = 0;        // first destination index with a valid source
    std::vector<int> Source;  // source index for First, First + 1, ...
};

TIndexMap MapIndices(TSpan Dest, TSpan Source, int64_t ClipBegin, int64_t ClipEnd, int SourceSize) {
    TIndexMap map;
    for (int64_t d = ClipBegin; d < ClipEnd; ++d) {
        const int64_t s = SourceIndex(d - Dest.Begin, Dest.Length(), Source.Begin, Source.Length());
        if (s < 0 || s >= SourceSize) continue;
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

uint32_t* TCanvas::ScanLine(int Y) {
    assert(Y >= 0 && Y < FHeight);
    MakeDeferredCopy();
    BeforeWrite();
    return FPixels + Y * FStride;
}

const uint32_t* TCanvas::ScanLine(int Y) const {
    assert(Y >= 0 && Y < FHeight);
    MakeDeferredCopy();
    return FPixels + Y * FStride;
}

void TCanvas::SetSurface(uint32_t* Pixels, int AWidth, int AHeight, ptrdiff_t AStride) {
    BeforeWrite();
    DropDeferredCopy();
    const bool empty = Pixels == nullptr || AWidth <= 0 || AHeight <= 0;
    FPixels = empty ? nullptr : Pixels;
    FWidth = empty ? 0 : AWidth;
    FHeight = empty ? 0 : AHeight;
    FStride = empty ? 0 : AStride;
}

void TCanvas::SetDefersCopies(bool Value) {
    if (!Value) MakeDeferredCopy();
    FDefersCopies = Value;
}

void TCanvas::DropDeferredCopy() {
    if (!FDeferred.Source) return;
    FDeferred.Source->FDeferredBy = nullptr;
    FDeferred = TDeferredCopy{};
}

void TCanvas::MakeDeferredCopy() const {
    if (!FDeferred.Source) return;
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

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source) {
    if (Canvas == nullptr || FPixels == nullptr || Canvas->FPixels == nullptr) return;
    if (Columns(Dest).Length() <= 0 || Rows(Dest).Length() <= 0) return;
    if (Columns(Source).Length() <= 0 || Rows(Source).Length() <= 0) return;
    // The source's own deferred copy belongs to the pixels read here.
    Canvas->MakeDeferredCopy();
    if (Columns(Dest).Length() == Columns(Source).Length() && Rows(Dest).Length() == Rows(Source).Length())
        CopySameSize(Dest, *Canvas, Source);
    else
        CopyStretched(Dest, *Canvas, Source);
}

// One memmove per row over the part where both the destination and the source lie on their surfaces.
void TCanvas::CopySameSize(const TRect& Dest, TCanvas& Src, const TRect& SourceRect) {
    const int64_t dx = int64_t{SourceRect.Left} - Dest.Left;
    const int64_t dy = int64_t{SourceRect.Top} - Dest.Top;
    const TClippedCopy copy{std::max({int64_t{Dest.Left}, int64_t{0}, -dx}),
                            std::min({int64_t{Dest.Right}, int64_t{FWidth}, Src.FWidth - dx}),
                            std::max({int64_t{Dest.Top}, int64_t{0}, -dy}),
                            std::min({int64_t{Dest.Bottom}, int64_t{FHeight}, Src.FHeight - dy}),
                            dx,
                            dy};
    if (copy.Empty()) return;
    if (Defer(copy, Src)) return;

    MakeDeferredCopy();
    BeforeWrite();
    const size_t rowBytes = static_cast<size_t>(copy.X1 - copy.X0) * sizeof(uint32_t);
    const uint32_t* from = Src.FPixels + (copy.Y0 + dy) * Src.FStride + (copy.X0 + dx);
    uint32_t* to = FPixels + copy.Y0 * FStride + copy.X0;
    const int64_t rows = copy.Y1 - copy.Y0;
    // Within one canvas a source above the destination must be copied bottom row first.
    if (&Src == this && dy < 0) {
        for (int64_t r = rows - 1; r >= 0; --r) std::memmove(to + r * FStride, from + r * Src.FStride, rowBytes);
    } else if (&Src == this) {
        for (int64_t r = 0; r < rows; ++r) std::memmove(to + r * FStride, from + r * Src.FStride, rowBytes);
    } else {
        for (int64_t r = 0; r < rows; ++r) std::memcpy(to + r * FStride, from + r * Src.FStride, rowBytes);
    }
    Changed(copy.Area());
}

// Records the copy instead of making it, when this canvas defers copies. A copy recorded earlier is
// dropped when the new one covers it, else made first; another canvas's deferred copy from the same
// source is made first too (a source holds one).
bool TCanvas::Defer(const TClippedCopy& Copy, TCanvas& Src) {
    if (!FDefersCopies || &Src == this) return false;
    const TRect area = Copy.Area();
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
    if (Src.FDeferredBy) Src.FDeferredBy->MakeDeferredCopy();
    FDeferred = {&Src, area, Src.FPixels + (Copy.Y0 + Copy.Dy) * Src.FStride + (Copy.X0 + Copy.Dx), Src.FStride};
    Src.FDeferredBy = this;
    Changed(area);
    return true;
}

void TCanvas::CopyStretched(const TRect& Dest, const TCanvas& Src, const TRect& SourceRect) {
    const int64_t clipX0 = std::max<int64_t>(Dest.Left, 0), clipX1 = std::min<int64_t>(Dest.Right, FWidth);
    const int64_t clipY0 = std::max<int64_t>(Dest.Top, 0), clipY1 = std::min<int64_t>(Dest.Bottom, FHeight);
    if (clipX0 >= clipX1 || clipY0 >= clipY1) return;

    const TIndexMap cols = MapIndices(Columns(Dest), Columns(SourceRect), clipX0, clipX1, Src.FWidth);
    const TIndexMap rows = MapIndices(Rows(Dest), Rows(SourceRect), clipY0, clipY1, Src.FHeight);
    if (cols.Source.empty() || rows.Source.empty()) return;
    MakeDeferredCopy();
    BeforeWrite();

    // Gather first, then write, so that a copy within one canvas reads only original pixels.
    const size_t width = cols.Source.size();
    std::vector<uint32_t> block(width * rows.Source.size());
    for (size_t r = 0; r < rows.Source.size(); ++r) {
        const uint32_t* from = Src.ScanLine(rows.Source[r]);
        uint32_t* out = block.data() + r * width;
        for (size_t c = 0; c < width; ++c) out[c] = from[cols.Source[c]];
    }
    for (size_t r = 0; r < rows.Source.size(); ++r)
        std::memcpy(FPixels + (rows.First + int64_t(r)) * FStride + cols.First, block.data() + r * width,
                    width * sizeof(uint32_t));
    Changed(Rect(int32_t(cols.First), int32_t(rows.First), int32_t(cols.First + int64_t(width)),
                 int32_t(rows.First + int64_t(rows.Source.size()))));
}

}  // namespace scrollview
