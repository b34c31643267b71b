// SPDX-License-Identifier: MIT
#include "PeerMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace peer {

namespace {

// Division rounding towards minus infinity, for points before the base.
int64_t FloorDiv(int64_t A, int64_t B) {
    const int64_t q = A / B;
    // C++ division truncates towards zero, so a negative inexact quotient is one too high: -25 /
    // 10 gives -2 and becomes -3.
    return (A % B != 0 && (A < 0) != (B < 0)) ? q - 1 : q;
}

}  // namespace

int64_t GridPointsIn(int64_t BaseNs, int64_t PeriodNs, int64_t FromNs, int64_t ToNs) {
    if (PeriodNs <= 0 || ToNs <= FromNs) return 0;
    const int64_t last = FloorDiv(ToNs - BaseNs, PeriodNs);  // largest k with point <= To
    // The clamp to 0 leaves out the points with k <= 0: with base 100, period 10 and the interval
    // (50, 130], -5 becomes 0 and the result is 3 - 0 = 3.
    const int64_t beforeFirst =
        std::max<int64_t>(0, FloorDiv(FromNs - BaseNs, PeriodNs));  // largest k with point <= From
    return std::max<int64_t>(0, last - beforeFirst);
}

int64_t FewestWakeups(std::vector<int64_t> DeadlinesNs, int64_t ToleranceNs) {
    std::sort(DeadlinesNs.begin(), DeadlinesNs.end());
    int64_t wakeups = 0;
    for (size_t i = 0; i < DeadlinesNs.size();) {
        // The tolerance must not be negative: the inner loop then takes at least deadline i
        // itself, which is what brings the outer loop to its end.
        const int64_t at = DeadlinesNs[i] + ToleranceNs;
        ++wakeups;
        while (i < DeadlinesNs.size() && DeadlinesNs[i] <= at) ++i;
    }
    return wakeups;
}

TCyclictestResult ParseCyclictest(const std::string& Output) {
    TCyclictestResult result;
    std::map<int64_t, int64_t> bins;
    // -1 marks a figure not seen yet, since 0 is a valid total or overflow count.
    int64_t total = -1, maxNs = -1, overflows = -1, lastBin = -1;
    std::istringstream in(Output);
    std::string line;
    auto after = [](const std::string& Line, const char* Label, int64_t& Value) {
        const std::string label(Label);
        if (Line.compare(0, label.size(), label) != 0) return;
        // Base 10 is explicit because the figures are zero-padded, and base 0 would read them as
        // octal.
        Value = std::strtoll(Line.c_str() + label.size(), nullptr, 10);
    };
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            after(line, "# Total:", total);
            after(line, "# Max Latencies:", maxNs);
            after(line, "# Histogram Overflows:", overflows);
            continue;
        }
        // "BIN COUNT", one line for every bin, most of them empty.
        char* end = nullptr;
        const int64_t bin = std::strtoll(line.c_str(), &end, 10);
        if (end == line.c_str() || bin < 0) continue;
        const char* rest = end;
        const int64_t count = std::strtoll(rest, &end, 10);
        if (end == rest || count < 0) continue;
        // Empty bins count here too, as the limit follows from the last bin printed, not the last
        // one filled.
        lastBin = std::max(lastBin, bin);
        if (count > 0) bins[bin] += count;
    }
    if (lastBin < 0 || total < 0 || maxNs < 0 || overflows < 0) return result;
    result.Parsed = true;
    result.LimitUs = double(lastBin + 1) / 1e3;
    result.Overflows = overflows;
    // The printed total leaves the overflows out: 19 in the bins and 1 beyond make 20 samples.
    result.Samples = total + overflows;
    result.MaxUs = double(maxNs) / 1e3;
    auto quantile = [&](double Q) {
        const int64_t rank = std::max<int64_t>(1, int64_t(std::ceil(Q * double(result.Samples))));
        int64_t seen = 0;
        for (const auto& [bin, count] : bins) {
            seen += count;
            if (seen >= rank) return double(bin) / 1e3;
        }
        // The bins ran out before the rank: at Q = 0.99 of 20 samples the rank is 20, but the bins
        // hold 19.
        return result.LimitUs;
    };
    result.P50Us = quantile(0.5);
    result.P99Us = quantile(0.99);
    return result;
}

}  // namespace peer
