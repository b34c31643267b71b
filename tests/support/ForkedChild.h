// SPDX-License-Identifier: MIT
#pragma once
// Runs part of a test in a copy of the test process made by fork(). The child
// records failed checks with ChildExpect on a pipe the parent reads, and
// leaves as the test chooses: _exit(ChildStatus()) skips every exit handler,
// std::exit(ChildStatus()) runs them as a return from main would. The parent
// waits for it with a limit, so a child that hangs fails the test instead of
// hanging it.
#include <sys/types.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

// ThreadSanitizer's runtime cannot start a thread in a child of a process
// that has threads (it refuses, and told not to, it takes the new thread for
// one of the parent's, whose stack the child reuses, and dies), so under it
// such a child checks only what needs no thread of its own.
#if defined(__SANITIZE_THREAD__)
#define SCROLLVIEW_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SCROLLVIEW_TSAN 1
#endif
#endif
#ifdef SCROLLVIEW_TSAN
constexpr bool kChildMayStartThreads = false;
#else
constexpr bool kChildMayStartThreads = true;
#endif

// AddressSanitizer's allocator (this compiler's runtime) does not hold its
// locks across fork(): a child forked while another thread of the parent is
// inside it inherits the lock taken, and its first allocation that needs the
// lock (a new thread's set-up does) blocks for good. Children forked among
// threads that allocate check only what needs no thread of their own there.
#if defined(__SANITIZE_ADDRESS__)
#define SCROLLVIEW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCROLLVIEW_ASAN 1
#endif
#endif
#ifdef SCROLLVIEW_ASAN
constexpr bool kChildOfABusyForkMayStartThreads = false;
#else
constexpr bool kChildOfABusyForkMayStartThreads = kChildMayStartThreads;
#endif

struct TForkedChild {
    pid_t Pid = 0;      // 0 in the child
    int ReportFd = -1;  // the parent's end of the report pipe
    std::chrono::steady_clock::time_point ForkedAt{};
};

// Forks. Returns Pid 0 in the child, and in the parent the child's pid and
// report pipe, to be passed to AwaitChild.
TForkedChild ForkChild();

// In the child: records a failure on the report pipe when `Ok` is false.
void ChildExpect(bool Ok, const std::string& What);
// In the child: 0, or 1 once a check has failed.
int ChildStatus();

struct TChildEnd {
    bool Exited = false;                // left by exit or _exit, within the limit
    int Status = -1;                    // its exit status, when Exited
    bool Hung = false;                  // still running at the limit, then killed
    std::string Report;                 // the failures it recorded, one a line
    std::chrono::milliseconds Took{0};  // from the return of ForkChild to its end
};

// In the parent: reads the child's report and waits for its end, for at most
// `Limit`; a child still running then is killed.
TChildEnd AwaitChild(const TForkedChild& Child, std::chrono::milliseconds Limit = std::chrono::seconds(20));

// Success for a child that left with status 0 and reported no failure.
::testing::AssertionResult EndedCleanly(const TChildEnd& End);
