#pragma once
// The periodic timer service: one service thread calls back every live event
// at a fixed period. Plain C-style API; all functions are thread-safe.
#include <cstddef>
#include <cstdint>

using MMRESULT = uint32_t;

constexpr MMRESULT TIMERR_NOERROR = 0;      // success
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;  // bad pointer or record size
constexpr MMRESULT TIMERR_NOCANDO = 97;     // value outside the device's range, unknown event, no matching begin

constexpr uint32_t TIME_PERIODIC = 1;  // the one event kind: call back every delay milliseconds

// The device's period range in milliseconds.
struct TIMECAPS {
    uint32_t wPeriodMin;
    uint32_t wPeriodMax;
};
static_assert(sizeof(TIMECAPS) == 8);

// Called on the service thread. `user` is the value given to timeSetEvent;
// it is pointer-sized so it can carry an object's address.
using LPTIMECALLBACK = void (*)(uint32_t timerId, uint32_t msg, uintptr_t user, uintptr_t reserved1,
                                uintptr_t reserved2);
