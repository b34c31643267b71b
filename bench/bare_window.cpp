// SPDX-License-Identifier: MIT
// The yardstick program for the benchmarks under an X server: a bare Qt
// window laid out like the program's, reading BG.bmp from the current folder
// and drawing the 800 x 356 view from it on a 10 ms precise QTimer.
//
//   bare_window [--label] [--still]
//   --label  a QLabel rewritten and resized on every tick, as the program's is
//   --still  no timer: the window only opens and shows the first view
// On SIGUSR1 it prints "ticks N left L" (ticks so far, the view's left edge)
// on stdout; on SIGTERM the same, then it ends with status 0.
#include <QApplication>
#include <QImage>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "BareView.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int Signal) {
    const char c = char(Signal);
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
    bool withLabel = false, still = false;
    for (int i = 1; i < argc; ++i) {
        withLabel |= !std::strcmp(argv[i], "--label");
        still |= !std::strcmp(argv[i], "--still");
    }
    QApplication app(argc, argv);
    const QImage picture("BG.bmp");
    if (picture.width() <= TBareView::kWidth) {
        std::fprintf(stderr, "bare_window: no usable BG.bmp in the current folder\n");
        return 1;
    }
    TBareWindow window(picture, withLabel);

    // Signals reach the event loop through a pipe, so that the count is read
    // and printed on the UI thread between two ticks.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK)) return 1;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char c;
        while (read(signalPipe[0], &c, 1) == 1) {
            std::printf("ticks %lld left %d\n", (long long)window.Ticks(), window.Left());
            std::fflush(stdout);
            if (c == SIGTERM) app.quit();
        }
    });

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] { window.Advance(); });
    if (!still) timer.start(10);
    window.show();
    return app.exec();
}
