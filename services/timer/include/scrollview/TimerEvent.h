// SPDX-License-Identifier: MIT
#pragma once
// The timer service for C++ callers: a periodic event that calls any
// callable (a capturing lambda, a std::function, a bound member) instead of
// a C function with a `User` value. Header only, on the C API.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include <scrollview/TimeService.h>

namespace scrollview {

// Owns one event: started by the constructor, killed by Kill() or the
// destructor, with timeKillEvent's guarantee (once either returns, the
// callable does not run any more), so the callable and what it captures may
// go right after. The callable takes the tick being delivered
// (const TIMETICKINFO&) or nothing; it runs on the service thread.
//
//     TTimerEvent tick(10, 1, [&] { ++frames; });
//     if (!tick) ...;  // the service refused: timeSetEvent's reasons
//
// Kill() may be called from the event's own callable (it then stops further
// calls and the running one finishes); destroying or moving to the object
// from there is not allowed, as the running callable would outlive itself.
class TTimerEvent {
public:
    TTimerEvent() = default;
    template <class F>
    TTimerEvent(uint32_t DelayMs, uint32_t ResolutionMs, F&& Callable)
        : FCallable(std::make_unique<TCallable>(Wrap(std::forward<F>(Callable)))) {
        // Only a callable that takes the tick pays for asking the service for it.
        constexpr bool kTakesTick = std::is_invocable_v<F&, const TIMETICKINFO&>;
        FId = timeSetEvent(DelayMs, ResolutionMs, &Trampoline<kTakesTick>, reinterpret_cast<uintptr_t>(FCallable.get()),
                           TIME_PERIODIC);
    }
    ~TTimerEvent() { Kill(); }
    TTimerEvent(TTimerEvent&& Other) noexcept : FId(Other.FId.exchange(0u)), FCallable(std::move(Other.FCallable)) {}
    TTimerEvent& operator=(TTimerEvent&& Other) noexcept {
        if (this != &Other) {
            Kill();
            FId = Other.FId.exchange(0u);
            FCallable = std::move(Other.FCallable);
        }
        return *this;
    }
    TTimerEvent(const TTimerEvent&) = delete;
    TTimerEvent& operator=(const TTimerEvent&) = delete;

    // The event's identifier, 0 when the service refused it or it was killed.
    uint32_t Id() const { return FId.load(); }
    explicit operator bool() const { return FId.load() != 0; }

    // Ends the event; returns timeKillEvent's result, TIMERR_NOCANDO when
    // there is none.
    MMRESULT Kill() {
        const uint32_t id = FId.exchange(0u);
        return id == 0 ? TIMERR_NOCANDO : timeKillEvent(id);
    }

private:
    using TCallable = std::function<void(const TIMETICKINFO&)>;

    template <class F>
    static TCallable Wrap(F&& Callable) {
        if constexpr (std::is_invocable_v<F&, const TIMETICKINFO&>)
            return TCallable(std::forward<F>(Callable));
        else
            return [Inner = std::forward<F>(Callable)](const TIMETICKINFO&) mutable { Inner(); };
    }

    template <bool TakesTick>
    static void Trampoline(uint32_t /*Id*/, uint32_t /*Msg*/, uintptr_t User, uintptr_t /*Reserved1*/,
                           uintptr_t /*Reserved2*/) {
        TIMETICKINFO tick{};
        if constexpr (TakesTick) timeGetTickInfo(&tick, sizeof tick);
        (*reinterpret_cast<TCallable*>(User))(tick);
    }

    // Atomic: Kill may come from the event's own callable on the service
    // thread while the owner reads it.
    std::atomic<uint32_t> FId{0};
    std::unique_ptr<TCallable> FCallable;
};

}  // namespace scrollview
