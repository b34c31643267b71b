// SPDX-License-Identifier: MIT
#include "PeerChild.h"

#include <sys/resource.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "PeerMath.h"
#include "PeerTimers.h"

namespace peer {

namespace {

// Time from the last timer's start (and at least one period after the
// first's) to the measured interval, and after it for late ticks to come.
constexpr int64_t kSettleNs = 200000000;
constexpr int64_t kGraceNs = 200000000;

std::unique_ptr<TPeerTimer> MakePeerTimer(const std::string& Name) {
    if (Name == "ours") return MakeOursTimer();
    if (Name == "libuv") return MakeLibuvTimer();
    if (Name == "asio") return MakeAsioTimer();
    if (Name == "glib") return MakeGlibTimer();
    if (Name == "sdl2") return MakeSdlTimer();
    if (Name == "timerfd") return MakeTimerfdTimer();
    if (Name == "nanosleep") return MakeNanosleepTimer();
    return nullptr;
}

void SleepUntil(int64_t Ns) {
    const timespec ts{time_t(Ns / 1000000000), long(Ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

// CPU time and context switches, of the whole process or of one thread.
struct TUsage {
    int64_t CpuNs = 0;
    int64_t Voluntary = 0;
    int64_t Involuntary = 0;
    // A thread's only: the CPU it last ran on, and how often it has moved
    // (-1 where the kernel does not say). On a virtual machine a CPU whose
    // host is busy wakes its threads late.
    int OnCpu = -1;
    int64_t Migrations = -1;
};

TUsage ProcessUsage() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto ns = [](const timeval& Tv) { return int64_t(Tv.tv_sec) * 1000000000 + int64_t(Tv.tv_usec) * 1000; };
    return {ns(ru.ru_utime) + ns(ru.ru_stime), ru.ru_nvcsw, ru.ru_nivcsw};
}

// A thread's CPU time from its schedstat (nanoseconds, not the 10 ms steps of
// its stat), its context switches from its status; false when it is gone.
bool ThreadUsage(pid_t Tid, TUsage& Usage) {
    const std::string task = "/proc/self/task/" + std::to_string(Tid);
    std::ifstream schedstat(task + "/schedstat");
    if (!(schedstat >> Usage.CpuNs)) return false;
    std::ifstream status(task + "/status");
    std::string line;
    bool voluntary = false, involuntary = false;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "voluntary_ctxt_switches:") voluntary = bool(fields >> Usage.Voluntary);
        if (key == "nonvoluntary_ctxt_switches:") involuntary = bool(fields >> Usage.Involuntary);
    }
    // stat: the processor is field 39, counted after the command's ")".
    std::ifstream statFile(task + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    if (const size_t close = stat.rfind(')'); close != std::string::npos) {
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 39 && fields >> field; ++i)
            if (i == 39) Usage.OnCpu = std::atoi(field.c_str());
    }
    std::ifstream sched(task + "/sched");
    while (std::getline(sched, line))
        if (line.rfind("se.nr_migrations", 0) == 0)
            Usage.Migrations = std::atoll(line.substr(line.find(':') + 1).c_str());
    return voluntary && involuntary;
}

void Print(const char* Name, double Value) {
    std::printf("%s %.3f\n", Name, Value);
}

}  // namespace

int RunTimerChild(const std::string& Name, const TWorkload& Work, double Seconds) {
    std::unique_ptr<TPeerTimer> timer = MakePeerTimer(Name);
    if (!timer) {
        std::fprintf(stderr, "peer_bench: no timer named %s\n", Name.c_str());
        return 2;
    }
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // for spreading the starts
    const int64_t periodNs = int64_t(Work.PeriodMs) * 1000000;
    const int64_t measuredNs = int64_t(Seconds * 1e9);
    const size_t capacity = size_t(Work.Count) * size_t(measuredNs / periodNs + 2);
    TRecorder rec(size_t(Work.Count), periodNs, capacity);

    const int64_t setupStart = bench::NowNs();
    const std::string skipped = timer->Start(rec, Work);
    if (!skipped.empty()) {
        std::printf("skipped: %s\n", skipped.c_str());
        std::fflush(stdout);
        _exit(0);
    }
    const int64_t setupEnd = bench::NowNs();
    const int64_t from = std::max(rec.OriginNs() + periodNs, setupEnd) + kSettleNs;
    const int64_t to = from + measuredNs;
    rec.SetInterval(from, to);

    SleepUntil(from);
    const pid_t tid = rec.TickingThread();
    TUsage thread0, thread1;
    bool haveThread = tid != 0 && ThreadUsage(tid, thread0);
    const TUsage process0 = ProcessUsage();
    const int64_t wall0 = bench::NowNs();
    SleepUntil(to);
    const TUsage process1 = ProcessUsage();
    haveThread = haveThread && ThreadUsage(tid, thread1);
    const int64_t wall1 = bench::NowNs();
    SleepUntil(to + kGraceNs);

    std::vector<int64_t> lateness = rec.Lateness();
    int64_t due = 0, early = 0;
    double phaseErrorNs = 0;
    for (size_t i = 0; i < rec.Timers(); ++i) {
        const int64_t base = rec.Timer(i).BaseNs;
        due += GridPointsIn(base, periodNs, from, to);
        const int64_t meant = rec.OriginNs() + periodNs * int64_t(i) / int64_t(rec.Timers());
        phaseErrorNs = std::max(phaseErrorNs, std::fabs(double(base - meant)));
    }
    int64_t over100us = 0;  // for the bare sleeper: how often the machine itself wakes a thread late
    for (int64_t ns : lateness) {
        early += ns < 0;
        over100us += ns > 100000;
    }

    const double wallS = double(wall1 - wall0) / 1e9;
    auto perSecond = [&](int64_t Count) { return double(Count) / wallS; };
    Print("interval_s", wallS);
    Print("setup_ms", double(setupEnd - setupStart) / 1e6);
    Print("phase_error_max_us", phaseErrorNs / 1e3);
    if (rec.FirstStartCallNs() >= 0) {
        Print("first_start_call_us", double(rec.FirstStartCallNs()) / 1e3);
        Print("start_call_max_us", double(rec.LongestStartCallNs()) / 1e3);
    }
    Print("fifo", rec.TickingThreadFifo() ? 1 : 0);
    Print("ticks_due", double(due));
    Print("ticks_delivered", double(lateness.size()));
    Print("ticks_missed", double(due - int64_t(lateness.size())));
    Print("ticks_early", double(early));
    Print("late_over_100us_per_s", perSecond(over100us));
    if (!lateness.empty()) {
        Print("p50_us", bench::Quantile(lateness, 0.5) / 1e3);
        Print("p99_us", bench::Quantile(lateness, 0.99) / 1e3);
        Print("max_us", bench::Quantile(lateness, 1.0) / 1e3);
    }
    Print("cpu_ms_per_s", perSecond(process1.CpuNs - process0.CpuNs) / 1e6);
    Print("csw_per_s",
          perSecond(process1.Voluntary - process0.Voluntary + process1.Involuntary - process0.Involuntary));
    if (haveThread) {
        Print("thread_cpu_ms_per_s", perSecond(thread1.CpuNs - thread0.CpuNs) / 1e6);
        Print("wakeups_per_s", perSecond(thread1.Voluntary - thread0.Voluntary));
        Print("thread_preemptions_per_s", perSecond(thread1.Involuntary - thread0.Involuntary));
        if (thread1.OnCpu >= 0) Print("thread_on_cpu", thread1.OnCpu);
        if (thread0.Migrations >= 0 && thread1.Migrations >= 0)
            Print("thread_migrations", double(thread1.Migrations - thread0.Migrations));
    }
    if (Name == "ours") {
        // The deadlines of the measured interval, each with the window its
        // resolution allows.
        std::vector<int64_t> deadlines;
        deadlines.reserve(size_t(due));
        for (size_t i = 0; i < rec.Timers(); ++i) {
            const int64_t base = rec.Timer(i).BaseNs;
            for (int64_t k = std::max<int64_t>(1, (from - base) / periodNs); base + k * periodNs <= to; ++k)
                if (base + k * periodNs > from) deadlines.push_back(base + k * periodNs);
        }
        const int64_t fewest = FewestWakeups(std::move(deadlines), int64_t(Work.ResolutionMs) * 1000000);
        Print("min_wakeups_per_s", double(fewest) / (double(measuredNs) / 1e9));
    }
    std::fflush(stdout);
    // No teardown: some peers take minutes to remove 100,000 timers.
    _exit(0);
}

int RunCallbackChild(size_t Timers) {
    constexpr size_t kCalls = 1000000;
    constexpr int kRounds = 5;
    std::vector<double> perCall;
    for (int r = 0; r < kRounds; ++r) {
        TRecorder rec(Timers, 1000000, kCalls);
        rec.SetInterval(INT64_MIN + 1, INT64_MAX);
        const int64_t base = bench::NowNs() - int64_t(kCalls) * 1000000;  // every call kept, none early
        for (size_t i = 0; i < Timers; ++i) rec.Timer(i).BaseNs = base;
        // The timers in turn, as a workload with spread phases calls them:
        // each call finds its own timer's record as a real one would.
        const int64_t cpu0 = bench::NowNs(CLOCK_THREAD_CPUTIME_ID);
        for (size_t i = 0, t = 0; i < kCalls; ++i, t = t + 1 == Timers ? 0 : t + 1) rec.Tick(rec.Timer(t));
        const int64_t cpu1 = bench::NowNs(CLOCK_THREAD_CPUTIME_ID);
        if (rec.Lateness().size() != kCalls) {
            std::fprintf(stderr, "peer_bench: the callback loop kept %zu of %zu ticks\n", rec.Lateness().size(),
                         kCalls);
            return 1;
        }
        perCall.push_back(double(cpu1 - cpu0) / double(kCalls));
    }
    Print("callback_ns", bench::Median(perCall));
    return 0;
}

}  // namespace peer
