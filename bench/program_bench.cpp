// SPDX-License-Identifier: MIT
// The two timers inside the running program, in-process on an offscreen
// window created as the program creates it (from the folder holding BG.bmp):
//  - ticks delivered and tick lateness of MMTimer1 and of Timer1, each with
//    the UI thread idle and with it busy 50 ms out of every 100 ms on work
//    that does not touch the window;
//  - the process's CPU time per tick of Timer1, of MMTimer1 and of both
//    running at once, against a bare Qt window that draws the same view from a
//    10 ms precise QTimer, with a QLabel rewritten and resized on every tick
//    and without one;
//  - CPU time and voluntary context switches while no timer runs.
// Lateness is a tick's wake-up time minus its deadline start + k * 10 ms on
// CLOCK_MONOTONIC, start read just before the button click that starts the
// timer. The runs take turns in chunks of up to one second so that load
// changes on a shared machine hit them alike. Ends with one "name value" line
// per figure.
//
//   program_bench [--seconds S] [--idle-seconds S] [--bg-dir DIR]
//   defaults: 5 s per run, 3 s idle, the build's app/ folder.
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <scrollview/Application.h>
#include "BareView.h"
#include "BenchStats.h"
#include "ScopedCurrentDir.h"
#include "Unit1.h"

using namespace scrollview;

namespace {

using bench::NowNs;
using bench::TUsage;

constexpr int64_t kPeriodNs = 10000000;  // both timers tick every 10 ms

// The ticks of one kind of run, over all its chunks.
struct TTickLog {
    std::vector<int64_t> LatenessNs;
    int64_t Delivered = 0;
    int64_t Due = 0;  // deadlines passed before each chunk's stop
    int64_t RunNs = 0;
    TUsage Usage;  // whole process, over the chunks

    int64_t StartNs = 0;

    void Tick(int64_t Now) {
        // The deadline just passed: missed deadlines show as ticks not delivered.
        const int64_t k = (Now - StartNs) / kPeriodNs;
        LatenessNs.push_back(Now - (StartNs + k * kPeriodNs));
        ++Delivered;
    }
    // `Timers`: how many timers ticked on the chunk's grid.
    void EndChunk(int64_t EndNs, int Timers) {
        Due += Timers * ((EndNs - StartNs) / kPeriodNs);
        RunNs += EndNs - StartNs;
    }
};

// Sits between a timer and the window's tick handler and notes when each
// tick woke. Owned by the form, so it runs under the form's lock like the
// handler it calls.
class TTickProbe : public TComponent {
public:
    using TComponent::TComponent;
    TTickLog* Log = nullptr;  // switched only while no timer runs
    void Tick(TObject* Sender) {
        Log->Tick(NowNs());
        Form1->Timer1Timer(Sender);
    }
};

enum class TSource { kMMTimer, kTimer1, kBoth, kBareQt, kBareQtLabel };

bool IsBare(TSource Source) {
    return Source == TSource::kBareQt || Source == TSource::kBareQtLabel;
}

// Work on the UI thread that leaves the window alone: 50 ms of spinning
// every 100 ms.
class TBusyUiThread {
public:
    explicit TBusyUiThread(bool On) {
        if (!On) return;
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [] {
            const int64_t until = NowNs() + 50000000;
            while (NowNs() < until) {
            }
        });
        FTimer.start(100);
    }

private:
    QTimer FTimer;
};

void RunEventLoopFor(int64_t Ns) {
    QEventLoop loop;
    QTimer::singleShot(int(Ns / 1000000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Chooses the timer's radio button and clicks the push button, which starts
// or stops that timer.
void Click(TSource Source) {
    (Source == TSource::kMMTimer ? Form1->RadioButton2 : Form1->RadioButton1)->SetChecked(true);
    Form1->Button1->Click();
}

// Both at once as a user gets them: Timer1 started, then MMTimer1 chosen and
// the button pressed again; stopped the other way round.
void StartProgramTimers(TSource Source) {
    if (Source == TSource::kBoth) {
        Click(TSource::kTimer1);
        Click(TSource::kMMTimer);
    } else {
        Click(Source);
    }
}

void StopProgramTimers(TSource Source) {
    if (Source == TSource::kBoth) {
        Click(TSource::kMMTimer);
        Click(TSource::kTimer1);
    } else {
        Click(Source);
    }
}

struct TBareWindows {
    TBareWindow* Plain;
    TBareWindow* Labelled;
};

void RunChunk(TTickLog& Log, TSource Source, bool Busy, int64_t ChunkNs, TTickProbe* Probe, TBareWindows Bare) {
    TBusyUiThread load(Busy);
    TBareWindow* bareWindow = Source == TSource::kBareQtLabel ? Bare.Labelled : Bare.Plain;
    QTimer bareTimer;
    bareTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bareTimer, &QTimer::timeout, [&] {
        Log.Tick(NowNs());
        bareWindow->Advance();
    });
    Probe->Log = &Log;
    const TUsage before = TUsage::Now();
    Log.StartNs = NowNs();
    if (IsBare(Source))
        bareTimer.start(int(kPeriodNs / 1000000));
    else
        StartProgramTimers(Source);
    // Stopping half a period after a deadline: the last tick due is one that
    // came more than 5 ms late if it did not come at all.
    RunEventLoopFor(ChunkNs + kPeriodNs / 2);
    const int64_t end = NowNs();
    if (IsBare(Source))
        bareTimer.stop();
    else
        StopProgramTimers(Source);  // when this returns no tick runs or will run
    Log.Usage += TUsage::Now() - before;
    Log.EndChunk(end, Source == TSource::kBoth ? 2 : 1);
    // What the last ticks handed to the UI thread reaches the window before the
    // next chunk.
    RunEventLoopFor(20000000);
}

struct TRun {
    const char* Name;
    TSource Source;
    bool Busy;
    TTickLog Log;
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = bench::SecondsOption(argc, argv, 5);
    double idleSeconds = 3;
    std::string bgDir = BG_DIR;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--idle-seconds")) idleSeconds = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--bg-dir")) bgDir = argv[i + 1];
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application->Initialize();

    {
        TScopedCurrentDir inDir(bgDir);
        Application->CreateForm(Form1);
    }
    if (!Form1->BGBitmap || Form1->BGBitmap->Width() <= 800) {
        std::fprintf(stderr, "program_bench: no usable BG.bmp in %s\n", bgDir.c_str());
        return 1;
    }
    Form1->Show();
    auto* probe = new TTickProbe(Form1);
    Form1->Timer1->SetOnTimer(MakeNotifyEvent<&TTickProbe::Tick>(probe));
    Form1->MMTimer1->SetOnTimer(MakeNotifyEvent<&TTickProbe::Tick>(probe));

    QImage picture((bgDir + "/BG.bmp").c_str());
    TBareWindow barePlain(picture, false), bareLabelled(picture, true);
    barePlain.show();
    bareLabelled.show();
    const TBareWindows bare{&barePlain, &bareLabelled};
    RunEventLoopFor(50000000);

    // Starts the timer service's thread before anything is measured.
    TTickLog warm;
    RunChunk(warm, TSource::kMMTimer, false, 200000000, probe, bare);

    std::vector<TRun> runs;
    runs.push_back({"mm_idle", TSource::kMMTimer, false, {}});
    runs.push_back({"mm_busy", TSource::kMMTimer, true, {}});
    runs.push_back({"timer1_idle", TSource::kTimer1, false, {}});
    runs.push_back({"timer1_busy", TSource::kTimer1, true, {}});
    runs.push_back({"both_idle", TSource::kBoth, false, {}});
    runs.push_back({"bare_qt_idle", TSource::kBareQt, false, {}});
    runs.push_back({"bare_qt_label_idle", TSource::kBareQtLabel, false, {}});
    const int64_t totalNs = int64_t(seconds * 1e9);
    const int64_t chunkNs = std::min<int64_t>(totalNs, 1000000000);
    const int rounds = int(std::max<int64_t>(1, totalNs / chunkNs));
    for (int r = 0; r < rounds; ++r)
        for (TRun& run : runs) RunChunk(run.Log, run.Source, run.Busy, chunkNs, probe, bare);

    // No timer runs: the window is shown and the loop waits.
    const TUsage idleBefore = TUsage::Now();
    const int64_t idleStart = NowNs();
    RunEventLoopFor(int64_t(idleSeconds * 1e9));
    const double idleS = (NowNs() - idleStart) / 1e9;
    const TUsage idle = TUsage::Now() - idleBefore;

    // The view must have moved once per tick counted, or the counts mean nothing.
    int64_t programTicks = warm.Delivered;
    for (const TRun& run : runs)
        if (!IsBare(run.Source)) programTicks += run.Log.Delivered;
    {
        std::lock_guard guard(*Form1->SyncLock());
        const int64_t positions = Form1->BGBitmap->Width() - 800 + 1;
        if (Form1->SourceRect.Left != programTicks % positions) {
            std::fprintf(stderr, "program_bench: the view is at %d after %lld ticks\n", Form1->SourceRect.Left,
                         (long long)programTicks);
            return 1;
        }
    }

    std::printf("%d rounds of %.2f s per run; UI busy = 50 ms of spinning every 100 ms\n", rounds, chunkNs / 1e9);
    std::printf("%-18s %9s %9s %9s %10s %8s %8s %9s %12s\n", "run", "p50 us", "p99 us", "max us", "delivered", "due",
                "missed", "ticks/s", "cpu us/tick");
    std::vector<std::pair<std::string, double>> figures;
    auto figure = [&](const std::string& Name, double Value) { figures.emplace_back(Name, Value); };
    for (const TRun& run : runs) {
        const TTickLog& log = run.Log;
        const double p50 = bench::Quantile(log.LatenessNs, 0.5) / 1000;
        const double p99 = bench::Quantile(log.LatenessNs, 0.99) / 1000;
        const double max = bench::Quantile(log.LatenessNs, 1.0) / 1000;
        const double rate = bench::Ratio(double(log.Delivered), log.RunNs / 1e9);
        // With the UI thread busy the process's CPU is mostly the busy work.
        const double cpuPerTick = run.Busy ? 0 : bench::Ratio(log.Usage.CpuNs / 1000.0, double(log.Delivered));
        // Two timers' ticks on two grids: lateness against one grid means nothing.
        const bool lateness = run.Source != TSource::kBoth;
        auto us = [&](double V) { return lateness ? std::to_string(int(V + 0.5)) : std::string("-"); };
        std::printf("%-18s %9s %9s %9s %10lld %8lld %8lld %9.1f %12s\n", run.Name, us(p50).c_str(), us(p99).c_str(),
                    us(max).c_str(), (long long)log.Delivered, (long long)log.Due, (long long)(log.Due - log.Delivered),
                    rate, run.Busy ? "-" : std::to_string(int(cpuPerTick)).c_str());
        const std::string n = run.Name;
        if (lateness) {
            figure(n + "_p50_us", p50);
            figure(n + "_p99_us", p99);
            figure(n + "_max_us", max);
        }
        figure(n + "_ticks_delivered", double(log.Delivered));
        figure(n + "_ticks_due", double(log.Due));
        figure(n + "_ticks_missed", double(log.Due - log.Delivered));
        figure(n + "_ticks_per_s", rate);
        if (!run.Busy) figure(n + "_cpu_us_per_tick", cpuPerTick);
    }
    const TTickLog& mmIdle = runs[0].Log;
    const TTickLog& mmBusy = runs[1].Log;
    const TTickLog& t1Idle = runs[2].Log;
    const TTickLog& t1Busy = runs[3].Log;
    auto cpuPerTick = [](const TTickLog& Log) {
        return double(Log.Usage.CpuNs) / double(std::max<int64_t>(1, Log.Delivered));
    };
    const double bareCpu = cpuPerTick(runs[5].Log);
    const double bareLabelCpu = cpuPerTick(runs[6].Log);
    const double busyOverIdleP99 =
        bench::Ratio(bench::Quantile(mmBusy.LatenessNs, 0.99), bench::Quantile(mmIdle.LatenessNs, 0.99));
    const double t1IdleRate = bench::Ratio(double(t1Idle.Delivered), t1Idle.RunNs / 1e9);
    const double t1BusyRate = bench::Ratio(double(t1Busy.Delivered), t1Busy.RunNs / 1e9);
    struct TCpuRatios {
        const char* Name;  // of the figures
        const char* Who;   // in the goal lines
        double OverLabel, OverPlain;
    };
    std::vector<TCpuRatios> cpuRatios;
    auto compare = [&](const char* Name, const char* Who, const TTickLog& Log) {
        cpuRatios.push_back(
            {Name, Who, bench::Ratio(cpuPerTick(Log), bareLabelCpu), bench::Ratio(cpuPerTick(Log), bareCpu)});
    };
    compare("timer1", "Timer1", t1Idle);
    compare("mm", "MMTimer1", mmIdle);
    compare("both", "both timers", runs[4].Log);
    figure("mm_busy_over_idle_p99", busyOverIdleP99);
    figure("timer1_busy_ticks_per_s", t1BusyRate);
    figure("timer1_busy_over_idle_rate", bench::Ratio(t1BusyRate, t1IdleRate));
    for (const TCpuRatios& r : cpuRatios) {
        figure(std::string(r.Name) + "_cpu_over_bare_qt_label", r.OverLabel);
        figure(std::string(r.Name) + "_cpu_over_bare_qt", r.OverPlain);
    }
    figure("idle_seconds", idleS);
    figure("idle_cpu_ms", idle.CpuNs / 1e6);
    figure("idle_voluntary_switches", double(idle.VoluntarySwitches));
    figure("idle_voluntary_switches_per_s", idle.VoluntarySwitches / idleS);

    auto goal = [](const char* What, bool Met) { std::printf("goal %-68s %s\n", What, Met ? "met" : "NOT met"); };
    goal("MMTimer1 delivers every tick due with the UI busy", mmBusy.Delivered >= mmBusy.Due);
    goal("MMTimer1 p99 lateness, UI busy, within 2x of idle", busyOverIdleP99 <= 2.0);
    goal("Timer1 falls behind with the UI busy (rate below 90% of idle)", t1BusyRate < 0.9 * t1IdleRate);
    for (const TCpuRatios& r : cpuRatios) {
        const std::string who = r.Who;
        goal((who + ": CPU per tick <= 1.0 x bare Qt window with label").c_str(), r.OverLabel <= 1.0);
        goal((who + ": CPU per tick <= 1.2 x bare Qt window without label").c_str(), r.OverPlain <= 1.2);
    }

    for (const auto& [name, value] : figures) std::printf("%s %.3f\n", name.c_str(), value);
    barePlain.hide();
    bareLabelled.hide();
    Form1->Free();
    Form1 = nullptr;
    return 0;
}
