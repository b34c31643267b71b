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

class TFakeTimeService final : public TTimeProvider {
public:
    explicit TFakeTimeService(TIMECAPS range = {1, 100});
    ~TFakeTimeService() override;
    TFakeTimeService(const TFakeTimeService&) = delete;
    TFakeTimeService& operator=(const TFakeTimeService&) = delete;

    MMRESULT GetDevCaps(TIMECAPS* caps, uint32_t size) override;
    MMRESULT BeginPeriod(uint32_t ms) override;
    MMRESULT EndPeriod(uint32_t ms) override;
    uint32_t SetEvent(uint32_t delayMs, uint32_t resolutionMs, LPTIMECALLBACK proc, uintptr_t user,
                      uint32_t kind) override;
    MMRESULT KillEvent(uint32_t id) override;

    // Failing on demand, by function name ("timeSetEvent", ...; any other name
    // throws std::invalid_argument). A failing call does nothing, is logged
    // with its result and returns `result` (timeSetEvent always returns 0).
    void FailNext(std::string_view op, MMRESULT result = TIMERR_NOCANDO);
    void FailAlways(std::string_view op, MMRESULT result = TIMERR_NOCANDO);
    void StopFailing(std::string_view op);

    // Every call made through the five functions, in order.
    std::vector<TTimeCall> Calls() const;
    // The log as text, one ToString() per line.
    std::string CallsText() const;
    void ClearCalls();

    // Moves the clock forward by `ms`, stopping at each deadline on the way to
    // run the due callbacks, as a punctual service thread would.
    void AdvanceBy(uint32_t ms);
    // Moves the clock without dispatching, as if the machine stalled; a
    // following FireDue() sees the overrun.
    void StallFor(uint32_t ms);
    // Runs the callbacks due now, on this thread.
    void FireDue();
    // Calls the callback of a live event once with its user value, outside
    // the schedule. Returns false for an unknown id.
    bool Tick(uint32_t id);

    std::vector<TPeriodicScheduler::TEventInfo> LiveEvents() { return FScheduler.LiveEvents(); }
    uint32_t PeriodRequests(uint32_t ms) { return FScheduler.PeriodRequests(ms); }
    TFakeTimerDevice& Device() { return FDevice; }
    TPeriodicScheduler& Scheduler() { return FScheduler; }

private:
    struct TFailure {
        MMRESULT Result;
        bool Always;
    };
    // Takes a pending failure of `op`, if any.
    bool TakeFailure(const char* op, MMRESULT& result);
    void Log(const char* op, std::vector<uint64_t> values);
    // Runs `call` unless `op` is set to fail, and logs `args` with the result.
    template <class Call>
    MMRESULT Forward(const char* op, std::vector<uint64_t> args, Call call);

    TFakeTimerDevice FDevice;
    TPeriodicScheduler FScheduler;
    TTimeProvider* FPrevious;

    mutable std::mutex FLock;
    std::vector<TTimeCall> FCalls;
    std::map<std::string, TFailure, std::less<>> FFailures;
};
