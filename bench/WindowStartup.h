// SPDX-License-Identifier: MIT
#pragma once
// Times programs from their start until their window is mapped on a private
// Xvfb, and reads their peak resident memory.
#include <optional>
#include <string>
#include <vector>

struct TStartupFigures {
    double Ms = 0;         // fork to the window being mapped, median of the runs
    double PeakRssMb = 0;  // peak RSS at exit (SIGTERM 300 ms after mapping), median
};

struct TStartupCase {
    std::vector<std::string> Command;  // argv, Command[0] a path
    std::string WindowTitle;           // the window that counts as shown
};

// Runs every case `runs` times in `cwd`, taking turns, each on the same Xvfb.
// Returns one entry per case, or nothing (with a message on stdout saying
// why) when Xvfb is missing, cannot start, or a window does not show up.
std::optional<std::vector<TStartupFigures>> TimeWindowStartups(const std::vector<TStartupCase>& cases,
                                                               const std::string& cwd, int runs);
