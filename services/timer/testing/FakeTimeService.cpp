// SPDX-License-Identifier: MIT
#include "FakeTimeService.h"

#include <algorithm>
#include <stdexcept>

namespace scrollview {

namespace {

// Stands in for the process's time provider while it lives: each call goes to a real scheduler
// running on a device whose clock moves when a test moves it, unless a planned failure answers
// first. Calls and their results are logged either way. No service thread runs, so ticks are
// delivered on the thread that advances the clock or fires what is due.
constexpr int64_t kNsPerMs = 1000000;

void CheckOp(std::string_view Op) {
    static constexpr std::string_view kKnown[] = {"timeGetDevCaps", "timeBeginPeriod", "timeEndPeriod", "timeSetEvent",
                                                  "timeKillEvent"};
    if (std::find(std::begin(kKnown), std::end(kKnown), Op) == std::end(kKnown))
        throw std::invalid_argument("unknown timer function: " + std::string(Op));
}

}  // namespace

TFakeTimeService::TFakeTimeService(TIMECAPS Range)
    : FDevice(Range),
      FScheduler(FDevice, TPeriodicScheduler::TDispatch::kManual),
      FPrevious(InstallTimeProvider(this)) {}

// A null FPrevious brings back the real scheduler. Nested fakes must go in reverse order of
// creation, or this reinstalls the wrong one.
TFakeTimeService::~TFakeTimeService() {
    InstallTimeProvider(FPrevious);
}

// Writes Result just when it returns true. A one-shot failure is erased as it is taken, so the
// next call goes through.
bool TFakeTimeService::TakeFailure(const char* Op, MMRESULT& Result) {
    std::lock_guard lock(FLock);
    auto it = FFailures.find(Op);
    if (it == FFailures.end()) return false;
    Result = it->second.Result;
    if (!it->second.Always) FFailures.erase(it);
    return true;
}

void TFakeTimeService::Log(const char* Op, std::vector<uint64_t> Values) {
    std::lock_guard lock(FLock);
    FCalls.push_back({Op, std::move(Values)});
}

// FLock is not held while Call runs, so a callback run meanwhile may use this service. The entry
// is logged after the call, its result as the last value.
template <class TCall>
MMRESULT TFakeTimeService::Forward(const char* Op, std::vector<uint64_t> Args, TCall Call) {
    MMRESULT result;
    if (!TakeFailure(Op, result)) result = Call();
    Args.push_back(result);
    Log(Op, std::move(Args));
    return result;
}

MMRESULT TFakeTimeService::GetDevCaps(TIMECAPS* Caps, uint32_t Size) {
    return Forward("timeGetDevCaps", {Size}, [&] { return FScheduler.GetDevCaps(Caps, Size); });
}

MMRESULT TFakeTimeService::BeginPeriod(uint32_t Ms) {
    return Forward("timeBeginPeriod", {Ms}, [&] { return FScheduler.BeginPeriod(Ms); });
}

MMRESULT TFakeTimeService::EndPeriod(uint32_t Ms) {
    return Forward("timeEndPeriod", {Ms}, [&] { return FScheduler.EndPeriod(Ms); });
}

uint32_t TFakeTimeService::SetEvent(uint32_t DelayMs, uint32_t ResolutionMs, LPTIMECALLBACK Proc, uintptr_t User,
                                    uint32_t Kind) {
    MMRESULT ignored;
    uint32_t id =
        TakeFailure("timeSetEvent", ignored) ? 0 : FScheduler.SetEvent(DelayMs, ResolutionMs, Proc, User, Kind);
    // An injected failure logs id 0, whatever its planned result.
    Log("timeSetEvent", {DelayMs, ResolutionMs, Kind, id});
    return id;
}

MMRESULT TFakeTimeService::KillEvent(uint32_t Id) {
    return Forward("timeKillEvent", {Id}, [&] { return FScheduler.KillEvent(Id); });
}

void TFakeTimeService::FailNext(std::string_view Op, MMRESULT Result) {
    CheckOp(Op);
    std::lock_guard lock(FLock);
    // Replaces a plan already there: after FailAlways, this leaves one failure and then normal
    // calls.
    FFailures.insert_or_assign(std::string(Op), TFailure{Result, false});
}

void TFakeTimeService::FailAlways(std::string_view Op, MMRESULT Result) {
    CheckOp(Op);
    std::lock_guard lock(FLock);
    FFailures.insert_or_assign(std::string(Op), TFailure{Result, true});
}

void TFakeTimeService::StopFailing(std::string_view Op) {
    CheckOp(Op);
    std::lock_guard lock(FLock);
    if (auto it = FFailures.find(Op); it != FFailures.end()) FFailures.erase(it);
}

std::vector<TTimeCall> TFakeTimeService::Calls() const {
    std::lock_guard lock(FLock);
    return FCalls;
}

std::string TFakeTimeService::CallsText() const {
    std::string text;
    for (const TTimeCall& call : Calls()) text += call.ToString() + "\n";
    return text;
}

void TFakeTimeService::ClearCalls() {
    std::lock_guard lock(FLock);
    FCalls.clear();
}

void TFakeTimeService::AdvanceBy(uint32_t Ms) {
    const int64_t target = FDevice.NowNs() + Ms * kNsPerMs;
    // Asks again after each round, since callbacks may start or kill events. With wakes due at 10,
    // 20 and 30 ms, advancing 25 from 0 dispatches at 10 and 20 and ends at 25. With no event,
    // kNoDeadline ends the loop.
    for (int64_t next = FScheduler.NextWakeNs(); next <= target; next = FScheduler.NextWakeNs()) {
        // After StallFor the next wake may lie in the past; the clock must not go back to it.
        FDevice.SetNowNs(std::max(next, FDevice.NowNs()));
        FScheduler.DispatchDue();
    }
    FDevice.SetNowNs(target);
}

// Dispatches nothing, so the next round finds the ticks late and the scheduler's overrun policy
// applies.
void TFakeTimeService::StallFor(uint32_t Ms) {
    FDevice.SetNowNs(FDevice.NowNs() + Ms * kNsPerMs);
}

void TFakeTimeService::FireDue() {
    FScheduler.DispatchDue();
}

bool TFakeTimeService::Tick(uint32_t Id) {
    auto event = FScheduler.FindEvent(Id);
    if (!event) return false;
    // Runs the callback directly, leaving clock and grid alone. The event is a copy, so the
    // callback may kill its own id.
    event->Proc(Id, 0, event->User, 0, 0);
    return true;
}

}  // namespace scrollview
