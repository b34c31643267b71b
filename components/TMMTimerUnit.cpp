// SPDX-License-Identifier: MIT
#include <scrollview/TMMTimerUnit.h>

#include <scrollview/ClassInfo.h>
#include <scrollview/MessageBox.h>

#include <atomic>
#include <utility>

namespace scrollview {

namespace {

// The messages' texts, which need no construction.
constexpr const char* kDeviceRangeText = "fails to return the timer device capabilities,";
constexpr const char* kResolutionText = "resolution specified in FResolution is out of range";
constexpr const char* kTimerEventText = "fails to create timer event";

}  // namespace

std::string SDeviceRangeError = kDeviceRangeText;
std::string SResolutionError = kResolutionText;
std::string STimerEventError = kTimerEventText;
const char* const kMMTimerErrorCaption = "TMMTimer Error";

namespace {

// True from just after the strings above are built until just before they
// go (a file's objects are built in the order they stand, destroyed in the
// reverse). In a static link another static object's constructor may run
// before them, or its destructor after them: a TMMTimer it makes or releases
// then reports the built-in text.
constinit std::atomic<bool> gMessagesAlive{false};
struct TMessagesLifetime {
    TMessagesLifetime() { gMessagesAlive.store(true); }
    ~TMessagesLifetime() { gMessagesAlive.store(false); }
} gMessagesLifetime;

enum class TFailure { kDeviceRange, kResolution, kTimerEvent };

void Report(TFailure Failure) {
    const bool alive = gMessagesAlive.load();
    const char* text = nullptr;
    switch (Failure) {
        case TFailure::kDeviceRange:
            text = alive ? SDeviceRangeError.c_str() : kDeviceRangeText;
            break;
        case TFailure::kResolution:
            text = alive ? SResolutionError.c_str() : kResolutionText;
            break;
        case TFailure::kTimerEvent:
            text = alive ? STimerEventError.c_str() : kTimerEventText;
            break;
    }
    MessageBoxA(nullptr, text, kMMTimerErrorCaption, MB_OK);
}

}  // namespace

TMMTimer::TMMTimer(TComponent* AOwner) : TComponent(nullptr) {
    FTimerID = 0;
    FEnabled = false;
    FResolution = 5;
    FInterval = 1000;
    if (timeGetDevCaps(&FTimeCaps, sizeof(FTimeCaps)) != TIMERR_NOERROR) Report(TFailure::kDeviceRange);
    if (timeBeginPeriod(FResolution) != TIMERR_NOERROR) Report(TFailure::kResolution);
    // Joining the owner comes last, once the component is fully set up.
    AttachToOwner(AOwner);
}

TMMTimer::~TMMTimer() {
    SetEnabled(false);
    if (InOwnTick()) *FReleasedInTick = true;  // the running tick must not touch it again
    if (timeEndPeriod(FResolution) != TIMERR_NOERROR) Report(TFailure::kResolution);
}

void TMMTimer::SetEnabled(bool Value) {
    if (Value) {
        bool refused = false;
        {
            // Held until the id is stored, so that OnTimer disabling the
            // timer at its first tick finds the id to kill.
            std::lock_guard state(FStateLock);
            if (FTimerID != 0) return;
            FStopRequested.store(false, std::memory_order_release);
            FTimerID =
                timeSetEvent(FInterval, FResolution, &MMTimerProc, reinterpret_cast<uintptr_t>(this), TIME_PERIODIC);
            refused = FTimerID == 0;
            FEnabled = true;
        }
        if (refused) Report(TFailure::kTimerEvent);
    } else {
        // When the kill returns, no tick of the event runs or will run; a tick
        // blocked on the lock that the caller may hold gives up first. The
        // kill is made without the state lock: it waits for a running tick,
        // whose handler may be disabling the timer too (and then finds no id).
        // From the handler of this timer's own tick, the kill returns at once
        // and the tick goes on: its event is remembered until the tick ends,
        // so that a kill elsewhere meanwhile can wait for it.
        const bool inOwnTick = InOwnTick();
        uint32_t id = 0;
        uint32_t dying = 0;
        {
            std::lock_guard state(FStateLock);
            FStopRequested.store(true, std::memory_order_release);
            id = std::exchange(FTimerID, 0u);
            FEnabled = false;
            if (!inOwnTick) {
                dying = FDyingTimerID.exchange(0u);
            } else if (id != 0 && id == FTickTimerID) {
                FDyingTimerID = id;
            }
        }
        // Only a disable that takes an event can have a tick of it waiting on
        // the lock; a timer already off leaves OnTimer's object alone, which
        // may be gone by now.
        if (id != 0 || dying != 0) WakeNotifyEventWaiters(FOnTimer);
        timeKillEvent(id);
        if (dying != 0) timeKillEvent(dying);
    }
}

void TMMTimer::SetResolution(uint32_t Value) {
    if (timeEndPeriod(FResolution) != TIMERR_NOERROR) Report(TFailure::kResolution);
    if (Value < FTimeCaps.wPeriodMin)
        FResolution = FTimeCaps.wPeriodMin;
    else if (Value > FTimeCaps.wPeriodMax)
        FResolution = FTimeCaps.wPeriodMax;
    else
        FResolution = Value;
    if (timeBeginPeriod(FResolution) != TIMERR_NOERROR) Report(TFailure::kResolution);
}

void MMTimerProc(uint32_t TimerID, uint32_t /*Msg*/, uintptr_t User, uintptr_t /*Reserved1*/, uintptr_t /*Reserved2*/) {
    auto* timer = reinterpret_cast<TMMTimer*>(User);
    bool released = false;
    timer->FReleasedInTick = &released;
    timer->FTickTimerID = TimerID;
    timer->FTickThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    RaiseNotifyEventUnless(timer->FOnTimer, nullptr, timer->FStopRequested);
    if (released) return;  // the handler released its timer
    timer->FTickThread.store(std::thread::id(), std::memory_order_relaxed);
    timer->FReleasedInTick = nullptr;
    // The handler disabled its timer: the tick is over, nothing is left to
    // wait for. Looked at first, so that a tick whose handler did not pays
    // no locked instruction.
    uint32_t dying = TimerID;
    if (timer->FDyingTimerID.load() == TimerID) timer->FDyingTimerID.compare_exchange_strong(dying, 0u);
}

void RegisterMMTimerClass() {
    RegisterClass(TMMTimer::StaticClass());
}

const TClassInfo& TMMTimer::StaticClass() {
    static const TClassInfo kInfo = TClassBuilder<TMMTimer>("TMMTimer", &TComponent::StaticClass())
                                        .Creatable()
                                        .Prop("Enabled", &TMMTimer::Enabled, &TMMTimer::SetEnabled)
                                        .Prop("Resolution", &TMMTimer::Resolution, &TMMTimer::SetResolution)
                                        .Prop("Interval", &TMMTimer::Interval, &TMMTimer::SetInterval)
                                        .Prop("OnTimer", &TMMTimer::OnTimer, &TMMTimer::SetOnTimer)
                                        .Build();
    return kInfo;
}

}  // namespace scrollview
