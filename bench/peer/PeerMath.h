// SPDX-License-Identifier: MIT
#pragma once
// The arithmetic of the peer benchmark, kept free of any timer library so
// that it can be checked on its own: grid points in an interval, the fewest
// wake-ups that tolerance windows allow, and cyclictest's histogram.
#include <cstdint>
#include <string>
#include <vector>

namespace peer {

// The number of grid points Base + k * Period, k >= 1, with From < point <= To.
int64_t GridPointsIn(int64_t BaseNs, int64_t PeriodNs, int64_t FromNs, int64_t ToNs);

// The fewest wake-ups that serve every deadline when each may be served
// anywhere in [deadline, deadline + Tolerance]: sorted by deadline, a wake-up
// at the earliest window end serves every window that holds it, and the next
// one goes to the first deadline after it (greedy interval stabbing, which is
// optimal). With a tolerance of 0 it is the number of distinct deadlines.
int64_t FewestWakeups(std::vector<int64_t> DeadlinesNs, int64_t ToleranceNs);

// What `cyclictest -t1 -q -N -h LIMIT` prints at its end: one line
// "BIN COUNT" per nanosecond of latency below LIMIT, then "# Total:",
// "# Max Latencies:" and "# Histogram Overflows:" lines (in nanoseconds too).
// Without -N its bins are whole microseconds, each latency cut down to one:
// a quantile read from them lies up to 1 us under the true one, 5 % of a
// 20 us lateness, where ours are exact.
struct TCyclictestResult {
    bool Parsed = false;    // the histogram and its totals were found
    int64_t Samples = 0;    // every wake-up measured, overflows included
    int64_t Overflows = 0;  // wake-ups at or beyond the histogram's limit
    double LimitUs = 0;     // one past the last bin
    double P50Us = 0, P99Us = 0, MaxUs = 0;
};

// Quantiles are the nearest-rank ones over all samples; one that falls among
// the overflows reads as the histogram's limit (a lower bound).
TCyclictestResult ParseCyclictest(const std::string& Output);

}  // namespace peer
