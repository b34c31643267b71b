// SPDX-License-Identifier: MIT
// The kernel's own timers, on a thread of ours: one timerfd per timer,
// periodic (it_interval) from an absolute first expiry, all on one epoll; and
// one thread sleeping to absolute deadlines with clock_nanosleep (one timer
// only), whose cost per wake-up is the floor's.
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <thread>

#include "PeerTimers.h"

namespace peer {

namespace {

TRecorder* sRecorder = nullptr;

timespec AsTimespec(int64_t Ns) {
    return {time_t(Ns / 1000000000), long(Ns % 1000000000)};
}

class TTimerfdTimer : public TPeerTimer {
public:
    std::string Start(TRecorder& Rec, const TWorkload& Work) override {
        sRecorder = &Rec;
        // One descriptor per timer, the epoll's and a few the process holds.
        const rlim_t needed = rlim_t(Rec.Timers()) + 16;
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_cur < needed && limit.rlim_max >= needed) {
            limit.rlim_cur = needed;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (limit.rlim_cur < needed)
            return "needs " + std::to_string(needed) + " descriptors, the limit is " + std::to_string(limit.rlim_max);

        FEpoll = epoll_create1(EPOLL_CLOEXEC);
        if (FEpoll < 0) return std::string("epoll_create1: ") + std::strerror(errno);
        FTimers.reserve(Rec.Timers());  // never grows after: the epoll holds their addresses
        for (size_t i = 0; i < Rec.Timers(); ++i) {
            const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
            if (fd < 0) return std::string("timerfd_create: ") + std::strerror(errno);
            FTimers.push_back({fd, &Rec.Timer(i)});
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.ptr = &FTimers.back();
            if (epoll_ctl(FEpoll, EPOLL_CTL_ADD, fd, &event) != 0)
                return std::string("epoll_ctl: ") + std::strerror(errno);
        }
        std::thread([this] {
            UseServiceScheduling();
            Loop();
        }).detach();

        const int64_t origin = bench::NowNs();
        Rec.SetOrigin(origin);
        for (size_t i = 0; i < FTimers.size(); ++i) {
            TTicker& timer = *FTimers[i].Ticker;
            timer.BaseNs = origin + Rec.PeriodNs() * int64_t(i) / int64_t(FTimers.size());
            itimerspec period{AsTimespec(Rec.PeriodNs()), AsTimespec(timer.BaseNs + Rec.PeriodNs())};
            if (timerfd_settime(FTimers[i].Fd, TFD_TIMER_ABSTIME, &period, nullptr) != 0)
                return std::string("timerfd_settime: ") + std::strerror(errno);
        }
        return "";
    }

private:
    // Each expiry a read reports is one tick: a timerfd that fired twice
    // before it was read delivers both.
    void Loop() {
        epoll_event events[256];
        for (;;) {
            const int ready = epoll_wait(FEpoll, events, 256, -1);
            for (int i = 0; i < ready; ++i) {
                const TFdTimer& timer = *static_cast<const TFdTimer*>(events[i].data.ptr);
                uint64_t expiries = 0;
                if (read(timer.Fd, &expiries, sizeof expiries) != sizeof expiries) continue;
                while (expiries-- > 0) sRecorder->Tick(*timer.Ticker);
            }
        }
    }

    struct TFdTimer {
        int Fd;
        TTicker* Ticker;
    };
    int FEpoll = -1;
    std::vector<TFdTimer> FTimers;
};

class TNanosleepTimer : public TPeerTimer {
public:
    std::string Start(TRecorder& Rec, const TWorkload& Work) override {
        if (Rec.Timers() != 1) return "clock_nanosleep runs one timer only";
        std::promise<void> started;
        std::thread([&Rec, &started] {
            UseServiceScheduling();
            TTicker& timer = Rec.Timer(0);
            const int64_t origin = bench::NowNs();
            Rec.SetOrigin(origin);
            timer.BaseNs = origin;
            started.set_value();
            for (int64_t k = 1;; ++k) {
                const timespec deadline = AsTimespec(origin + k * Rec.PeriodNs());
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
                }
                Rec.Tick(timer);
            }
        }).detach();
        started.get_future().wait();
        return "";
    }
};

}  // namespace

std::unique_ptr<TPeerTimer> MakeTimerfdTimer() {
    return std::make_unique<TTimerfdTimer>();
}

std::unique_ptr<TPeerTimer> MakeNanosleepTimer() {
    return std::make_unique<TNanosleepTimer>();
}

}  // namespace peer
