// SPDX-License-Identifier: MIT
// The peer benchmark's arithmetic: grid points counted in an interval, the
// fewest wake-ups tolerance windows allow (against an exhaustive search),
// and reading cyclictest's histogram.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "PeerMath.h"

namespace {

using peer::FewestWakeups;
using peer::GridPointsIn;

// Steps through every k instead of dividing, so it shares no rounding with GridPointsIn. Period
// must be positive for the loop to end.
int64_t CountByHand(int64_t Base, int64_t Period, int64_t From, int64_t To) {
    int64_t n = 0;
    for (int64_t k = 1; Base + k * Period <= To; ++k) n += Base + k * Period > From;
    return n;
}

TEST(GridPoints, CountsTheGridPointsAfterTheBaseInsideTheHalfOpenInterval) {
    struct TCase {
        const char* Name;
        int64_t Base, Period, From, To, Expected;
    } cases[] = {
        {"the end is in, the start is not", 0, 10, 0, 10, 1},
        {"just before a point", 0, 10, 0, 9, 0},
        {"the base itself is no grid point", 100, 10, 50, 100, 0},
        {"an interval that begins before the base", 100, 10, 50, 130, 3},
        {"a base before 0", -15, 10, 0, 20, 2},
        {"an empty interval", 0, 10, 20, 20, 0},
        {"a reversed interval", 0, 10, 30, 20, 0},
    };
    for (const TCase& c : cases) {
        // Adds the case's name to a failure message, since all cases share one EXPECT line.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(GridPointsIn(c.Base, c.Period, c.From, c.To), c.Expected);
    }
    // Bases on both sides of 0 and intervals that start before, on and after them reach both signs
    // of FloorDiv's dividend. Because `to` starts at `from`, empty intervals are covered too.
    for (int64_t base = -25; base <= 25; ++base)
        for (int64_t from = -40; from <= 40; from += 3)
            for (int64_t to = from; to <= 60; to += 7)
                ASSERT_EQ(GridPointsIn(base, 7, from, to), CountByHand(base, 7, from, to))
                    << "base " << base << " from " << from << " to " << to;
}

// The fewest wake-ups found by trying every set of wake-up times among the
// window ends (an optimal set can always be moved onto them).
int64_t FewestByExhaustiveSearch(const std::vector<int64_t>& Deadlines, int64_t Tolerance) {
    std::vector<int64_t> ends;
    for (int64_t d : Deadlines) ends.push_back(d + Tolerance);
    const size_t n = ends.size();
    // One wake-up at each window's own end always serves everything, so n is a sound first bound.
    int64_t best = int64_t(n);
    // Each bit of `set` stands for one entry of `ends`, so the loop tries all 2^n choices. n must
    // stay below 32 for the shift, and far lower for the run time: 10 deadlines already mean 1024
    // sets.
    for (uint32_t set = 0; set < (1u << n); ++set) {
        bool served = true;
        for (int64_t d : Deadlines) {
            bool any = false;
            // Both ends of the window are included, as in FewestWakeups: with deadlines 0 and 10
            // and tolerance 10, a wake-up at 10 serves both.
            for (size_t i = 0; i < n; ++i) any |= (set >> i & 1) && ends[i] >= d && ends[i] <= d + Tolerance;
            served &= any;
        }
        // The number of set bits is the number of wake-ups. Equal deadlines give equal ends, and
        // choosing one of them serves both, so duplicates do not raise the minimum.
        if (served) best = std::min<int64_t>(best, __builtin_popcount(set));
    }
    return best;
}

// The table fixes the edges by hand: with tolerance 9 the windows of 0, 10, 20 and 30 end just
// short of the next deadline, so four wake-ups are needed. The random trials then compare the
// greedy count with the exhaustive one.
TEST(FewestWakeups, ServesEveryWindowWithTheFewestWakeups) {
    struct TCase {
        const char* Name;
        std::vector<int64_t> Deadlines;
        int64_t Tolerance, Expected;
    } cases[] = {
        {"no deadlines", {}, 5, 0},
        {"tolerance 0: one per distinct deadline", {10, 10, 20, 30, 30}, 0, 3},
        {"one timer of period 1 and tolerance 1: every other deadline", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 5},
        {"a window that ends where the next deadline is", {0, 10}, 10, 1},
        {"order does not matter", {30, 0, 20, 10}, 9, 4},
        {"dense deadlines: one wake-up per tolerance and a bit", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 3, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FewestWakeups(c.Deadlines, c.Tolerance), c.Expected);
    }
    // A fixed seed gives the same trials on every run, so a failing trial number can be run again.
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        // At most 10 deadlines keep the exhaustive search short. Values from 0 to 39 with
        // tolerances from 0 to 11 let duplicates, overlapping windows and gaps all occur.
        std::vector<int64_t> deadlines(1 + random() % 10);
        for (int64_t& d : deadlines) d = int64_t(random() % 40);
        const int64_t tolerance = int64_t(random() % 12);
        ASSERT_EQ(FewestWakeups(deadlines, tolerance), FewestByExhaustiveSearch(deadlines, tolerance))
            << "trial " << trial;
    }
}

// The tail of `cyclictest -t1 -q -h 10` for 20 loops, two of them 10 us or later.
// Nanosecond bins (-N), as the bench asks for: a quantile keeps the part
// of a microsecond that whole-microsecond bins would cut away.
constexpr const char* kCyclictestOutput =
    "WARN: not setting cpu_dma_latency from cyclictest\n"
    "# Histogram\n"
    "000000 000000\n020100 000003\n020101 000000\n020900 000006\n021400 000001\n"
    "021401 000004\n030000 000003\n030001 000000\n045999 000001\n046000 000001\n"
    "049999 000000\n"
    "# Total: 000000019\n"
    "# Min Latencies: 20100\n"
    "# Avg Latencies: 23900\n"
    "# Max Latencies: 88750\n"
    "# Histogram Overflows: 00001\n"
    "# Histogram Overflow at cycle number:\n"
    "# Thread 0: 00015\n";

TEST(CyclictestOutput, ReadsTheHistogramWithItsOverflows) {
    const peer::TCyclictestResult r = peer::ParseCyclictest(kCyclictestOutput);
    ASSERT_TRUE(r.Parsed);
    EXPECT_EQ(r.Samples, 20);
    EXPECT_EQ(r.Overflows, 1);
    EXPECT_DOUBLE_EQ(r.LimitUs, 50.0);  // one past the last bin, empty as it is
    EXPECT_DOUBLE_EQ(r.P50Us, 21.4);    // the 10th of 20: 3 at 20.1 us, 6 at 20.9, the 10th at 21.4
    EXPECT_DOUBLE_EQ(r.P99Us, 50.0);    // the 20th is the overflow: the limit, a lower bound
    EXPECT_DOUBLE_EQ(r.MaxUs, 88.75);
    // Without the overflow the 19th sample, at 46 us, is the 99th percentile.
    std::string noOverflow = kCyclictestOutput;
    noOverflow.replace(noOverflow.find("Overflows: 00001"), 16, "Overflows: 00000");
    EXPECT_DOUBLE_EQ(peer::ParseCyclictest(noOverflow).P99Us, 46.0);
}

TEST(CyclictestOutput, IsNotParsedWithoutItsTotals) {
    // Here the bins are read but the totals stay at -1; in the next two cases there are no bins
    // either.
    EXPECT_FALSE(peer::ParseCyclictest("000000 000001\n000001 000002\n").Parsed);
    EXPECT_FALSE(peer::ParseCyclictest("Unable to change scheduling policy!\n").Parsed);
    EXPECT_FALSE(peer::ParseCyclictest("").Parsed);
}

}  // namespace
