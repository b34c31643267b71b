// SPDX-License-Identifier: MIT
#pragma once
// A stand-in for the timer service in tests. Constructing it installs it as
// the process-wide provider behind timeGetDevCaps...timeKillEvent; destroying
// it restores the previous one. Behind it runs the real scheduler on a fake
// clock with manual dispatch, so no thread starts and nothing sleeps: ticks
// fire on the test's thread when the test moves the clock.
//
//   TFakeTimeService fake;               // device range 1..100 ms
//   fake.FailNext("timeSetEvent");       // the next timeSetEvent returns 0
//   ... code under test ...
//   fake.AdvanceBy(30);                  // a 10 ms event ticks 3 times
//   EXPECT_EQ(fake.Calls(), (std::vector<TTimeCall>{{"timeBeginPeriod", {5, 0}}, ...}));
//
// Not meant to be used from several threads at once, and the clock is not to
// be moved from inside a callback (dispatch does not nest).
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <scrollview/PeriodicScheduler.h>
#include <scrollview/TimeProvider.h>
#include "FakeTimerDevice.h"
#include "TimeCall.h"

namespace scrollview {

class TFakeTimeService final : public TTimeProvider {
public:
    explicit TFakeTimeService(TIMECAPS Range = {1, 100});
    ~TFakeTimeService() override;
    TFakeTimeService(const TFakeTimeService&) = delete;
    TFakeTimeService& operator=(const TFakeTimeService&) = delete;

    MMRESULT GetDevCaps(TIMECAPS* Caps, uint32_t Size) override;
    MMRESULT BeginPeriod(uint32_t Ms) override;
    MMRESULT EndPeriod(uint32_t Ms) override;
    uint32_t SetEvent(uint32_t DelayMs, uint32_t ResolutionMs, LPTIMECALLBACK Proc, uintptr_t User,
                      uint32_t Kind) override;
    MMRESULT KillEvent(uint32_t Id) override;

    // Failing on demand, by function name ("timeSetEvent", ...; any other name
    // throws std::invalid_argument). A failing call does nothing, is logged
    // with its result and returns `Result` (timeSetEvent always returns 0).
    void FailNext(std::string_view Op, MMRESULT Result = TIMERR_NOCANDO);
    void FailAlways(std::string_view Op, MMRESULT Result = TIMERR_NOCANDO);
    void StopFailing(std::string_view Op);

    // Every call made through the five functions, in order.
    std::vector<TTimeCall> Calls() const;
    // The log as text, one ToString() per line.
    std::string CallsText() const;
    void ClearCalls();

    // Moves the clock forward by `Ms`, stopping at each wake-up on the way to
    // run the due callbacks, as a punctual service thread would.
    void AdvanceBy(uint32_t Ms);
    // Moves the clock without dispatching, as if the machine stalled; a
    // following FireDue() sees the overrun.
    void StallFor(uint32_t Ms);
    // Runs the callbacks due now, on this thread.
    void FireDue();
    // Calls the callback of a live event once with its user value, outside
    // the schedule. Returns false for an unknown id.
    bool Tick(uint32_t Id);

    std::vector<TPeriodicScheduler::TEventInfo> LiveEvents() { return FScheduler.LiveEvents(); }
    uint32_t PeriodRequests(uint32_t Ms) { return FScheduler.PeriodRequests(Ms); }
    TFakeTimerDevice& Device() { return FDevice; }
    TPeriodicScheduler& Scheduler() { return FScheduler; }

private:
    struct TFailure {
        MMRESULT Result;
        bool Always;
    };
    // Takes a pending failure of `Op`, if any.
    bool TakeFailure(const char* Op, MMRESULT& Result);
    void Log(const char* Op, std::vector<uint64_t> Values);
    // Runs `Call` unless `Op` is set to fail, and logs `Args` with the result.
    template <class TCall>
    MMRESULT Forward(const char* Op, std::vector<uint64_t> Args, TCall Call);

    TFakeTimerDevice FDevice;
    TPeriodicScheduler FScheduler;
    TTimeProvider* FPrevious;

    mutable std::mutex FLock;
    std::vector<TTimeCall> FCalls;
    std::map<std::string, TFailure, std::less<>> FFailures;
};

}  // namespace scrollview
