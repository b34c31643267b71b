// SPDX-License-Identifier: MIT
// Lateness of the periodic timer service against two others, measured side by
// side in one run: a bare thread sleeping to absolute deadlines with
// clock_nanosleep (timer slack 1 ns), the lower bound on this machine, and a
// Qt precise timer in an event loop. Each tick's lateness is its wake-up time
// minus its deadline start + k * period on CLOCK_MONOTONIC.
//
// The timers take turns in chunks of up to one second so that load changes on
// a shared machine hit them alike.
//
//   timer_lateness_bench [--seconds S] [--png PATH]   (defaults: 10, bench-lateness.png)
#include <QColor>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <scrollview/TimeService.h>
#include "BenchStats.h"

namespace {

using bench::NowNs;

// Longest accepted time to start a timer, within which its start is unknown.
constexpr int64_t kMaxStartWindowNs = 20000;

// Collects the ticks of one timer over all its chunks.
struct TRecorder {
    std::vector<int64_t> LatenessNs;
    int64_t Due = 0;        // deadlines that passed up to the last tick of each chunk
    int64_t Delivered = 0;  // ticks that came
    int64_t CpuNs = 0;      // CPU of the ticking thread between first and last tick
    int64_t WallNs = 0;
    int Policy = SCHED_OTHER;

    // Per chunk.
    int64_t StartNs = 0, PeriodNs = 0, LastTick = 0;
    int64_t FirstCpu = 0, FirstWall = 0, LastCpu = 0, LastWall = 0;

    int64_t ChunkStartDelivered = 0;

    void BeginChunk(int64_t AStartNs, int64_t APeriodNs) {
        ChunkStartDelivered = Delivered;
        StartNs = AStartNs;
        PeriodNs = APeriodNs;
        LastTick = 0;
        FirstWall = 0;
    }
    // Called on the ticking thread at each wake-up. k is the deadline just
    // passed: lateness stays below a period unless ticks were dropped.
    void Tick(int64_t Now) { Tick(Now, (Now - StartNs) / PeriodNs); }
    // The same for a timer that knows which deadline it woke for.
    void Tick(int64_t Now, int64_t K) {
        LatenessNs.push_back(Now - (StartNs + K * PeriodNs));
        LastTick = K;
        ++Delivered;
        LastCpu = NowNs(CLOCK_THREAD_CPUTIME_ID);
        LastWall = Now;
        if (!FirstWall) {
            FirstCpu = LastCpu;
            FirstWall = LastWall;
            Policy = sched_getscheduler(0);
        }
    }
    void EndChunk() {
        Due += LastTick;
        CpuNs += LastCpu - FirstCpu;
        WallNs += LastWall - FirstWall;
    }
};

void ServiceTick(uint32_t, uint32_t, uintptr_t User, uintptr_t, uintptr_t) {
    reinterpret_cast<TRecorder*>(User)->Tick(NowNs());
}

void RunService(TRecorder& Rec, int PeriodMs, int64_t ChunkNs) {
    // The service takes its start inside timeSetEvent, between the two
    // readings; the earlier one is used, which can only overstate lateness.
    // A start that took long (this thread preempted) would shift every tick
    // of the chunk, so it is done again.
    uint32_t id = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int64_t before = NowNs();
        Rec.BeginChunk(before, PeriodMs * 1000000LL);
        id = timeSetEvent(PeriodMs, 1, ServiceTick, reinterpret_cast<uintptr_t>(&Rec), TIME_PERIODIC);
        if (!id) {
            std::fprintf(stderr, "timeSetEvent failed\n");
            std::exit(1);
        }
        if (NowNs() - before < kMaxStartWindowNs) break;
        timeKillEvent(id);
        Rec.LatenessNs.resize(Rec.LatenessNs.size() - (Rec.Delivered - Rec.ChunkStartDelivered));
        Rec.Delivered = Rec.ChunkStartDelivered;
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(ChunkNs));
    timeKillEvent(id);
    Rec.EndChunk();
}

void RunReference(TRecorder& Rec, int PeriodMs, int64_t ChunkNs) {
    std::thread thread([&] {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        // The same scheduling the service thread asks for, so that the two
        // differ only in how they wait.
        sched_param param{};
        param.sched_priority = 10;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        const int64_t period = PeriodMs * 1000000LL;
        const int64_t start = NowNs();
        Rec.BeginChunk(start, period);
        for (int64_t k = 1; k * period <= ChunkNs; ++k) {
            const int64_t deadline = start + k * period;
            timespec ts{time_t(deadline / 1000000000), long(deadline % 1000000000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
            }
            Rec.Tick(NowNs(), k);
        }
    });
    thread.join();
    Rec.EndChunk();
}

void RunQt(TRecorder& Rec, int PeriodMs, int64_t ChunkNs) {
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(PeriodMs);
    QObject::connect(&timer, &QTimer::timeout, [&] { Rec.Tick(NowNs()); });
    QTimer::singleShot(int(ChunkNs / 1000000), &loop, &QEventLoop::quit);
    // As for the service: the timer's own start lies between the readings.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int64_t before = NowNs();
        Rec.BeginChunk(before, PeriodMs * 1000000LL);
        timer.start();
        if (NowNs() - before < kMaxStartWindowNs) break;
        timer.stop();
    }
    loop.exec();
    timer.stop();
    Rec.EndChunk();
}

struct TStats {
    double P50, P90, P99, P999, Max;  // µs
    double CpuMsPerS;
};

TStats Summarise(TRecorder& Rec) {
    auto at = [&](double Q) { return bench::Quantile(Rec.LatenessNs, Q) / 1000.0; };
    double cpu = Rec.WallNs > 0 ? double(Rec.CpuNs) / Rec.WallNs * 1000.0 : 0.0;
    return {at(0.5), at(0.9), at(0.99), at(0.999), at(1.0), cpu};
}

struct TSeries {
    const char* Name;
    QColor Color;
    TRecorder* Rec;
};

// A round step that cuts `Range` into about `Parts` intervals: 1, 2 or 5
// times a power of ten.
double NiceStep(double Range, int Parts) {
    const double raw = Range / Parts;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * magnitude * 1.0001) return m * magnitude;
    return 10 * magnitude;
}

// One panel per period: lateness histograms of the three timers, counts on a
// log scale, lateness up to the largest p99.9 of the three rounded up to a
// tick of the axis. Later ticks fall into the last bin.
void DrawPanel(QPainter& Painter, QRect Area, const QString& Title, const std::vector<TSeries>& Series) {
    double upperUs = 1;
    for (const TSeries& s : Series) upperUs = std::max(upperUs, Summarise(*s.Rec).P999 * 1.1);
    const double stepUs = NiceStep(upperUs, 8);
    upperUs = std::ceil(upperUs / stepUs - 1e-9) * stepUs;
    constexpr int kBins = 80;
    const double binUs = upperUs / kBins;

    std::vector<std::vector<int>> counts;
    int highest = 1;
    for (const TSeries& s : Series) {
        std::vector<int> bins(kBins, 0);
        for (int64_t ns : s.Rec->LatenessNs) ++bins[std::min(kBins - 1, int(ns / 1000.0 / binUs))];
        highest = std::max(highest, *std::max_element(bins.begin(), bins.end()));
        counts.push_back(std::move(bins));
    }
    // Counts c are drawn at log10(c + 1), so an empty bin sits on the axis;
    // the axis ends at the power of ten above the highest bin.
    const double topCount = std::pow(10.0, std::ceil(std::log10(double(highest))));
    const double top = std::log10(topCount + 1.0);
    const QRect plot = Area.adjusted(85, 34, -30, -62);
    auto xAt = [&](double Us) { return plot.left() + Us / upperUs * plot.width(); };
    auto yAt = [&](double Count) { return plot.bottom() - std::log10(Count + 1.0) / top * plot.height(); };

    const QFontMetrics metrics = Painter.fontMetrics();
    const QPen grid(QColor(225, 225, 225), 1);
    const QPen axis(Qt::black, 1);

    QFont bold = Painter.font();
    bold.setBold(true);
    Painter.save();
    Painter.setFont(bold);
    Painter.setPen(axis);
    Painter.drawText(QRect(plot.left(), Area.top() + 20 - metrics.height() / 2, plot.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, Title);
    Painter.restore();

    // Lateness axis: a tick and a label every step, a grid line across the plot.
    for (int i = 0; i * stepUs <= upperUs + stepUs * 1e-6; ++i) {
        const double x = xAt(i * stepUs);
        Painter.setPen(grid);
        Painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        Painter.setPen(axis);
        Painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 5));
        const QString label = QString::number(i * stepUs, 'g', 6);
        Painter.drawText(QRectF(x - 50, plot.bottom() + 7, 100, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                         label);
    }
    Painter.drawText(
        QRectF(plot.left(), plot.bottom() + 10 + metrics.height(), plot.width(), metrics.height() + 4),
        Qt::AlignHCenter | Qt::AlignTop,
        QString("lateness: wake-up minus deadline (µs), bins of %1 µs, the last bin holds every later tick")
            .arg(binUs, 0, 'g', 3));

    // Count axis: 0 and every power of ten up to the top.
    std::vector<std::pair<double, QString>> countTicks = {{0, "0"}};
    for (double c = 1; c <= topCount; c *= 10) countTicks.push_back({c, QString::number(c, 'f', 0)});
    for (const auto& [count, label] : countTicks) {
        const double y = yAt(count);
        Painter.setPen(grid);
        Painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        Painter.setPen(axis);
        Painter.drawLine(QPointF(plot.left() - 5, y), QPointF(plot.left(), y));
        Painter.drawText(QRectF(plot.left() - 60, y - metrics.height() / 2.0, 52, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, label);
    }
    Painter.save();
    Painter.translate(Area.left() + 16, plot.center().y());
    Painter.rotate(-90);
    Painter.drawText(QRectF(-plot.height() / 2.0, -metrics.height() / 2.0 - 2, plot.height(), metrics.height() + 4),
                     Qt::AlignCenter, "ticks per bin (log scale)");
    Painter.restore();

    Painter.setPen(axis);
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(plot);

    Painter.save();
    Painter.setClipRect(plot.adjusted(0, -2, 1, 1));
    for (size_t i = 0; i < Series.size(); ++i) {
        Painter.setPen(QPen(Series[i].Color, 2));
        QPolygonF line;
        for (int b = 0; b < kBins; ++b) line << QPointF(xAt((b + 0.5) * binUs), yAt(counts[i][b]));
        Painter.drawPolyline(line);
    }
    Painter.restore();

    // Legend, in one row between the title and the plot: a swatch of each line and its name.
    int x = plot.right();
    for (size_t i = Series.size(); i-- > 0;) {
        const int textWidth = metrics.horizontalAdvance(Series[i].Name);
        x -= textWidth;
        const int y = Area.top() + 20;
        Painter.setPen(axis);
        Painter.drawText(QRect(x, y - metrics.height() / 2, textWidth + 2, metrics.height()), Qt::AlignVCenter,
                         Series[i].Name);
        Painter.setPen(QPen(Series[i].Color, 2));
        Painter.drawLine(x - 30, y, x - 6, y);
        x -= 50;
    }
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    QString png = "bench-lateness.png";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--png") && i + 1 < argc)
            png = argv[++i];
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    // Start the service thread before measuring.
    {
        TRecorder warm;
        RunService(warm, 1, 20000000);
    }

    const int64_t totalNs = int64_t(seconds * 1e9);
    const int64_t chunkNs = std::min<int64_t>(totalNs, 1000000000);
    const int rounds = int(std::max<int64_t>(1, totalNs / chunkNs));
    const int periods[] = {1, 10};
    TRecorder svc[2], ref[2], qt[2];
    for (int p = 0; p < 2; ++p) {
        for (int r = 0; r < rounds; ++r) {
            RunService(svc[p], periods[p], chunkNs);
            RunReference(ref[p], periods[p], chunkNs);
            RunQt(qt[p], periods[p], chunkNs);
        }
    }

    auto policy = [](const TRecorder& Rec) { return Rec.Policy == SCHED_FIFO ? "SCHED_FIFO" : "normal"; };
    std::printf("%d rounds of %.2f s per timer and period; scheduling: service %s, reference %s, Qt %s\n", rounds,
                chunkNs / 1e9, policy(svc[0]), policy(ref[0]), policy(qt[0]));
    std::printf("%-10s %9s %9s %9s %9s %9s %10s %10s %8s %9s\n", "timer", "p50 us", "p90 us", "p99 us", "p99.9 us",
                "max us", "delivered", "due", "missed", "cpu ms/s");
    std::vector<std::pair<std::string, double>> figures;
    for (int p = 0; p < 2; ++p) {
        const std::string tag = std::to_string(periods[p]) + "ms";
        TStats stats[3];
        const char* names[3] = {"svc", "ref", "qt"};
        TRecorder* recs[3] = {&svc[p], &ref[p], &qt[p]};
        for (int t = 0; t < 3; ++t) {
            TStats& s = stats[t] = Summarise(*recs[t]);
            const TRecorder& rec = *recs[t];
            std::string name = std::string(names[t]) + "_" + tag;
            std::printf("%-10s %9.1f %9.1f %9.1f %9.1f %9.1f %10lld %10lld %8lld %9.3f\n", name.c_str(), s.P50, s.P90,
                        s.P99, s.P999, s.Max, (long long)rec.Delivered, (long long)rec.Due,
                        (long long)(rec.Due - rec.Delivered), s.CpuMsPerS);
            figures.insert(figures.end(), {{name + "_p50_us", s.P50},
                                           {name + "_p90_us", s.P90},
                                           {name + "_p99_us", s.P99},
                                           {name + "_p999_us", s.P999},
                                           {name + "_max_us", s.Max},
                                           {name + "_ticks_delivered", double(rec.Delivered)},
                                           {name + "_ticks_due", double(rec.Due)},
                                           {name + "_ticks_missed", double(rec.Due - rec.Delivered)},
                                           {name + "_cpu_ms_per_s", s.CpuMsPerS}});
        }
        auto ratio = [](double A, double B) { return B > 0 ? A / B : 0.0; };
        for (int t : {0, 2}) {
            std::string prefix = t == 0 ? "ratio_" : "qt_ratio_";
            figures.insert(figures.end(), {{prefix + tag + "_p50", ratio(stats[t].P50, stats[1].P50)},
                                           {prefix + tag + "_p99", ratio(stats[t].P99, stats[1].P99)},
                                           {prefix + tag + "_cpu", ratio(stats[t].CpuMsPerS, stats[1].CpuMsPerS)}});
        }
    }

    QImage image(1000, 900, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(QFont("DejaVu Sans", 10));
        for (int p = 0; p < 2; ++p) {
            std::vector<TSeries> series = {{"timer service", QColor(200, 40, 40), &svc[p]},
                                           {"clock_nanosleep reference", QColor(40, 40, 200), &ref[p]},
                                           {"Qt precise timer", QColor(40, 150, 40), &qt[p]}};
            DrawPanel(painter, QRect(0, p * 450, 1000, 450),
                      QString("Tick lateness, period %1 ms (%2 x %3 s per timer)")
                          .arg(periods[p])
                          .arg(rounds)
                          .arg(chunkNs / 1e9, 0, 'g', 3),
                      series);
        }
    }
    if (!image.save(png))
        std::fprintf(stderr, "could not write %s\n", qPrintable(png));
    else
        std::printf("histograms: %s\n", qPrintable(png));

    for (const auto& [name, value] : figures) std::printf("%s %.3f\n", name.c_str(), value);
    return 0;
}
