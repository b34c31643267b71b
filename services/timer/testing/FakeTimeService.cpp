// SPDX-License-Identifier: MIT
#include "FakeTimeService.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int64_t NsPerMs = 1000000;

void CheckOp(std::string_view op) {
    static constexpr std::string_view Known[] = {"timeGetDevCaps", "timeBeginPeriod", "timeEndPeriod", "timeSetEvent",
                                                 "timeKillEvent"};
    if (std::find(std::begin(Known), std::end(Known), op) == std::end(Known))
        throw std::invalid_argument("unknown timer function: " + std::string(op));
}

}  // namespace

TFakeTimeService::TFakeTimeService(TIMECAPS range)
    : FDevice(range),
      FScheduler(FDevice, TPeriodicScheduler::TDispatch::Manual),
      FPrevious(InstallTimeProvider(this)) {}

TFakeTimeService::~TFakeTimeService() {
    InstallTimeProvider(FPrevious);
}

bool TFakeTimeService::TakeFailure(const char* op, MMRESULT& result) {
    std::lock_guard lock(FLock);
    auto it = FFailures.find(op);
    if (it == FFailures.end()) return false;
    result = it->second.Result;
    if (!it->second.Always) FFailures.erase(it);
    return true;
}

void TFakeTimeService::Log(const char* op, std::vector<uint64_t> values) {
    std::lock_guard lock(FLock);
    FCalls.push_back({op, std::move(values)});
}

template <class Call>
MMRESULT TFakeTimeService::Forward(const char* op, std::vector<uint64_t> args, Call call) {
    MMRESULT result;
    if (!TakeFailure(op, result)) result = call();
    args.push_back(result);
    Log(op, std::move(args));
    return result;
}

MMRESULT TFakeTimeService::GetDevCaps(TIMECAPS* caps, uint32_t size) {
    return Forward("timeGetDevCaps", {size}, [&] { return FScheduler.GetDevCaps(caps, size); });
}

MMRESULT TFakeTimeService::BeginPeriod(uint32_t ms) {
    return Forward("timeBeginPeriod", {ms}, [&] { return FScheduler.BeginPeriod(ms); });
}

MMRESULT TFakeTimeService::EndPeriod(uint32_t ms) {
    return Forward("timeEndPeriod", {ms}, [&] { return FScheduler.EndPeriod(ms); });
}

uint32_t TFakeTimeService::SetEvent(uint32_t delayMs, uint32_t resolutionMs, LPTIMECALLBACK proc, uintptr_t user,
                                    uint32_t kind) {
    MMRESULT ignored;
    uint32_t id =
        TakeFailure("timeSetEvent", ignored) ? 0 : FScheduler.SetEvent(delayMs, resolutionMs, proc, user, kind);
    Log("timeSetEvent", {delayMs, resolutionMs, kind, id});
    return id;
}

MMRESULT TFakeTimeService::KillEvent(uint32_t id) {
    return Forward("timeKillEvent", {id}, [&] { return FScheduler.KillEvent(id); });
}

void TFakeTimeService::FailNext(std::string_view op, MMRESULT result) {
    CheckOp(op);
    std::lock_guard lock(FLock);
    FFailures.insert_or_assign(std::string(op), TFailure{result, false});
}

void TFakeTimeService::FailAlways(std::string_view op, MMRESULT result) {
    CheckOp(op);
    std::lock_guard lock(FLock);
    FFailures.insert_or_assign(std::string(op), TFailure{result, true});
}

void TFakeTimeService::StopFailing(std::string_view op) {
    CheckOp(op);
    std::lock_guard lock(FLock);
    if (auto it = FFailures.find(op); it != FFailures.end()) FFailures.erase(it);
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

void TFakeTimeService::AdvanceBy(uint32_t ms) {
    const int64_t target = FDevice.NowNs() + ms * NsPerMs;
    for (int64_t next = FScheduler.NextDeadlineNs(); next <= target; next = FScheduler.NextDeadlineNs()) {
        FDevice.SetNowNs(std::max(next, FDevice.NowNs()));
        FScheduler.DispatchDue();
    }
    FDevice.SetNowNs(target);
}

void TFakeTimeService::StallFor(uint32_t ms) {
    FDevice.SetNowNs(FDevice.NowNs() + ms * NsPerMs);
}

void TFakeTimeService::FireDue() {
    FScheduler.DispatchDue();
}

bool TFakeTimeService::Tick(uint32_t id) {
    auto event = FScheduler.FindEvent(id);
    if (!event) return false;
    event->Proc(id, 0, event->User, 0, 0);
    return true;
}
