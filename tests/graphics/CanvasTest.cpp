// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

#include <scrollview/Canvas.h>

using namespace scrollview;

namespace {

// A canvas over its own pixels that records what it was told had changed.
class TTestCanvas : public TCanvas {
public:
    // The surface is a view of FPixels, so the vector must not reallocate while the canvas uses
    // it. The last argument is the row stride counted in pixels, here equal to the width.
    TTestCanvas(int AWidth, int AHeight, uint32_t Fill) : FPixels(size_t(AWidth) * AHeight, Fill) {
        SetSurface(FPixels.data(), AWidth, AHeight, AWidth);
    }
    std::vector<uint32_t> FPixels;
    // Stays empty until the first notification, so std::nullopt after a draw means that nothing
    // was reported.
    std::optional<TRect> FChanged;

protected:
    // FChanged is never reset, so a second notification fails the test and each checked draw needs
    // a fresh canvas.
    void Changed(const TRect& Area) override {
        EXPECT_FALSE(FChanged) << "one draw, one notification";
        FChanged = Area;
    }
};

// Source picture 4 x 3 whose pixel (x, y) reads 10 * (y + 1) + (x + 1).
class TSourceCanvas : public TTestCanvas {
public:
    // The digits give row and column counted from one, so pixel (2, 1) reads 23. No source pixel
    // is 0, which keeps 0 free to mean untouched in a destination.
    TSourceCanvas() : TTestCanvas(4, 3, 0) {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) ScanLine(y)[x] = 10 * (y + 1) + (x + 1);
    }
};

struct TCopyCase {
    const char* Name;
    TRect Dest;
    TRect Source;
    std::vector<uint32_t> Expected;  // the 4 x 3 destination afterwards; 0 is untouched
    // The clipped destination area that must be reported, or std::nullopt when no pixel is drawn.
    std::optional<TRect> Changed;
};

// Clipping an equal-size copy trims both rectangles alike: a source starting at (-2, -1) loses two
// columns and one row, so destination (1, 1) becomes (3, 2) and receives 11. A stretch samples at
// pixel centres: when 4 columns shrink to 2, centres 0.5 and 1.5 fall on source columns 1 and 3,
// and the single row falls on row 1, giving 22 and 24. The width from INT32_MIN to INT32_MAX does
// not fit an int; the visible pixels lie at its middle, which maps to column 2, row 1, hence 23
// throughout.
const TCopyCase kCopyCases[] = {
    {"equal size whole picture",
     Rect(0, 0, 4, 3),
     Rect(0, 0, 4, 3),
     {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34},
     Rect(0, 0, 4, 3)},
    {"equal size offset",
     Rect(1, 1, 3, 3),
     Rect(2, 0, 4, 2),
     {0, 0, 0, 0, 0, 13, 14, 0, 0, 23, 24, 0},
     Rect(1, 1, 3, 3)},
    {"source partly outside the picture",
     Rect(0, 0, 3, 2),
     Rect(2, 2, 5, 4),
     {33, 34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     Rect(0, 0, 2, 1)},
    {"source left of and above the picture",
     Rect(1, 1, 4, 3),
     Rect(-2, -1, 1, 1),
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11},
     Rect(3, 2, 4, 3)},
    {"source wholly outside", Rect(0, 0, 2, 2), Rect(10, 10, 12, 12), std::vector<uint32_t>(12, 0), std::nullopt},
    {"empty source", Rect(0, 0, 2, 2), Rect(1, 1, 1, 3), std::vector<uint32_t>(12, 0), std::nullopt},
    {"inverted source", Rect(0, 0, 2, 2), Rect(2, 2, 0, 0), std::vector<uint32_t>(12, 0), std::nullopt},
    {"inverted destination", Rect(2, 2, 0, 0), Rect(0, 0, 2, 2), std::vector<uint32_t>(12, 0), std::nullopt},
    {"destination clipped top left",
     Rect(-1, -1, 2, 1),
     Rect(0, 0, 3, 2),
     {22, 23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     Rect(0, 0, 2, 1)},
    {"destination clipped bottom right",
     Rect(3, 2, 6, 4),
     Rect(0, 0, 3, 2),
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11},
     Rect(3, 2, 4, 3)},
    {"destination off the surface", Rect(4, 0, 8, 3), Rect(0, 0, 4, 3), std::vector<uint32_t>(12, 0), std::nullopt},
    {"stretch twice as wide",
     Rect(0, 0, 4, 2),
     Rect(0, 0, 2, 1),
     {11, 11, 12, 12, 11, 11, 12, 12, 0, 0, 0, 0},
     Rect(0, 0, 4, 2)},
    {"shrink by half picks pixel centres",
     Rect(0, 0, 2, 1),
     Rect(0, 0, 4, 2),
     {22, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     Rect(0, 0, 2, 1)},
    {"stretch with source partly outside",
     Rect(0, 0, 4, 1),
     Rect(2, 0, 6, 2),
     {23, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     Rect(0, 0, 2, 1)},
    {"stretch from INT32 extremes", Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), Rect(0, 0, 4, 3),
     std::vector<uint32_t>(12, 23), Rect(0, 0, 4, 3)},
    {"equal size at INT32 extremes",
     Rect(INT32_MIN, 0, INT32_MAX, 1),
     Rect(INT32_MIN, 0, INT32_MAX, 1),
     {11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 0, 0},
     Rect(0, 0, 4, 1)},
    {"source at INT32 extremes onto small destination", Rect(0, 0, 4, 3),
     Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), std::vector<uint32_t>(12, 0), std::nullopt},
};

TEST(CanvasCopyRect, CopiesClipsAndStretches) {
    for (const TCopyCase& c : kCopyCases) {
        SCOPED_TRACE(c.Name);
        TSourceCanvas source;
        TTestCanvas dest(4, 3, 0);
        dest.CopyRect(c.Dest, &source, c.Source);
        EXPECT_EQ(dest.FPixels, c.Expected);
        EXPECT_EQ(dest.FChanged, c.Changed);
        // A source is only read, so it must not receive a notification, nor may filling it through
        // ScanLine have caused one.
        EXPECT_FALSE(source.FChanged);
    }
}

TEST(CanvasCopyRect, OverlappingCopyWithinOneCanvasReadsOriginalPixels) {
    TSourceCanvas canvas;
    canvas.CopyRect(Rect(0, 1, 4, 3), &canvas, Rect(0, 0, 4, 2));  // shift down one row
    // Copying top down in place would overwrite row 1 before it is read, and the last row would
    // then repeat 11 to 14 instead of holding 21 to 24.
    EXPECT_EQ(canvas.FPixels, (std::vector<uint32_t>{11, 12, 13, 14, 11, 12, 13, 14, 21, 22, 23, 24}));

    TSourceCanvas stretched;
    stretched.CopyRect(Rect(0, 0, 4, 1), &stretched, Rect(1, 0, 3, 1));  // widen 12 13 over row 0
    EXPECT_EQ(std::vector<uint32_t>(stretched.FPixels.begin(), stretched.FPixels.begin() + 4),
              (std::vector<uint32_t>{12, 12, 13, 13}));
}

TEST(CanvasCopyRect, RespectsStrideOfBothSurfaces) {
    // Surfaces narrower than their rows: pixels beyond Width() must stay untouched.
    class TStrided : public TCanvas {
    public:
        // A row takes 6 pixels of which 3 are visible, so row 1 starts at index 6. Using the width
        // as stride would start it at index 3.
        explicit TStrided(uint32_t Fill) : FPixels(6 * 2, Fill) { SetSurface(FPixels.data(), 3, 2, 6); }
        std::vector<uint32_t> FPixels;
    };
    TStrided source(7), dest(0);
    dest.CopyRect(Rect(0, 0, 3, 2), &source, Rect(0, 0, 3, 2));
    EXPECT_EQ(dest.FPixels, (std::vector<uint32_t>{7, 7, 7, 0, 0, 0, 7, 7, 7, 0, 0, 0}));
}

TEST(CanvasCopyRect, NullOrEmptySourceCanvasCopiesNothing) {
    TTestCanvas dest(2, 2, 5);
    dest.CopyRect(Rect(0, 0, 2, 2), nullptr, Rect(0, 0, 2, 2));
    // An empty vector may return a null data pointer, so this surface can lack pixels as well as
    // size.
    TTestCanvas empty(0, 0, 0);
    dest.CopyRect(Rect(0, 0, 2, 2), &empty, Rect(0, 0, 2, 2));
    EXPECT_EQ(dest.FPixels, std::vector<uint32_t>(4, 5));
    EXPECT_FALSE(dest.FChanged);
    EXPECT_EQ(empty.Width(), 0);
}

}  // namespace
