// SPDX-License-Identifier: MIT
// Test entry for everything that needs the UI: Qt's offscreen platform, one
// application object, and a watchdog so a hung event loop fails the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <scrollview/Application.h>
#include "Watchdog.h"

using namespace scrollview;

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    TWatchdog watchdog(std::chrono::seconds(120));
    Application->Initialize();
    return RUN_ALL_TESTS();
}
