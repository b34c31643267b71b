// SPDX-License-Identifier: MIT
#include "WindowStartup.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "BenchStats.h"

namespace {

using bench::NowNs;

// Measures how long programs take to show a window, and their peak memory, on a private X server.
// TimeWindowStartups checks that everything needed can be executed, starts Xvfb, connects to it
// and listens for windows being mapped on the root. Launch then forks one program at a time, waits
// for its titled window, ends it and reads its usage. The one display connection is shared by all
// launches, so each must first discard events left by the one before.
constexpr int64_t kShowTimeoutNs = 15000000000LL;

// Walks PATH entry by entry; the min turns "not found" into the string's end. For "/usr/bin:/bin"
// the entries end at 8 and 13, then from becomes 14, past the size, and the loop stops.
bool OnPath(const char* name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t from = 0; from <= dirs.size();) {
        const size_t to = std::min(dirs.find(':', from), dirs.size());
        if (!access((dirs.substr(from, to - from) + "/" + name).c_str(), X_OK)) return true;
        from = to + 1;
    }
    return false;
}

// Meant for a forked child: it redirects the calling process's own stdout and stderr, keeping the
// child's messages out of the benchmark's output.
void SilenceOutput() {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
}

// A private X server on a display it picks itself (-displayfd).
class TXvfb {
public:
    ~TXvfb() {
        // Without this guard a pid_ of -1 would make kill signal every process the user may
        // signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The display number, or -1.
    int Start() {
        int fds[2];
        if (pipe(fds)) return -1;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            SilenceOutput();
            // The write end is left inheritable, so its number is still valid in Xvfb after the
            // exec.
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                   (char*)nullptr);
            _exit(127);
        }
        // The parent must drop its copy of the write end, or read would never see end of file when
        // Xvfb exits without reporting a display.
        close(fds[1]);
        std::string text;
        // Xvfb writes its display number and a newline once it is ready, so "7\n" returns 7. The
        // 10 s limit applies to each byte; a timeout or end of file before the first digit gives
        // -1.
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') text += c;
        close(fds[0]);
        return text.empty() ? -1 : std::atoi(text.c_str());
    }

private:
    pid_t pid_ = -1;
};

// Xlib's default handler ends the process. A window may vanish between its MapNotify and the title
// query, and that error must not stop the benchmark.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

bool Titled(Display* dpy, Window w, const std::string& title) {
    char* name = nullptr;
    const bool match = XFetchName(dpy, w, &name) && name && title == name;
    if (name) XFree(name);
    return match;
}

// One start: the time from fork until a child of the root titled as asked is
// mapped (with no window manager that makes it viewable), then 300 ms to paint,
// SIGTERM, and the peak RSS from wait4.
std::optional<TStartupFigures> Launch(Display* dpy, const std::string& displayName, const TStartupCase& c,
                                      const std::string& cwd) {
    const Window root = DefaultRootWindow(dpy);
    // The sync brings in what the server still has to send, and the loop throws it away, so a
    // window of an earlier launch cannot count for this one.
    XSync(dpy, False);
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
    }
    // Taken before the fork, so process creation and exec are part of the figure.
    const int64_t t0 = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str())) _exit(126);
        setenv("DISPLAY", displayName.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        SilenceOutput();
        std::vector<char*> args;
        for (const std::string& a : c.Command) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit skips the parent's exit handlers and does not flush its copied stdio buffers a
        // second time.
        _exit(127);
    }
    std::optional<int64_t> shown;
    std::vector<Window> untitled;  // mapped before their title was readable
    bool exited = false;
    while (!shown && !exited && NowNs() - t0 < kShowTimeoutNs) {
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        // Waits at most 20 ms, so that titles are retried and an early exit is noticed even when
        // no event arrives.
        poll(&p, 1, 20);
        while (!shown && XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type != MapNotify || e.xmap.event != root) continue;
            if (Titled(dpy, e.xmap.window, c.WindowTitle))
                shown = NowNs();
            else
                untitled.push_back(e.xmap.window);
        }
        // A title set after mapping brings no event under the selected mask, so the windows seen
        // so far are asked again on each pass.
        for (Window w : untitled)
            if (!shown && Titled(dpy, w, c.WindowTitle)) shown = NowNs();
        exited = !shown && waitpid(pid, nullptr, WNOHANG) == pid;
    }
    // The child has already been reaped here, so its pid must not be signalled or waited for
    // again.
    if (exited) return std::nullopt;
    // A timeout also passes through here, so that the program is ended and reaped before nothing
    // is returned.
    usleep(300000);
    kill(pid, SIGTERM);
    rusage ru{};
    int status = 0;
    wait4(pid, &status, 0, &ru);
    if (!shown) return std::nullopt;
    // Nanoseconds become milliseconds, and Linux reports ru_maxrss in KiB: 250000000 ns gives 250
    // ms, and 51200 gives 50 MB.
    return TStartupFigures{(*shown - t0) / 1e6, ru.ru_maxrss / 1024.0};
}

}  // namespace

std::optional<std::vector<TStartupFigures>> TimeWindowStartups(const std::vector<TStartupCase>& cases,
                                                               const std::string& cwd, int runs) {
    if (!OnPath("Xvfb")) {
        std::printf("start-up: Xvfb not found, start-up figures skipped\n");
        return std::nullopt;
    }
    for (const TStartupCase& c : cases)
        if (access(c.Command[0].c_str(), X_OK)) {
            std::printf("start-up: %s not found, start-up figures skipped\n", c.Command[0].c_str());
            return std::nullopt;
        }
    TXvfb xvfb;
    const int number = xvfb.Start();
    const std::string displayName = ":" + std::to_string(number);
    Display* dpy = nullptr;
    // Up to 50 tries, 100 ms apart, give the server about 5 s to accept a connection. A number of
    // -1 skips the loop and ends in the message below.
    for (int attempt = 0; number >= 0 && attempt < 50 && !dpy; ++attempt)
        if (!(dpy = XOpenDisplay(displayName.c_str()))) usleep(100000);
    if (!dpy) {
        std::printf("start-up: could not start or reach Xvfb, start-up figures skipped\n");
        return std::nullopt;
    }
    XSetErrorHandler(IgnoreXError);
    // With this mask the root reports the mapping of its direct children, which Launch waits for.
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);

    std::vector<std::vector<double>> ms(cases.size()), rss(cases.size());
    std::optional<std::vector<TStartupFigures>> result;
    // The cases take turns within each run, A B A B rather than A A B B, so a slow spell of the
    // machine does not fall on one case alone.
    for (int run = 0; run < runs; ++run)
        for (size_t i = 0; i < cases.size(); ++i) {
            const auto r = Launch(dpy, displayName, cases[i], cwd);
            if (!r) {
                std::printf("start-up: %s showed no window \"%s\" within 15 s\n", cases[i].Command[0].c_str(),
                            cases[i].WindowTitle.c_str());
                XCloseDisplay(dpy);
                // One failed launch discards the figures of all cases.
                return std::nullopt;
            }
            ms[i].push_back(r->Ms);
            rss[i].push_back(r->PeakRssMb);
        }
    XCloseDisplay(dpy);
    result.emplace();
    // The two medians are taken separately and may come from different runs. For an even count the
    // lower middle value is used: 200, 210, 220 and 230 ms give 210.
    for (size_t i = 0; i < cases.size(); ++i) result->push_back({bench::Median(ms[i]), bench::Median(rss[i])});
    return result;
}
