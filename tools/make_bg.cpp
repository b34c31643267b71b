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

struct TPicture {
    int Width = 0;
    std::vector<bg::TRgb> Pixels;  // top-down, row-major
    bg::TRgb& At(int X, int Y) { return Pixels[static_cast<size_t>(Y) * Width + X]; }
};

std::uint8_t Clamp(double V) {
    return static_cast<std::uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V + 0.5);
}

bg::TRgb Mix(bg::TRgb A, bg::TRgb B, double T) {
    return {Clamp(A.R + (B.R - A.R) * T), Clamp(A.G + (B.G - A.G) * T), Clamp(A.B + (B.B - A.B) * T)};
}

// Height of a hill layer's ridge (top-down row) at column x.
double Ridge(double X, double Base, double A1, double F1, double A2, double F2, double A3, double F3, double Phase) {
    return Base + A1 * std::sin(X * F1 + Phase) + A2 * std::sin(X * F2 + 2 * Phase) + A3 * std::sin(X * F3 + 3 * Phase);
}

void PaintSky(TPicture& P) {
    const bg::TRgb top{38, 64, 140}, horizon{250, 196, 150};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < P.Width; ++x) P.At(x, y) = Mix(top, horizon, std::min(1.0, y / 250.0));
}

void PaintSun(TPicture& P, double Cx, double Cy, double R) {
    const bg::TRgb core{255, 236, 170};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < P.Width; ++x) {
            double d = std::hypot(x - Cx, y - Cy);
            if (d <= R)
                P.At(x, y) = core;
            else if (d < 3 * R)  // soft glow fading out over two radii
                P.At(x, y) = Mix(P.At(x, y), core, 0.45 * (1 - (d - R) / (2 * R)));
        }
}

void PaintHills(TPicture& P, bg::TRgb RidgeColour, bg::TRgb FootColour, double Base, double Amp, double Freq,
                double Phase) {
    for (int x = 0; x < P.Width; ++x) {
        double top = Ridge(x, Base, Amp, Freq, Amp * 0.5, Freq * 2.7, Amp * 0.2, Freq * 7.3, Phase);
        for (int y = std::max(0, static_cast<int>(top)); y < kHeight; ++y)
            P.At(x, y) = Mix(RidgeColour, FootColour, (y - top) / (kHeight - top));
    }
}

// Simple triangular trees standing on the nearest hill layer.
void PaintTrees(TPicture& P, double Base, double Amp, double Freq, double Phase) {
    const bg::TRgb trunk{70, 45, 30}, crown{22, 70, 36};
    for (int i = 0, cx = 37; cx < P.Width; ++i, cx += 53 + (i * 37) % 61) {
        double ground = Ridge(cx, Base, Amp, Freq, Amp * 0.5, Freq * 2.7, Amp * 0.2, Freq * 7.3, Phase) + 4;
        int h = 22 + (i * 13) % 18, halfW = 6 + (i * 7) % 5;
        for (int y = 0; y < h; ++y) {
            int row = static_cast<int>(ground) - y;
            if (row < 0 || row >= kHeight) continue;
            int w = y < 5 ? 1 : halfW * (h - y) / (h - 4);
            for (int dx = -w; dx <= w; ++dx) {
                int x = cx + dx;
                if (x >= 0 && x < P.Width) P.At(x, row) = y < 5 ? trunk : crown;
            }
        }
    }
}

void PaintColumnCodes(TPicture& P) {
    for (int y = kHeight - bg::kCodeRows; y < kHeight; ++y)
        for (int x = 0; x < P.Width; ++x) P.At(x, y) = bg::EncodeColumn(x);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT [WIDTH]\n", argv[0]);
        return 2;
    }
    TPicture p;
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

    const auto pixel = [&p](int X, int Y) {
        const bg::TRgb c = p.At(X, Y);
        return std::uint32_t{c.R} << 16 | std::uint32_t{c.G} << 8 | c.B;
    };
    if (!WriteFile(argv[1], EncodeBmp24(p.Width, kHeight, pixel))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
