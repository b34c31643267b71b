// SPDX-License-Identifier: MIT
// Boost.Asio: one steady_timer per timer on one io_context, re-armed from
// its own expiry (expires_at(expiry() + period)), so it stays on its grid.
// Deadlines are absolute nanoseconds on steady_clock (CLOCK_MONOTONIC): each
// timer's first expiry is origin + phase + period, exactly.
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <thread>

#include "PeerTimers.h"

namespace peer {

namespace {

TRecorder* sRecorder = nullptr;

struct TAsioTicker {
    TAsioTicker(boost::asio::io_context& Io, TTicker& ATicker, std::chrono::nanoseconds APeriod)
        : Timer(Io), Ticker(ATicker), Period(APeriod) {}

    void Wait() {
        Timer.async_wait([this](const boost::system::error_code& Error) {
            if (Error) return;
            sRecorder->Tick(Ticker);
            Timer.expires_at(Timer.expiry() + Period);
            Wait();
        });
    }

    boost::asio::steady_timer Timer;
    TTicker& Ticker;
    std::chrono::nanoseconds Period;
};

class TAsioTimer : public TPeerTimer {
public:
    std::string Start(TRecorder& Rec, const TWorkload& Work) override {
        sRecorder = &Rec;
        const std::chrono::nanoseconds period(Rec.PeriodNs());
        FTickers.reserve(Rec.Timers());
        for (size_t i = 0; i < Rec.Timers(); ++i)
            FTickers.push_back(std::make_unique<TAsioTicker>(FIo, Rec.Timer(i), period));
        const int64_t origin = bench::NowNs();
        Rec.SetOrigin(origin);
        for (size_t i = 0; i < FTickers.size(); ++i) {
            TTicker& timer = Rec.Timer(i);
            timer.BaseNs = origin + Rec.PeriodNs() * int64_t(i) / int64_t(FTickers.size());
            FTickers[i]->Timer.expires_at(
                std::chrono::steady_clock::time_point(std::chrono::nanoseconds(timer.BaseNs) + period));
            FTickers[i]->Wait();
        }
        std::thread([this] {
            UseServiceScheduling();
            FIo.run();
        }).detach();
        return "";
    }

private:
    boost::asio::io_context FIo{1};
    std::vector<std::unique_ptr<TAsioTicker>> FTickers;
};

}  // namespace

std::unique_ptr<TPeerTimer> MakeAsioTimer() {
    return std::make_unique<TAsioTimer>();
}

}  // namespace peer
