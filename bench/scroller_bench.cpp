// SPDX-License-Identifier: MIT
// The scroller's cost, measured side by side in one run: one tick of the
// window (Timer1Timer: the 800 x 356 copy out of the 2400-wide picture and the
// label text), in-process on an offscreen window, against a bare row-by-row
// memcpy of the same pixels. (Start-up and peak memory under an X server are
// measured by x_bench.py.) Ends with one "name value" line per figure.
//
//   scroller_bench [--seconds S] [--bg-dir DIR]
//   defaults: 2 s of ticks, the build's app/ folder (which holds the
//   generated BG.bmp).
#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <scrollview/Application.h>
#include <scrollview/Canvas.h>
#include "BenchStats.h"
#include "ScopedCurrentDir.h"
#include "Unit1.h"

using namespace scrollview;

namespace {

using bench::NowNs;

constexpr int kViewWidth = 800;
constexpr int kViewHeight = 356;

void Escape(const void* P) {
    asm volatile("" : : "g"(P) : "memory");
}

struct TOptions {
    double Seconds = 2;
    std::string BgDir = BG_DIR;
};

TOptions ParseOptions(int Argc, char** Argv) {
    TOptions o;
    for (int i = 1; i < Argc; ++i) {
        const std::string a = Argv[i];
        const bool more = i + 1 < Argc;
        if (a == "--seconds" && more)
            o.Seconds = std::atof(Argv[++i]);
        else if (a == "--bg-dir" && more)
            o.BgDir = Argv[++i];
    }
    return o;
}

// ---------------------------------------------------------------- one tick

struct TTickFigures {
    double TickNs = 0, MemcpyNs = 0;
    size_t Pairs = 0;
};

std::optional<TTickFigures> MeasureTick(const std::string& BgDir, double Seconds) {
    {
        TScopedCurrentDir inDir(BgDir);
        Application->CreateForm(Form1);
    }
    const int width = Form1->BGBitmap->Width();
    if (width <= kViewWidth || Form1->BGBitmap->Height() < kViewHeight) {
        std::fprintf(stderr, "tick: %s/BG.bmp is %dx%d, wider than %d needed\n", BgDir.c_str(), width,
                     Form1->BGBitmap->Height(), kViewWidth);
        return std::nullopt;
    }
    Form1->Show();
    Application->ProcessMessages();

    const TCanvas* picture = Form1->BGBitmap->Canvas();
    std::vector<uint32_t> plain(size_t(kViewWidth) * kViewHeight);
    // A message timer's tick holds the form's lock; so does this one.
    TSyncLock& lock = *Form1->SyncLock();
    int left = 0;
    auto tick = [&] {
        std::lock_guard guard(lock);
        Form1->Timer1Timer(Form1->Timer1);
    };
    auto copy = [&] {
        for (int y = 0; y < kViewHeight; ++y)
            std::memcpy(&plain[size_t(y) * kViewWidth], picture->ScanLine(y) + left, kViewWidth * 4);
        Escape(plain.data());
    };

    std::vector<int64_t> tickNs, copyNs;
    const int64_t end = NowNs() + int64_t(Seconds * 1e9);
    for (size_t i = 0; i < 200 || NowNs() < end; ++i) {
        left = left < width - kViewWidth ? left + 1 : 0;  // where the tick moves the view
        // Alternate which goes first, so neither always finds the caches warm.
        for (int turn = 0; turn < 2; ++turn) {
            const bool tickNow = (turn == 0) == (i % 2 == 0);
            const int64_t t0 = NowNs();
            tickNow ? tick() : copy();
            (tickNow ? tickNs : copyNs).push_back(NowNs() - t0);
        }
        // Let the window paint now and then, outside the timed calls.
        if (i % 50 == 49) Application->ProcessMessages();
    }

    // The tick must have done the same work before its time means anything.
    bool same =
        Form1->SourceRect.Left == left && Form1->Label1->Caption() == "SourceRect.Left = " + std::to_string(left);
    for (int y = 0; y < kViewHeight && same; ++y)
        same = !std::memcmp(Form1->Image1->Canvas()->ScanLine(y), &plain[size_t(y) * kViewWidth], kViewWidth * 4);
    Form1->Free();
    Form1 = nullptr;
    if (!same) {
        std::fprintf(stderr, "tick: the view or the label differs from the copied pixels at left %d\n", left);
        return std::nullopt;
    }
    return TTickFigures{bench::Median(tickNs), bench::Median(copyNs), tickNs.size()};
}

}  // namespace

int main(int argc, char** argv) {
    const TOptions options = ParseOptions(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application->Initialize();
    const auto tick = MeasureTick(options.BgDir, options.Seconds);

    std::vector<std::pair<std::string, double>> figures;
    if (tick) {
        std::printf("tick: %zu ticks and copies, alternating\n", tick->Pairs);
        figures.insert(figures.end(), {{"tick_ns", tick->TickNs},
                                       {"memcpy_ns", tick->MemcpyNs},
                                       {"tick_over_memcpy", bench::Ratio(tick->TickNs, tick->MemcpyNs)}});
    }
    for (const auto& [name, value] : figures) std::printf("%s %.3f\n", name.c_str(), value);
    return tick ? 0 : 1;
}
