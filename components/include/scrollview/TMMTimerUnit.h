// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <scrollview/Component.h>
#include <scrollview/Export.h>
#include <scrollview/NotifyEvent.h>
#include <scrollview/TimeService.h>

namespace scrollview {

// A non-visual component that raises OnTimer periodically from the timer
// service. For as long as it exists it holds a requested timer resolution;
// while enabled it owns one periodic timer event. When the service cannot
// give its period range, grant the resolution or start the event, that is
// reported in a "TMMTimer Error" message box, and the operation goes on (a
// kill's result is not checked).
//
// Threads: creation, release and property writes happen on the owning thread;
// OnTimer is raised on the timer service's thread (with Sender nullptr), so it
// is written only while the timer is off. OnTimer may itself disable or
// release its timer; meanwhile the owning thread must not release the timer
// nor, until that release has returned, its owner.
class SCROLLVIEW_API TMMTimer : public TComponent {
public:
    explicit TMMTimer(TComponent* AOwner);
    ~TMMTimer() override;

    bool Enabled() const { return FEnabled.load(); }
    void SetEnabled(bool Value);
    uint32_t Resolution() const { return FResolution; }
    void SetResolution(uint32_t Value);
    uint32_t Interval() const { return FInterval; }
    void SetInterval(uint32_t Value) { FInterval = Value; }
    TNotifyEvent OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent Value) { FOnTimer = Value; }

    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

private:
    friend void MMTimerProc(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t);

    std::mutex FStateLock;  // guards FTimerID: OnTimer may disable its own timer
    uint32_t FTimerID = 0;
    std::atomic<bool> FEnabled{false};
    uint32_t FInterval = 0;
    uint32_t FResolution = 0;
    TIMECAPS FTimeCaps{};
    TNotifyEvent FOnTimer;
    // Set before the event is killed: a tick still waiting for its handler's
    // sync lock then leaves without running it, so the kill cannot wait on a
    // tick that waits on the killer.
    std::atomic<bool> FStopRequested{false};
    // The event of a tick whose handler disabled its own timer, until that
    // tick is over: disabling or releasing the timer elsewhere kills it
    // again, which waits for the tick.
    std::atomic<uint32_t> FDyingTimerID{0};
    // During a tick: the thread running it (the service's), that tick's
    // event, and where it notes that its handler released the timer.
    std::atomic<std::thread::id> FTickThread{std::thread::id()};
    uint32_t FTickTimerID = 0;
    bool* FReleasedInTick = nullptr;
    bool InOwnTick() const { return FTickThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
};

// Makes TMMTimer creatable by class name, for form descriptions that hold
// one; call it before reading such a description (idempotent, thread-safe).
SCROLLVIEW_API void RegisterMMTimerClass();

// The callback handed to the timer service; `User` carries the component.
SCROLLVIEW_API void MMTimerProc(uint32_t TimerID, uint32_t Msg, uintptr_t User, uintptr_t Reserved1,
                                uintptr_t Reserved2);

// The unit's messages and the caption of its reports.
SCROLLVIEW_API extern std::string SDeviceRangeError;
SCROLLVIEW_API extern std::string SResolutionError;
SCROLLVIEW_API extern std::string STimerEventError;
SCROLLVIEW_API extern const char* const kMMTimerErrorCaption;

}  // namespace scrollview
