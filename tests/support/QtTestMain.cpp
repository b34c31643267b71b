// SPDX-License-Identifier: MIT
// Test entry for everything that needs the UI: Qt's offscreen platform, one
// application object, and a watchdog so a hung event loop fails the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <scrollview/Application.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(120));
        std::fprintf(stderr, "watchdog: tests still running after 120 s\n");
        std::abort();
    }).detach();
    Application->Initialize();
    return RUN_ALL_TESTS();
}
