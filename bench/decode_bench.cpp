// SPDX-License-Identifier: MIT
// Decoding a 2400 x 356 24-bit BMP with our decoder against Qt's reader, and an 800 x 356
// CopyRect against a bare row-by-row memcpy, measured side by side in one run. Ends with one
// "name value" line per figure.
#include <QByteArray>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <scrollview/Bitmap.h>
#include <scrollview/BmpDecoder.h>
#include "BenchStats.h"
#include "BmpWriter.h"

using namespace scrollview;

namespace {

using TClock = std::chrono::steady_clock;

void Escape(const void* P) {
    asm volatile("" : : "g"(P) : "memory");
}

// A 24-bit bottom-up BMP with a colour pattern that varies along both axes.
std::vector<uint8_t> MakeBmp(int Width, int Height) {
    return EncodeBmp24(Width, Height, [Height](int X, int Y) {
        const int stored = Height - 1 - Y;  // the row's place in the file, counted from the bottom
        return (uint32_t(X ^ stored) & 0xFF) << 16 | (uint32_t(stored * 3) & 0xFF) << 8 | (uint32_t(X) & 0xFF);
    });
}

double Ms(TClock::duration D) {
    return std::chrono::duration<double, std::milli>(D).count();
}

// Runs `A` and `B` alternately `Rounds` times, each round timing `Reps` calls; returns the medians
// of the per-call times in milliseconds.
template <class TA, class TB>
std::pair<double, double> SideBySide(int Rounds, int Reps, TA A, TB B) {
    std::vector<double> ta, tb;
    for (int r = 0; r < Rounds; ++r) {
        auto t0 = TClock::now();
        for (int i = 0; i < Reps; ++i) A(i);
        auto t1 = TClock::now();
        for (int i = 0; i < Reps; ++i) B(i);
        auto t2 = TClock::now();
        ta.push_back(Ms(t1 - t0) / Reps);
        tb.push_back(Ms(t2 - t1) / Reps);
    }
    return {bench::Median(ta), bench::Median(tb)};
}

}  // namespace

int main() {
    const std::vector<uint8_t> file = MakeBmp(2400, 356);

    // Both decoders must agree before their speeds mean anything.
    const TBmpImage ours = DecodeBmp(file.data(), file.size());
    const QImage qt = QImage::fromData(file.data(), int(file.size()), "BMP").convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < ours.Height; ++y)
        if (std::memcmp(qt.constScanLine(y), &ours.Pixels[size_t(y) * ours.Width], size_t(ours.Width) * 4) != 0) {
            std::fprintf(stderr, "decoders disagree on row %d\n", y);
            return 1;
        }

    const auto [decodeOurs, decodeQt] = SideBySide(
        15, 10,
        [&](int) {
            const TBmpImage image = DecodeBmp(file.data(), file.size());
            Escape(image.Pixels.data());
        },
        [&](int) {
            const QImage image = QImage::fromData(file.data(), int(file.size()), "BMP");
            Escape(image.constBits());
        });

    TBitmap background, view;
    background.SetSize(2400, 356);
    for (int y = 0; y < 356; ++y)
        std::memcpy(background.Canvas()->ScanLine(y), &ours.Pixels[size_t(y) * 2400], 2400 * 4);
    view.SetSize(800, 356);
    TCanvas* from = background.Canvas();
    TCanvas* to = view.Canvas();
    std::vector<uint32_t> plain(800 * 356);
    const auto [copyRect, copyMemcpy] = SideBySide(
        31, 200,
        [&](int I) {
            const int left = I % 1600;
            to->CopyRect(Rect(0, 0, 800, 356), from, Rect(left, 0, left + 800, 356));
            Escape(to->ScanLine(0));
        },
        [&](int I) {
            const int left = I % 1600;
            for (int y = 0; y < 356; ++y) std::memcpy(&plain[size_t(y) * 800], from->ScanLine(y) + left, 800 * 4);
            Escape(plain.data());
        });

    std::printf("decode_ours_ms %.4f\n", decodeOurs);
    std::printf("decode_qt_ms %.4f\n", decodeQt);
    std::printf("decode_ratio_ours_over_qt %.3f\n", decodeOurs / decodeQt);
    std::printf("copyrect_ms %.4f\n", copyRect);
    std::printf("memcpy_ms %.4f\n", copyMemcpy);
    std::printf("copy_ratio_over_memcpy %.3f\n", copyRect / copyMemcpy);
    return 0;
}
