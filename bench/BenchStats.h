// SPDX-License-Identifier: MIT
#pragma once
// Small helpers the program benchmarks share: clocks, order statistics and
// the process's resource usage.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {

inline int64_t NowNs(clockid_t clock = CLOCK_MONOTONIC) {
    timespec ts;
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The nearest-rank quantile (q in [0, 1]) of `values`, the one quantile
// every benchmark reports: the ceil(q * n)-th smallest of the n values (the
// smallest for q = 0), always one of the values, never an interpolation
// between two. So q = 1 is the maximum, and the median of an even count is
// the lower of the two middle values. 0 for no values.
template <class T>
double Quantile(std::vector<T> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(q * double(values.size())));
    return double(values[std::min(values.size() - 1, rank > 0 ? rank - 1 : 0)]);
}

// Quantile(values, 0.5).
template <class T>
double Median(const std::vector<T>& values) {
    return Quantile(values, 0.5);
}

// CPU time of all the process's threads and its voluntary context switches.
struct TUsage {
    int64_t CpuNs = 0;
    int64_t VoluntarySwitches = 0;

    static TUsage Now() {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        auto ns = [](const timeval& tv) { return int64_t(tv.tv_sec) * 1000000000 + int64_t(tv.tv_usec) * 1000; };
        return {ns(ru.ru_utime) + ns(ru.ru_stime), ru.ru_nvcsw};
    }
    TUsage operator-(const TUsage& earlier) const {
        return {CpuNs - earlier.CpuNs, VoluntarySwitches - earlier.VoluntarySwitches};
    }
    TUsage& operator+=(const TUsage& more) {
        CpuNs += more.CpuNs;
        VoluntarySwitches += more.VoluntarySwitches;
        return *this;
    }
};

inline double Ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}

// Reads "--seconds S" from the command line; `fallback` when absent.
inline double SecondsOption(int argc, char** argv, double fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--seconds")) return std::atof(argv[i + 1]);
    return fallback;
}

}  // namespace bench
