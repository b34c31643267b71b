// SPDX-License-Identifier: MIT
// Writes the program's background picture: a landscape (sky, sun, three
// layers of hills, trees) that is pleasant to watch scroll, with a strip of
// column codes in its bottom rows (BgEncoding.h) so tests can tell from a
// screenshot which picture column is on screen. 24-bit bottom-up BMP.
//
// Usage: make_bg OUTPUT [WIDTH]   (WIDTH defaults to 2400; height is 356)
#include "BgEncoding.h"
#include "BmpWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kHeight = 356;
constexpr int kDefaultWidth = 2400;

struct Picture {
    int Width = 0;
    std::vector<bg::Rgb> Pixels;  // top-down, row-major
    bg::Rgb& At(int x, int y) { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

std::uint8_t Clamp(double v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
}

bg::Rgb Mix(bg::Rgb a, bg::Rgb b, double t) {
    return {Clamp(a.R + (b.R - a.R) * t), Clamp(a.G + (b.G - a.G) * t), Clamp(a.B + (b.B - a.B) * t)};
}

// Height of a hill layer's ridge (top-down row) at column x.
double Ridge(double x, double base, double a1, double f1, double a2, double f2, double a3, double f3, double phase) {
    return base + a1 * std::sin(x * f1 + phase) + a2 * std::sin(x * f2 + 2 * phase) + a3 * std::sin(x * f3 + 3 * phase);
}

void PaintSky(Picture& p) {
    const bg::Rgb top{38, 64, 140}, horizon{250, 196, 150};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < p.Width; ++x) p.At(x, y) = Mix(top, horizon, std::min(1.0, y / 250.0));
}

void PaintSun(Picture& p, double cx, double cy, double r) {
    const bg::Rgb core{255, 236, 170};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < p.Width; ++x) {
            double d = std::hypot(x - cx, y - cy);
            if (d <= r)
                p.At(x, y) = core;
            else if (d < 3 * r)  // soft glow fading out over two radii
                p.At(x, y) = Mix(p.At(x, y), core, 0.45 * (1 - (d - r) / (2 * r)));
        }
}

void PaintHills(Picture& p, bg::Rgb ridgeColour, bg::Rgb footColour, double base, double amp, double freq,
                double phase) {
    for (int x = 0; x < p.Width; ++x) {
        double top = Ridge(x, base, amp, freq, amp * 0.5, freq * 2.7, amp * 0.2, freq * 7.3, phase);
        for (int y = std::max(0, static_cast<int>(top)); y < kHeight; ++y)
            p.At(x, y) = Mix(ridgeColour, footColour, (y - top) / (kHeight - top));
    }
}

// Simple triangular trees standing on the nearest hill layer.
void PaintTrees(Picture& p, double base, double amp, double freq, double phase) {
    const bg::Rgb trunk{70, 45, 30}, crown{22, 70, 36};
    for (int i = 0, cx = 37; cx < p.Width; ++i, cx += 53 + (i * 37) % 61) {
        double ground = Ridge(cx, base, amp, freq, amp * 0.5, freq * 2.7, amp * 0.2, freq * 7.3, phase) + 4;
        int h = 22 + (i * 13) % 18, halfW = 6 + (i * 7) % 5;
        for (int y = 0; y < h; ++y) {
            int row = static_cast<int>(ground) - y;
            if (row < 0 || row >= kHeight) continue;
            int w = y < 5 ? 1 : halfW * (h - y) / (h - 4);
            for (int dx = -w; dx <= w; ++dx) {
                int x = cx + dx;
                if (x >= 0 && x < p.Width) p.At(x, row) = y < 5 ? trunk : crown;
            }
        }
    }
}

void PaintColumnCodes(Picture& p) {
    for (int y = kHeight - bg::kCodeRows; y < kHeight; ++y)
        for (int x = 0; x < p.Width; ++x) p.At(x, y) = bg::EncodeColumn(x);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT [WIDTH]\n", argv[0]);
        return 2;
    }
    Picture p;
    p.Width = argc == 3 ? std::atoi(argv[2]) : kDefaultWidth;
    if (p.Width < 1 || p.Width > bg::kMaxCodedWidth) {
        std::fprintf(stderr, "WIDTH must be 1..%d\n", bg::kMaxCodedWidth);
        return 2;
    }
    p.Pixels.resize(static_cast<size_t>(p.Width) * kHeight);

    PaintSky(p);
    PaintSun(p, 520, 105, 36);
    PaintHills(p, {132, 120, 170}, {170, 150, 175}, 185, 28, 0.0041, 0.0);
    PaintHills(p, {78, 128, 96}, {96, 140, 90}, 248, 18, 0.0068, 1.3);
    PaintHills(p, {44, 96, 50}, {60, 84, 40}, 296, 12, 0.0113, 2.1);
    PaintTrees(p, 296, 12, 0.0113, 2.1);
    PaintColumnCodes(p);

    const auto pixel = [&p](int x, int y) {
        const bg::Rgb c = p.At(x, y);
        return std::uint32_t{c.R} << 16 | std::uint32_t{c.G} << 8 | c.B;
    };
    if (!WriteFile(argv[1], EncodeBmp24(p.Width, kHeight, pixel))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
