// SPDX-License-Identifier: MIT
// The timer service against the timers a C++ developer would pick instead,
// side by side in one run: libuv, Boost.Asio, GLib, SDL2, one timerfd per
// timer on epoll, and cyclictest as the kernel's limit for one timer. Ours
// runs with resolutions 0, 1 and 10 ms. Workloads: 1 x 1 ms, 1 x 10 ms,
// 1000 x 10 ms, 10,000 x 100 ms and 100,000 x 1 s, the timers' phases spread
// evenly over the period.
//
// Every (timer, workload) runs in a fresh child process (this program again,
// with --child), so ours is the child's first timer and starts its service
// thread, and CPU and context switches are the child's own: the child reads
// its getrusage and its ticking thread's schedstat and status at the start
// and end of the measured interval, after the set-up, and prints the
// differences. Per workload the timers take turns, ours alternating with the
// peers. A child that runs past its time is killed and reported.
//
// One-timer workloads run in four turns of half the length, the order
// reversed at each; their figures are the medians of the turns'.
//
// The floor: the CPU of one wake-up (a clock_nanosleep loop at 1 ms, less
// its callbacks, measured just before and just after each run of ours with
// many timers) and of one callback (TRecorder::Tick in a tight loop over
// the workload's timers in turn, so that each call touches its own timer's
// record as it does when they fire); for each of ours, floor = fewest
// wake-ups its resolution's windows allow x wake-up + ticks due x callback.
//
//   peer_bench [--seconds S] [--rounds N] [--png PATH] [--timers a,b,...] [--workloads 1x1ms,...]
//   (defaults: 4 s per measurement, 1 round, /tmp/peer-bench.png, every timer and workload)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "peer/PeerChild.h"
#include "peer/PeerMath.h"
#include "peer/PeerPlot.h"

namespace {

using TFigures = std::map<std::string, double>;

struct TTimerKind {
    const char* Label;  // in the figures' names
    const char* Child;  // the child's timer; null for cyclictest
    int ResolutionMs;
    uint32_t Rgb;
};

// In the order they take turns, ours alternating with the peers.
const TTimerKind kTimers[] = {
    {"ours_r1", "ours", 1, 0xd62728}, {"libuv", "libuv", 0, 0x1f77b4},    {"ours_r0", "ours", 0, 0x8c1a1a},
    {"asio", "asio", 0, 0x2ca02c},    {"ours_r10", "ours", 10, 0xff9f1c}, {"timerfd", "timerfd", 0, 0x444444},
    {"glib", "glib", 0, 0x9467bd},    {"sdl2", "sdl2", 0, 0x8c564b},      {"cyclictest", nullptr, 0, 0},
};

struct TWorkloadKind {
    const char* Tag;
    int Count;
    int PeriodMs;
};

// Turns of a one-timer workload per round, and the length of a wake-up's measurement.
constexpr int kOneTimerTurns = 4;
constexpr double kWakeupSeconds = 1;

const TWorkloadKind kWorkloads[] = {
    {"1x1ms", 1, 1},
    {"1x10ms", 1, 10},
    {"1000x10ms", 1000, 10},
    {"10000x100ms", 10000, 100},
    {"100000x1s", 100000, 1000},
};

// What one child gave: its figures, or why there are none.
struct TRun {
    TFigures Figures;
    std::string Note;  // "skipped: ...", "timed out ...", "failed: ..."; empty when measured
};

struct TProcess {
    std::string Output;
    bool TimedOut = false;
    int Status = 0;
    rusage Usage{};
    double WallS = 0;
};

// Runs Path with Args, its stdout (and stderr with MergeStderr) captured;
// killed after TimeoutS.
TProcess RunProcess(const std::string& Path, const std::vector<std::string>& Args, double TimeoutS, bool MergeStderr) {
    TProcess result;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.Status = -1;
        return result;
    }
    std::vector<char*> argv;
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int64_t start = bench::NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        if (MergeStderr) dup2(pipeFds[1], STDERR_FILENO);
        execvp(Path.c_str(), argv.data());
        std::printf("exec %s: %s\n", Path.c_str(), std::strerror(errno));
        std::fflush(stdout);
        _exit(127);
    }
    close(pipeFds[1]);
    const int64_t deadline = start + int64_t(TimeoutS * 1e9);
    char buffer[65536];
    for (;;) {
        const int64_t left = deadline - bench::NowNs();
        if (left <= 0) {
            kill(pid, SIGKILL);
            result.TimedOut = true;
            break;
        }
        pollfd pfd{pipeFds[0], POLLIN, 0};
        if (poll(&pfd, 1, int(std::min<int64_t>(left / 1000000 + 1, 1000))) <= 0) continue;
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.Output.append(buffer, size_t(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (wait4(pid, &status, 0, &result.Usage) < 0 && errno == EINTR) {
    }
    result.Status = status;
    result.WallS = double(bench::NowNs() - start) / 1e9;
    return result;
}

double CpuMs(const rusage& Usage) {
    auto ms = [](const timeval& Tv) { return double(Tv.tv_sec) * 1e3 + double(Tv.tv_usec) / 1e3; };
    return ms(Usage.ru_utime) + ms(Usage.ru_stime);
}

std::string Failure(const TProcess& Process, double TimeoutS) {
    char text[128];
    if (Process.TimedOut)
        std::snprintf(text, sizeof text, "timed out: killed after %.0f s", TimeoutS);
    else if (WIFSIGNALED(Process.Status))
        std::snprintf(text, sizeof text, "failed: killed by signal %d", WTERMSIG(Process.Status));
    else if (WIFEXITED(Process.Status) && WEXITSTATUS(Process.Status) != 0)
        std::snprintf(text, sizeof text, "failed: exit status %d", WEXITSTATUS(Process.Status));
    else
        return "";
    return text;
}

// This program again as a child, printing "name value" lines or "skipped: ...".
TRun RunSelf(const std::vector<std::string>& Args, double TimeoutS) {
    std::vector<std::string> argv = {"/proc/self/exe", "--child"};
    argv.insert(argv.end(), Args.begin(), Args.end());
    const TProcess process = RunProcess(argv[0], argv, TimeoutS, false);
    TRun run;
    std::istringstream lines(process.Output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("skipped: ", 0) == 0) run.Note = line;
        std::istringstream fields(line);
        std::string name;
        double value;
        if (fields >> name >> value && fields.eof()) run.Figures[name] = value;
    }
    if (const std::string failure = Failure(process, TimeoutS); !failure.empty()) run.Note = failure;
    if (!run.Note.empty()) run.Figures.clear();
    run.Figures["life_cpu_ms"] = CpuMs(process.Usage);
    return run;
}

TRun RunTimer(const TTimerKind& Timer, const TWorkloadKind& Work, double Seconds) {
    const double timeoutS = Seconds + 2 * Work.PeriodMs / 1e3 + 30;
    return RunSelf({Timer.Child, std::to_string(Work.Count), std::to_string(Work.PeriodMs),
                    std::to_string(Timer.ResolutionMs), std::to_string(Seconds)},
                   timeoutS);
}

// cyclictest, one thread at SCHED_FIFO 10 (the service thread's priority),
// memory locked, the machine's power management left as it is for the
// others. Its figures are its own: lateness from its histogram, in
// nanoseconds (-N: its whole-microsecond bins would cut up to 1 us off each
// quantile, where ours are exact); CPU and context switches of the whole
// process, less those of a run of one loop (its start-up, and the dump of
// a million bins at its end), over the time between the two runs' ends.
TRun RunCyclictest(const TWorkloadKind& Work, double Seconds) {
    TRun run;
    rlimit rtprio{};
    getrlimit(RLIMIT_RTPRIO, &rtprio);
    if (geteuid() != 0 && rtprio.rlim_cur < 10) {
        run.Note =
            "skipped: cyclictest sets its thread's policy (SCHED_FIFO, or with --policy=other too) and "
            "cannot without root or RLIMIT_RTPRIO >= 10 (it is " +
            std::to_string(rtprio.rlim_cur) + " here)";
        return run;
    }
    constexpr int kHistogramNs = 1000000;
    const int64_t loops = int64_t(Seconds * 1000 / Work.PeriodMs);
    const double timeoutS = Seconds + 30;
    auto cyclictest = [&](int64_t Loops) {
        return RunProcess(
            "cyclictest",
            {"cyclictest", "-t1", "-p10", "-i" + std::to_string(Work.PeriodMs * 1000), "-l" + std::to_string(Loops),
             "-q", "-m", "-N", "-h" + std::to_string(kHistogramNs), "--default-system"},
            timeoutS, true);
    };
    const TProcess fixed = cyclictest(1);
    const TProcess process = cyclictest(loops);
    if (WIFEXITED(process.Status) && WEXITSTATUS(process.Status) == 127) {
        run.Note = "skipped: cyclictest not found (rt-tests; scripts/deps.sh --bench installs it)";
        return run;
    }
    const peer::TCyclictestResult parsed = peer::ParseCyclictest(process.Output);
    if (const std::string failure = Failure(process, timeoutS); !failure.empty() || !parsed.Parsed) {
        const std::string first = process.Output.substr(0, process.Output.find('\n'));
        run.Note = (failure.empty() ? "failed: no histogram" : failure) + (first.empty() ? "" : " (" + first + ")");
        return run;
    }
    const double loopS = std::max(process.WallS - fixed.WallS, 1e-3);
    auto switches = [](const TProcess& P) { return P.Usage.ru_nvcsw + P.Usage.ru_nivcsw; };
    run.Figures = {{"ticks_due", double(loops)},
                   {"ticks_delivered", double(parsed.Samples)},
                   {"ticks_missed", double(loops - parsed.Samples)},
                   {"histogram_overflows", double(parsed.Overflows)},
                   {"p50_us", parsed.P50Us},
                   {"p99_us", parsed.P99Us},
                   {"max_us", parsed.MaxUs},
                   {"cpu_ms_per_s", (CpuMs(process.Usage) - CpuMs(fixed.Usage)) / loopS},
                   {"csw_per_s", double(switches(process) - switches(fixed)) / loopS},
                   {"fifo", 1},
                   {"life_cpu_ms", CpuMs(process.Usage)}};
    return run;
}

// Counts add up over rounds; every other figure is the median of the rounds'.
TRun Combine(const std::vector<TRun>& Runs) {
    TRun combined;
    std::map<std::string, std::vector<double>> values;
    for (const TRun& run : Runs) {
        if (!run.Note.empty()) combined.Note = run.Note;
        if (run.Note.empty())
            for (const auto& [name, value] : run.Figures) values[name].push_back(value);
    }
    for (const auto& [name, list] : values) {
        double sum = 0;
        for (double v : list) sum += v;
        combined.Figures[name] =
            name.rfind("ticks_", 0) == 0 || name == "histogram_overflows" ? sum : bench::Median(list);
    }
    if (!values.empty() && combined.Note.size()) combined.Note = "in some rounds " + combined.Note;
    return combined;
}

double Get(const TFigures& Figures, const char* Name) {
    const auto it = Figures.find(Name);
    return it == Figures.end() ? NAN : it->second;
}

std::vector<std::string> SplitList(const std::string& Text) {
    std::vector<std::string> items;
    std::istringstream in(Text);
    std::string item;
    while (std::getline(in, item, ',')) items.push_back(item);
    return items;
}

bool Wanted(const std::vector<std::string>& List, const char* Name) {
    if (List.empty()) return true;
    for (const std::string& item : List)
        if (item == Name) return true;
    return false;
}

// Enough descriptors for 100,000 timerfds when the limits allow.
void RaiseDescriptorLimit() {
    constexpr rlim_t kWanted = 100000 + 1024;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < kWanted && geteuid() == 0) limit.rlim_max = kWanted;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int ChildMain(int Argc, char** Argv) {
    if (Argc == 4 && !std::strcmp(Argv[2], "callback")) return peer::RunCallbackChild(size_t(std::atol(Argv[3])));
    if (Argc != 7) {
        std::fprintf(stderr,
                     "peer_bench --child NAME COUNT PERIOD_MS RESOLUTION_MS SECONDS | --child callback COUNT\n");
        return 2;
    }
    peer::TWorkload work;
    work.Count = std::atoi(Argv[3]);
    work.PeriodMs = std::atoi(Argv[4]);
    work.ResolutionMs = std::atoi(Argv[5]);
    return peer::RunTimerChild(Argv[2], work, std::atof(Argv[6]));
}

std::string Cell(const TFigures& Figures, const char* Name, const char* Format) {
    const double v = Get(Figures, Name);
    if (std::isnan(v)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, Format, v);
    return text;
}

void PrintTable(const TWorkloadKind& Work, double WakeupNs, const std::map<std::string, TRun>& Runs) {
    std::printf("\n%d x %d ms (a wake-up: %.0f ns)\n", Work.Count, Work.PeriodMs, WakeupNs);
    std::printf("%-11s %15s %6s %8s %8s %9s %9s %9s %9s %10s %9s %9s\n", "timer", "delivered/due", "early", "p50 us",
                "p99 us", "max us", "cpu ms/s", "csw/s", "thr ms/s", "wake-ups/s", "fewest/s", "floor ms/s");
    std::vector<const char*> labels;
    for (const TTimerKind& timer : kTimers) labels.push_back(timer.Label);
    labels.push_back("nanosleep");  // the wake-up's measurement, at 1 x 1 ms
    for (const char* label : labels) {
        const auto it = Runs.find(label);
        if (it == Runs.end()) continue;
        const TRun& run = it->second;
        const TFigures& f = run.Figures;
        if (f.count("ticks_due")) {
            const std::string ticks = Cell(f, "ticks_delivered", "%.0f") + "/" + Cell(f, "ticks_due", "%.0f");
            std::printf("%-11s %15s %6s %8s %8s %9s %9s %9s %9s %10s %9s %9s\n", label, ticks.c_str(),
                        Cell(f, "ticks_early", "%.0f").c_str(), Cell(f, "p50_us", "%.1f").c_str(),
                        Cell(f, "p99_us", "%.1f").c_str(), Cell(f, "max_us", "%.0f").c_str(),
                        Cell(f, "cpu_ms_per_s", "%.2f").c_str(), Cell(f, "csw_per_s", "%.0f").c_str(),
                        Cell(f, "thread_cpu_ms_per_s", "%.2f").c_str(), Cell(f, "wakeups_per_s", "%.0f").c_str(),
                        Cell(f, "min_wakeups_per_s", "%.0f").c_str(), Cell(f, "floor_cpu_ms_per_s", "%.2f").c_str());
        }
        if (!run.Note.empty()) std::printf("%-11s %s\n", label, run.Note.c_str());
    }
    // Where each run of ours with many timers ticked, and how late the
    // machine woke a bare thread just before and after it: on this kind of
    // machine a CPU whose host is busy wakes its threads late, and a lateness
    // of ours beyond its window comes with that.
    for (const char* label : labels) {
        const auto it = Runs.find(label);
        if (it == Runs.end() || !it->second.Figures.count("sleeper_p99_us")) continue;
        const TFigures& f = it->second.Figures;
        std::printf(
            "%-11s ticked on CPU %s (%s moves); a bare 1 ms sleeper before and after: p99 %s us, "
            "%s wake-ups/s over 100 us late\n",
            label, Cell(f, "thread_on_cpu", "%.0f").c_str(), Cell(f, "thread_migrations", "%.0f").c_str(),
            Cell(f, "sleeper_p99_us", "%.1f").c_str(), Cell(f, "sleeper_late_over_100us_per_s", "%.1f").c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "--child")) return ChildMain(argc, argv);
    double seconds = 4;
    int rounds = 1;
    std::string png = "/tmp/peer-bench.png";
    std::vector<std::string> onlyTimers, onlyWorkloads;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--png"))
            png = argv[++i];
        else if (!std::strcmp(argv[i], "--timers"))
            onlyTimers = SplitList(argv[++i]);
        else if (!std::strcmp(argv[i], "--workloads"))
            onlyWorkloads = SplitList(argv[++i]);
    }
    RaiseDescriptorLimit();
    rlimit files{}, rtprio{};
    getrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_RTPRIO, &rtprio);
    const bool fifo = geteuid() == 0 || rtprio.rlim_cur >= 10;
    std::printf("peer_bench: %d round(s) of %.1f s per timer and workload; uid %d, SCHED_FIFO %s, %llu descriptors\n",
                rounds, seconds, int(geteuid()), fifo ? "permitted" : "refused (normal scheduling)",
                (unsigned long long)files.rlim_cur);
    std::fflush(stdout);

    std::map<std::string, std::map<std::string, std::vector<TRun>>> runs;  // workload -> timer -> rounds
    std::vector<double> callbackNs;
    std::map<std::string, std::vector<double>> wakeupNs;            // by workload
    std::map<std::string, std::vector<double>> workloadCallbackNs;  // by workload: over its timers in turn
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "peer_bench: round %d: the callback\n", round + 1);
        const double cbNs = Get(RunSelf({"callback", "1"}, 60).Figures, "callback_ns");
        callbackNs.push_back(cbNs);

        std::vector<const TTimerKind*> order;
        for (const TTimerKind& timer : kTimers)
            if (Wanted(onlyTimers, timer.Label)) order.push_back(&timer);
        if (round % 2) std::reverse(order.begin(), order.end());
        for (const TWorkloadKind& work : kWorkloads) {
            if (!Wanted(onlyWorkloads, work.Tag)) continue;
            // One timer's lateness moves a lot from one run to the next on a
            // shared machine: its workloads run in turns of half the length,
            // the order reversed at each, and their figures are the medians of
            // the turns'.
            const bool oneTimer = work.Count == 1;
            const int turns = oneTimer ? kOneTimerTurns : 1;
            const double turnSeconds = oneTimer ? std::max(1.0, seconds / 2) : seconds;
            // The wake-up's cost (it moves with the machine's load): one
            // clock_nanosleep thread at 1 ms, less its callbacks, per wake-up.
            // The sleeper's lateness too: the machine's own, beside ours.
            TFigures sleeperLateness;
            auto measureWakeup = [&](double Seconds) {
                std::fprintf(stderr, "peer_bench: round %d: the wake-up, %s\n", round + 1, work.Tag);
                const TRun sleeper = RunSelf({"nanosleep", "1", "1", "0", std::to_string(Seconds)}, Seconds + 30);
                if (!std::strcmp(work.Tag, "1x1ms")) runs[work.Tag]["nanosleep"].push_back(sleeper);
                const TFigures& f = sleeper.Figures;
                const double ns = (Get(f, "thread_cpu_ms_per_s") * 1e6 - Get(f, "ticks_delivered") / Seconds * cbNs) /
                                  Get(f, "wakeups_per_s");
                wakeupNs[work.Tag].push_back(ns);
                sleeperLateness = {{"sleeper_p99_us", Get(f, "p99_us")},
                                   {"sleeper_late_over_100us_per_s", Get(f, "late_over_100us_per_s")}};
                return ns;
            };
            const double workCbNs =
                work.Count == 1 ? cbNs
                                : Get(RunSelf({"callback", std::to_string(work.Count)}, 60).Figures, "callback_ns");
            workloadCallbackNs[work.Tag].push_back(workCbNs);

            for (int turn = 0; turn < turns; ++turn) {
                // Measured at the start of every turn of one timer; for each
                // run of ours with many timers, just before and just after
                // it, its floor taking the mean of those two.
                const double turnWakeNs = oneTimer ? measureWakeup(kWakeupSeconds) : NAN;
                std::vector<const TTimerKind*> turnOrder = order;
                if (turn % 2) std::reverse(turnOrder.begin(), turnOrder.end());
                for (const TTimerKind* timer : turnOrder) {
                    if (!timer->Child && work.Count != 1) continue;
                    std::fprintf(stderr, "peer_bench: round %d: %s %s\n", round + 1, timer->Label, work.Tag);
                    const bool ours = timer->Child && !std::strcmp(timer->Child, "ours");
                    const bool bracketed = ours && !oneTimer;
                    const double before = bracketed ? measureWakeup(kWakeupSeconds) : turnWakeNs;
                    const TFigures sleeperBefore = sleeperLateness;
                    TRun run = timer->Child ? RunTimer(*timer, work, turnSeconds) : RunCyclictest(work, turnSeconds);
                    if (ours && run.Note.empty()) {
                        const double wakeNs = bracketed ? (before + measureWakeup(kWakeupSeconds)) / 2 : before;
                        if (bracketed)
                            for (const auto& [name, value] : sleeperBefore)
                                run.Figures[name] = (value + Get(sleeperLateness, name.c_str())) / 2;
                        const double fewest = Get(run.Figures, "min_wakeups_per_s");
                        const double duePerS = Get(run.Figures, "ticks_due") / turnSeconds;
                        run.Figures["floor_wakeup_ns"] = wakeNs;
                        run.Figures["floor_cpu_ms_per_s"] = (fewest * wakeNs + duePerS * workCbNs) / 1e6;
                    }
                    runs[work.Tag][timer->Label].push_back(std::move(run));
                }
            }
        }
    }

    std::map<std::string, std::map<std::string, TRun>> combined;
    for (const auto& [work, timers] : runs)
        for (const auto& [timer, list] : timers) combined[work][timer] = Combine(list);

    std::printf(
        "\nlateness from each timer's own grid point; cpu and csw of the whole process, thr and wake-ups of "
        "its ticking thread;\nfewest: the wake-ups the resolution's windows allow; floor: fewest x wake-up + "
        "ticks x callback,\na wake-up's CPU measured just before and after each run of ours with many timers "
        "(clock_nanosleep at 1 ms, less its callbacks), a callback's\nbefore each workload over its timers in turn "
        "(callback_ns_WORKLOAD), on one timer: "
        "%.1f ns\n",
        bench::Median(callbackNs));
    for (const TWorkloadKind& work : kWorkloads)
        if (combined.count(work.Tag)) PrintTable(work, bench::Median(wakeupNs[work.Tag]), combined[work.Tag]);

    // Every figure, then the ratios of ours to the peers that the goals use.
    std::printf("\n");
    std::printf("callback_ns %.3f\n", bench::Median(callbackNs));
    for (const auto& [work, list] : wakeupNs) std::printf("wakeup_ns_%s %.3f\n", work.c_str(), bench::Median(list));
    for (const auto& [work, list] : workloadCallbackNs)
        std::printf("callback_ns_%s %.3f\n", work.c_str(), bench::Median(list));
    for (const TWorkloadKind& work : kWorkloads)
        for (const auto& [timer, run] : combined[work.Tag])
            for (const auto& [name, value] : run.Figures)
                std::printf("%s_%s_%s %.3f\n", timer.c_str(), work.Tag, name.c_str(), value);
    for (const TWorkloadKind& work : kWorkloads) {
        auto& byTimer = combined[work.Tag];
        for (const char* ours : {"ours_r0", "ours_r1", "ours_r10"}) {
            if (!byTimer.count(ours) || !byTimer[ours].Note.empty()) continue;
            const TFigures& o = byTimer[ours].Figures;
            auto ratio = [&](const char* What, double A, double B) {
                if (std::isfinite(A) && std::isfinite(B) && B > 0)
                    std::printf("%s_%s_%s %.3f\n", ours, work.Tag, What, A / B);
            };
            for (const char* peer : {"libuv", "asio", "timerfd"})
                if (byTimer.count(peer) && byTimer[peer].Note.empty())
                    ratio(("cpu_over_" + std::string(peer)).c_str(), Get(o, "cpu_ms_per_s"),
                          Get(byTimer[peer].Figures, "cpu_ms_per_s"));
            ratio("cpu_over_floor", Get(o, "thread_cpu_ms_per_s"), Get(o, "floor_cpu_ms_per_s"));
            ratio("wakeups_over_fewest", Get(o, "wakeups_per_s"), Get(o, "min_wakeups_per_s"));
            if (work.Count != 1) continue;
            for (const char* peer : {"timerfd", "cyclictest"})
                if (byTimer.count(peer) && byTimer[peer].Note.empty())
                    for (const char* q : {"p50_us", "p99_us"})
                        ratio((std::string(q, 3) + "_over_" + peer).c_str(), Get(o, q), Get(byTimer[peer].Figures, q));
        }
    }

    std::vector<peer::TPlotLine> lines;
    for (const TTimerKind& timer : kTimers) {
        if (!timer.Child || !Wanted(onlyTimers, timer.Label)) continue;
        peer::TPlotLine line{timer.Label, timer.Rgb, {}, false, {}};
        auto point = [&](const char* Work, double Count) {
            peer::TPlotPoint p{Count, NAN, NAN};
            const auto w = combined.find(Work);
            if (w == combined.end()) return p;
            const auto t = w->second.find(timer.Label);
            if (t == w->second.end() || !t->second.Note.empty()) return p;
            p.CpuMsPerS = Get(t->second.Figures, "cpu_ms_per_s");
            p.WakeupsPerS = Get(t->second.Figures, "wakeups_per_s");
            return p;
        };
        line.Points = {point("1x10ms", 1), point("1000x10ms", 1000), point("10000x100ms", 10000),
                       point("100000x1s", 100000)};
        line.OneMs = point("1x1ms", 1);
        line.HaveOneMs = std::isfinite(line.OneMs.CpuMsPerS);
        lines.push_back(line);
    }
    char title[160];
    std::snprintf(title, sizeof title,
                  "Timers side by side: %d x %.1f s per timer and workload, uid %d (SCHED_FIFO %s)", rounds, seconds,
                  int(geteuid()), fifo ? "permitted" : "refused");
    if (peer::DrawPeerPlot(png, title, lines))
        std::printf("plot: %s\n", png.c_str());
    else
        std::fprintf(stderr, "peer_bench: could not write %s\n", png.c_str());
    return 0;
}
