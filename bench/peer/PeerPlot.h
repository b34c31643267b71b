// SPDX-License-Identifier: MIT
#pragma once
// The peer benchmark's picture: CPU per second and wake-ups per second of
// each timer against the number of timers, both axes on a log scale.
#include <cstdint>
#include <string>
#include <vector>

namespace peer {

struct TPlotPoint {
    double Count;  // timers
    double CpuMsPerS;
    double WakeupsPerS;
};

struct TPlotLine {
    std::string Name;
    uint32_t Rgb;
    std::vector<TPlotPoint> Points;  // by count; a NaN value (not measured) leaves a gap in the line
    bool HaveOneMs = false;          // one timer of 1 ms, drawn as an open marker at one timer
    TPlotPoint OneMs{};
};

// Writes the picture to `Path`; false when it could not be written.
bool DrawPeerPlot(const std::string& Path, const std::string& Title, const std::vector<TPlotLine>& Lines);

}  // namespace peer
