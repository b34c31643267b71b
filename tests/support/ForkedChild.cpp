// SPDX-License-Identifier: MIT
#include "ForkedChild.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

// ThreadSanitizer waits a second at exit while other threads run, and a
// forked child's runtime still counts the parent's threads: without this every
// child would take that second to exit.
extern "C" const char* __tsan_default_options() {  // NOLINT(readability-identifier-naming): its fixed name
    return "atexit_sleep_ms=0";
}

namespace {

using TClock = std::chrono::steady_clock;

int gReportFd = -1;  // the child's end of the pipe
bool gFailed = false;

}  // namespace

TForkedChild ForkChild() {
    int fds[2];
    // A Pid of -1 makes AwaitChild report a failed fork without touching any descriptor.
    if (pipe(fds) != 0) return {-1, -1, {}};
    // Nothing buffered before the fork is written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        gReportFd = fds[1];
        gFailed = false;
        return {0, -1, {}};
    }
    const TClock::time_point forkedAt = TClock::now();
    // The parent must drop its copy of the write end, or AwaitChild would never see the report
    // end.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {-1, -1, {}};
    }
    return {pid, fds[0], forkedAt};
}

void ChildExpect(bool Ok, const std::string& What) {
    if (Ok) return;
    // Set before writing, so ChildStatus still gives 1 if the pipe takes nothing.
    gFailed = true;
    const std::string line = What + "\n";
    for (size_t done = 0; done < line.size();) {
        // A write may take only part of the line; the next pass goes on from done.
        const ssize_t n = write(gReportFd, line.data() + done, line.size() - done);
        if (n <= 0 && errno != EINTR) break;
        if (n > 0) done += size_t(n);
    }
}

int ChildStatus() {
    return gFailed ? 1 : 0;
}

TChildEnd AwaitChild(const TForkedChild& Child, std::chrono::milliseconds Limit) {
    TChildEnd end;
    // Also keeps 0 and -1 away from waitpid, which would take them to mean a whole group of
    // children.
    if (Child.Pid <= 0) {
        end.Report = "fork failed";
        return end;
    }
    const TClock::time_point deadline = TClock::now() + Limit;
    // Time left until the one deadline both loops share, held at 0 because poll takes a negative
    // timeout as no limit.
    auto left = [&] {
        return std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count());
    };
    // The report ends when the child's end of the pipe closes: at its exit.
    char buffer[512];
    for (;;) {
        pollfd fd{Child.ReportFd, POLLIN, 0};
        const int ready = poll(&fd, 1, int(left()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = read(Child.ReportFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        end.Report.append(buffer, size_t(n));
    }
    close(Child.ReportFd);
    int status = 0;
    for (;;) {
        // The pipe can close before the child has fully ended, so this asks without blocking. It
        // comes before the limit check: a child that has already ended is not called hung, even if
        // reading the report used up all the time.
        const pid_t done = waitpid(Child.Pid, &status, WNOHANG);
        if (done == Child.Pid) break;
        if (done < 0 && errno != EINTR) {
            end.Report += "no such child to wait for\n";
            return end;
        }
        if (left() == 0) {
            kill(Child.Pid, SIGKILL);
            // Blocking is fine here, as SIGKILL cannot be caught or ignored; the wait keeps the
            // child from staying a zombie.
            waitpid(Child.Pid, &status, 0);
            end.Hung = true;
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    end.Took = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Child.ForkedAt);
    end.Exited = WIFEXITED(status);
    // A child ended by a signal keeps Status at -1 and Exited false.
    if (end.Exited) end.Status = WEXITSTATUS(status);
    return end;
}

::testing::AssertionResult EndedCleanly(const TChildEnd& End) {
    if (End.Hung) return ::testing::AssertionFailure() << "the child hung and was killed; its report:\n" << End.Report;
    if (!End.Exited) return ::testing::AssertionFailure() << "the child did not exit; its report:\n" << End.Report;
    // A non-empty report fails even with status 0, as when a child records a failure and then
    // leaves with _exit(0).
    if (End.Status != 0 || !End.Report.empty())
        return ::testing::AssertionFailure() << "the child left with status " << End.Status << "; its report:\n"
                                             << End.Report;
    return ::testing::AssertionSuccess();
}
