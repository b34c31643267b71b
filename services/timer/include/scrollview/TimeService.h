/* SPDX-License-Identifier: MIT */
#ifndef SCROLLVIEW_TIMESERVICE_H
#define SCROLLVIEW_TIMESERVICE_H
/* The periodic timer service: one service thread calls back every live event
 * at a fixed period. A C API (C99 and C++17 alike, C linkage, so dlsym and
 * foreign-function bindings find the six functions by name); all functions
 * are thread-safe. <scrollview/TimerEvent.h> adds a C++ form that takes a
 * capturing lambda. */
#include <stdint.h>

#include <scrollview/Export.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t MMRESULT;

#define TIMERR_NOERROR 0u       /* success */
#define MMSYSERR_INVALPARAM 11u /* bad pointer or record size */
#define TIMERR_NOCANDO 97u      /* value outside the device's range, unknown event, no matching begin */

#define TIME_PERIODIC 1u /* the one event kind: call back every delay milliseconds */

/* The device's period range in milliseconds. */
typedef struct TIMECAPS {
    uint32_t wPeriodMin;
    uint32_t wPeriodMax;
} TIMECAPS;

/* Called on the service thread. `User` is the value given to timeSetEvent;
 * it is pointer-sized so it can carry an object's address. A callback must
 * not let a C++ exception out: one that does ends the process (abort). */
typedef void (*LPTIMECALLBACK)(uint32_t TimerId, uint32_t Msg, uintptr_t User, uintptr_t Reserved1,
                               uintptr_t Reserved2);

/* All delays, periods and resolutions are whole milliseconds. The device's
 * range is what timeGetDevCaps reports (1 to 1,000,000 ms on the real device). */

/* Fills Caps->wPeriodMin and Caps->wPeriodMax with the device's range.
 * `Size` must be sizeof(TIMECAPS) (8). Returns TIMERR_NOERROR, or
 * MMSYSERR_INVALPARAM for a null record or a wrong size. */
SCROLLVIEW_API MMRESULT timeGetDevCaps(TIMECAPS* Caps, uint32_t Size);

/* Requests a timer resolution of `Ms`. Requests are counted per value, so each
 * begin needs one end with the same value. Returns TIMERR_NOERROR, or
 * TIMERR_NOCANDO when `Ms` lies outside the device's range. A request does not
 * change how events are timed: each event carries its own resolution. */
SCROLLVIEW_API MMRESULT timeBeginPeriod(uint32_t Ms);

/* Ends one request made by timeBeginPeriod with the same value. Returns
 * TIMERR_NOERROR, or TIMERR_NOCANDO for a value outside the range or one with
 * no outstanding request. */
SCROLLVIEW_API MMRESULT timeEndPeriod(uint32_t Ms);

/* Starts a periodic event: `Proc` is called on the service thread every
 * `DelayMs`, the k-th call due at start + k * delayMs on the monotonic clock
 * (no drift: a late tick does not shift the next one). Every tick due is
 * delivered: after a stall that ends less than 100 ms past a tick's window
 * the late ticks come one after another until the event is back on its grid;
 * after a longer one (a suspended machine) the event gets one tick for all
 * the missed deadlines and goes on at its next grid point. Events due at the
 * same time are called in the order they were started.
 * `ResolutionMs`, any value, is the tick's tolerance: a tick comes no earlier
 * than its grid point and, on a machine that keeps up, no later than
 * `ResolutionMs` after it, so that one wake-up of the service can serve the
 * ticks of several events. 0 asks for the tick as soon after its grid point
 * as the machine allows. `User` is passed back to every call of `Proc`.
 * Returns the event's identifier, never 0 and never that of another live
 * event (a 32-bit counter that skips 0 and, once it wraps, any id still
 * live; a killed event's id may then come back), or 0 when
 * `DelayMs` lies outside the device's range, `Proc` is null, `Kind` is not
 * TIME_PERIODIC or the process is exiting. Callbacks may call any function
 * of this API, including timeKillEvent on their own event. */
SCROLLVIEW_API uint32_t timeSetEvent(uint32_t DelayMs, uint32_t ResolutionMs, LPTIMECALLBACK Proc, uintptr_t User,
                                     uint32_t Kind);

/* Ends an event. Returns TIMERR_NOERROR for a live event, or TIMERR_NOCANDO for
 * an unknown, already killed or zero id. When it returns, no call of the
 * event's callback is running or will start, except when called from that
 * event's own callback: it then only marks the event dead and the running
 * callback finishes after it returns. */
SCROLLVIEW_API MMRESULT timeKillEvent(uint32_t Id);

/* The tick a callback is delivering. */
typedef struct TIMETICKINFO {
    int64_t DueNs;  /* its grid point (of several, the first), in ns on CLOCK_MONOTONIC */
    uint32_t Ticks; /* grid points this call stands for: 1, or more when a long stall folded them into one */
    uint32_t Reserved;
} TIMETICKINFO;

/* Called from inside a callback, fills Info with the tick being delivered
 * and returns TIMERR_NOERROR. Returns TIMERR_NOCANDO on any other thread or
 * outside a callback, MMSYSERR_INVALPARAM for a null record or a `Size` other
 * than sizeof(TIMETICKINFO) (16). */
SCROLLVIEW_API MMRESULT timeGetTickInfo(TIMETICKINFO* Info, uint32_t Size);

#ifdef __cplusplus
}
#endif

#endif /* SCROLLVIEW_TIMESERVICE_H */
