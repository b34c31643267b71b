// SPDX-License-Identifier: MIT
// The scroller's cost, measured side by side in one run:
//  - one tick of the window (Timer1Timer: the 800 x 356 copy out of the
//    2400-wide picture and the label text), in-process on an offscreen window,
//    against a bare row-by-row memcpy of the same pixels;
//  - the program's start-up time until its window is mapped on an X server,
//    and its peak resident memory, against the same picture shown by a bare
//    Qt window (this executable started with --bare-window).
// Ends with one "name value" line per figure.
//
//   scroller_bench [--seconds S] [--program PATH] [--bg-dir DIR] [--runs N]
//   defaults: 2 s of ticks, the scrollview built beside this bench, the
//   build's app/ folder (which holds the generated BG.bmp), 5 start-ups each.
#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <scrollview/Application.h>
#include <scrollview/Canvas.h>
#include "BareView.h"
#include "BenchStats.h"
#include "ScopedCurrentDir.h"
#include "Unit1.h"
#ifdef HAVE_X11
#include "WindowStartup.h"
#endif

namespace {

using bench::NowNs;

constexpr int kViewWidth = 800;
constexpr int kViewHeight = 356;
const char* const kBareTitle = "BareWindow";

void Escape(const void* p) {
    asm volatile("" : : "g"(p) : "memory");
}

struct TOptions {
    double Seconds = 2;
    std::string Program = SCROLLVIEW_EXE;
    std::string BgDir = BG_DIR;
    int Runs = 5;
    bool BareWindow = false;
};

TOptions ParseOptions(int argc, char** argv) {
    TOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--seconds" && more)
            o.Seconds = std::atof(argv[++i]);
        else if (a == "--program" && more)
            o.Program = argv[++i];
        else if (a == "--bg-dir" && more)
            o.BgDir = argv[++i];
        else if (a == "--runs" && more)
            o.Runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--bare-window")
            o.BareWindow = true;
    }
    return o;
}

// The yardstick program: the window's size and the view's place, the picture
// read from BG.bmp in the current folder, drawn by plain Qt.
int RunBareWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(kBareTitle);
    window.resize(894, 501);
    auto* view = new TBareView(QImage("BG.bmp"), &window);
    view->move(36, 16);
    window.show();
    return app.exec();
}

// ---------------------------------------------------------------- one tick

struct TTickFigures {
    double TickNs = 0, MemcpyNs = 0;
    size_t Pairs = 0;
};

std::optional<TTickFigures> MeasureTick(const std::string& bgDir, double seconds) {
    {
        TScopedCurrentDir inDir(bgDir);
        Application->CreateForm(Form1);
    }
    const int width = Form1->BGBitmap->Width();
    if (width <= kViewWidth || Form1->BGBitmap->Height() < kViewHeight) {
        std::fprintf(stderr, "tick: %s/BG.bmp is %dx%d, wider than %d needed\n", bgDir.c_str(), width,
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
    const int64_t end = NowNs() + int64_t(seconds * 1e9);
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

#ifdef HAVE_X11
// The program and the bare window, from the folder that holds BG.bmp.
std::optional<std::vector<TStartupFigures>> MeasureStartups(const TOptions& o) {
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    return TimeWindowStartups({{{o.Program}, "Form1"}, {{self, "--bare-window"}, kBareTitle}}, o.BgDir, o.Runs);
}
#else
struct TStartupFigures {
    double Ms = 0, PeakRssMb = 0;
};
std::optional<std::vector<TStartupFigures>> MeasureStartups(const TOptions&) {
    std::printf("start-up: built without Xlib, start-up figures skipped\n");
    return std::nullopt;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const TOptions options = ParseOptions(argc, argv);
    if (options.BareWindow) return RunBareWindow(argc, argv);

    // Start-ups first, while this process has no threads of its own to fork.
    const auto startup = MeasureStartups(options);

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
    if (startup) {
        const TStartupFigures& program = (*startup)[0];
        const TStartupFigures& bare = (*startup)[1];
        std::printf("start-up: median of %d runs each, until the window is mapped on Xvfb\n", options.Runs);
        figures.insert(figures.end(), {{"startup_ms", program.Ms},
                                       {"peak_rss_mb", program.PeakRssMb},
                                       {"bare_qt_startup_ms", bare.Ms},
                                       {"bare_qt_peak_rss_mb", bare.PeakRssMb},
                                       {"startup_over_bare_qt", bench::Ratio(program.Ms, bare.Ms)},
                                       {"peak_rss_over_bare_qt", bench::Ratio(program.PeakRssMb, bare.PeakRssMb)}});
    }
    for (const auto& [name, value] : figures) std::printf("%s %.3f\n", name.c_str(), value);
    return tick ? 0 : 1;
}
