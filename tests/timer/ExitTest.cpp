// SPDX-License-Identifier: MIT
// Process exit with live events must neither hang nor crash, including an
// exit called from inside a callback on the service thread. Each case runs in
// a freshly started copy of the test binary.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <scrollview/TimeService.h>
#include "Watchdog.h"

namespace {

std::atomic<int> gTicks{0};

void CountTick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    ++gTicks;
}

void ExitAtThirdTick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    if (++gTicks == 3) std::exit(7);
}

void RunThenExit(LPTIMECALLBACK Proc) {
    static TWatchdog watchdog;  // outlives the exit handlers' work below
    for (int i = 0; i < 10; ++i) timeSetEvent(1 + i, 1, Proc, 0, TIME_PERIODIC);
    while (gTicks < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::exit(7);
}

std::atomic<bool> gCallbackRunning{false};

// Exits while a callback is inside its first tick, which lasts `Hold`.
void ExitDuringACallbackThatHolds(std::chrono::milliseconds Hold) {
    static TWatchdog watchdog;
    static std::chrono::milliseconds hold;
    hold = Hold;
    timeSetEvent(
        1, 1,
        [](uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
            if (gCallbackRunning.exchange(true)) return;
            std::this_thread::sleep_for(hold);
            std::fputs("the callback returned\n", stderr);
        },
        0, TIME_PERIODIC);
    while (!gCallbackRunning) std::this_thread::yield();
    std::exit(7);
}

void ThrowAtFirstTick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    throw std::runtime_error("out of a callback");
}

void StartThrowingEventAndWait() {
    timeSetEvent(1, 1, ThrowAtFirstTick, 0, TIME_PERIODIC);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::exit(0);  // not reached: the exception ends the process first
}

TEST(ServiceExit, AnExceptionOutOfACallbackAbortsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartThrowingEventAndWait(), ::testing::KilledBySignal(SIGABRT), "");
}

// Exit waits for a running callback, but no longer than its grace of 2 s:
// one that returns within it completes; one that never returns is left.
TEST(ServiceExit, ExitWaitsForARunningCallbackUpToItsGrace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using std::chrono::milliseconds;
    EXPECT_EXIT(ExitDuringACallbackThatHolds(milliseconds(300)), ::testing::ExitedWithCode(7), "the callback returned");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(ExitDuringACallbackThatHolds(milliseconds(3600 * 1000)), ::testing::ExitedWithCode(7), "");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, milliseconds(2000));
    EXPECT_LT(took, milliseconds(15000)) << "exit did not give up on the callback";
}

TEST(ServiceExit, ExitsCleanlyWithLiveEvents) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunThenExit(CountTick), ::testing::ExitedWithCode(7), "");
}

TEST(ServiceExit, ExitsCleanlyWhenACallbackCallsExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunThenExit(ExitAtThirdTick), ::testing::ExitedWithCode(7), "");
}

}  // namespace
