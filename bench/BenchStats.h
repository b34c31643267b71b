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

inline int64_t NowNs(clockid_t Clock = CLOCK_MONOTONIC) {
    timespec ts;
    clock_gettime(Clock, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The nearest-rank quantile (q in [0, 1]) of `Values`, the one quantile
// every benchmark reports: the ceil(q * n)-th smallest of the n values (the
// smallest for q = 0), always one of the values, never an interpolation
// between two. So q = 1 is the maximum, and the median of an even count is
// the lower of the two middle values. 0 for no values.
template <class T>
double Quantile(std::vector<T> Values, double Q) {
    if (Values.empty()) return 0;
    std::sort(Values.begin(), Values.end());
    const size_t rank = size_t(std::ceil(Q * double(Values.size())));
    return double(Values[std::min(Values.size() - 1, rank > 0 ? rank - 1 : 0)]);
}

// Quantile(values, 0.5).
template <class T>
double Median(const std::vector<T>& Values) {
    return Quantile(Values, 0.5);
}

// CPU time of all the process's threads and its voluntary context switches.
struct TUsage {
    int64_t CpuNs = 0;
    int64_t VoluntarySwitches = 0;

    static TUsage Now() {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        auto ns = [](const timeval& Tv) { return int64_t(Tv.tv_sec) * 1000000000 + int64_t(Tv.tv_usec) * 1000; };
        return {ns(ru.ru_utime) + ns(ru.ru_stime), ru.ru_nvcsw};
    }
    TUsage operator-(const TUsage& Earlier) const {
        return {CpuNs - Earlier.CpuNs, VoluntarySwitches - Earlier.VoluntarySwitches};
    }
    TUsage& operator+=(const TUsage& More) {
        CpuNs += More.CpuNs;
        VoluntarySwitches += More.VoluntarySwitches;
        return *this;
    }
};

inline double Ratio(double A, double B) {
    return B > 0 ? A / B : 0.0;
}

// Reads "--seconds S" from the command line; `Fallback` when absent.
inline double SecondsOption(int Argc, char** Argv, double Fallback) {
    for (int i = 1; i + 1 < Argc; ++i)
        if (!std::strcmp(Argv[i], "--seconds")) return std::atof(Argv[i + 1]);
    return Fallback;
}

}  // namespace bench
