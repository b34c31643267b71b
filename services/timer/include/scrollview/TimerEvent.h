// SPDX-License-Identifier: MIT
#pragma once
// The timer service for C++ callers: a periodic event that calls any
// callable (a capturing lambda, a std::function, a bound member) instead of
// a C function with a `User` value. Header only, on the C API.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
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
// Kill() may be called from the event's own callable, also at its first call
// (it then stops further calls and the running one finishes; a Kill() or the
// destructor elsewhere meanwhile waits for that call's end); destroying or
// moving to the object from there is not allowed, as the running callable
// would outlive itself.
class TTimerEvent {
public:
    TTimerEvent() = default;
    template <class F>
    TTimerEvent(uint32_t DelayMs, uint32_t ResolutionMs, F&& Callable)
        : FState(std::make_unique<TState>(Wrap(std::forward<F>(Callable)))) {
        // Only a callable that takes the tick pays for asking the service for it.
        constexpr bool kTakesTick = std::is_invocable_v<F&, const TIMETICKINFO&>;
        FState->Id = timeSetEvent(DelayMs, ResolutionMs, &Trampoline<kTakesTick>,
                                  reinterpret_cast<uintptr_t>(FState.get()), TIME_PERIODIC);
        // A first call that ran before the id was stored and killed its event
        // left it to be let go here.
        if (FState->Killed.load()) Kill();
    }
    ~TTimerEvent() { Kill(); }
    TTimerEvent(TTimerEvent&& Other) noexcept : FState(std::move(Other.FState)) {}
    TTimerEvent& operator=(TTimerEvent&& Other) noexcept {
        if (this != &Other) {
            Kill();
            FState = std::move(Other.FState);
        }
        return *this;
    }
    TTimerEvent(const TTimerEvent&) = delete;
    TTimerEvent& operator=(const TTimerEvent&) = delete;

    // The event's identifier, 0 when the service refused it or it was killed.
    uint32_t Id() const { return FState && !FState->Killed.load() ? FState->Id.load() : 0u; }
    explicit operator bool() const { return Id() != 0; }

    // Ends the event; returns timeKillEvent's result, TIMERR_NOCANDO when
    // there is none.
    MMRESULT Kill() {
        if (!FState) return TIMERR_NOCANDO;
        TState& state = *FState;
        if (state.Runner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
            // From the running call itself: its event dies now, and its id
            // is let go when the call is over (see Trampoline).
            if (state.Killed.exchange(true)) return TIMERR_NOCANDO;
            state.KilledByCall = true;
            return timeKillEvent(state.RunningId);
        }
        state.Killed = true;
        // The id of an event that a running call killed is still here: the
        // service then waits for that call's end.
        const uint32_t id = state.Id.exchange(0u);
        return id == 0 ? TIMERR_NOCANDO : timeKillEvent(id);
    }

private:
    using TCallable = std::function<void(const TIMETICKINFO&)>;

    // What the service's calls reach; it never moves.
    struct TState {
        explicit TState(TCallable ACallable) : Callable(std::move(ACallable)) {}
        TCallable Callable;
        std::atomic<uint32_t> Id{0};                             // 0 once let go
        std::atomic<bool> Killed{false};                         // by Kill(), from anywhere
        std::atomic<std::thread::id> Runner{std::thread::id()};  // the service thread during a call
        // Service thread only: the id of the call, and whether it killed its event.
        uint32_t RunningId = 0;
        bool KilledByCall = false;
    };

    template <class F>
    static TCallable Wrap(F&& Callable) {
        if constexpr (std::is_invocable_v<F&, const TIMETICKINFO&>)
            return TCallable(std::forward<F>(Callable));
        else
            return [Inner = std::forward<F>(Callable)](const TIMETICKINFO&) mutable { Inner(); };
    }

    template <bool TakesTick>
    static void Trampoline(uint32_t Id, uint32_t /*Msg*/, uintptr_t User, uintptr_t /*Reserved1*/,
                           uintptr_t /*Reserved2*/) {
        TIMETICKINFO tick{};
        if constexpr (TakesTick) timeGetTickInfo(&tick, sizeof tick);
        TState& state = *reinterpret_cast<TState*>(User);
        // The id comes with the call: the constructor may not have stored it yet.
        state.RunningId = Id;
        state.Runner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        state.Callable(tick);
        state.Runner.store(std::thread::id(), std::memory_order_relaxed);
        // The call killed its event: nothing of it runs from here on, so a
        // Kill() elsewhere has nothing left to wait for.
        if (state.KilledByCall) state.Id.store(0u);
    }

    std::unique_ptr<TState> FState;
};

}  // namespace scrollview
