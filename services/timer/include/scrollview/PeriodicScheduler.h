// SPDX-License-Identifier: MIT
#pragma once
// The periodic timer service on a TTimerDevice: argument checks, per-value
// resolution requests, event identifiers, and dispatch of the due events.
//
// Events sit in a heap ordered by (deadline, sequence of creation); an event
// that is due is popped, rescheduled to its next deadline on its own grid
// (start + k * period) and its callback run. Dispatch collects the due events
// under the lock and runs their callbacks without it, so a callback may start
// and kill events, its own included.
//
// Overrun: an event found late by less than 100 ms gets every tick it missed,
// one after another in the same round, until it is back on its grid, so its
// tick count stays a clock. Later than that (a suspended machine, a stall) it
// gets one tick for all the missed deadlines and goes on at the first grid
// point after now.
#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <scrollview/TimeProvider.h>
#include <scrollview/TimerDevice.h>

class TPeriodicScheduler final : public TTimeProvider {
public:
    // kServiceThread: a thread of its own, started with the first event, waits
    // on the device and dispatches. kManual: whoever calls DispatchDue() does.
    enum class TDispatch { kServiceThread, kManual };

    struct TEventInfo {
        uint32_t Id;
        uint32_t DelayMs;
        uint32_t ResolutionMs;
        LPTIMECALLBACK Proc;
        uintptr_t User;
    };

    TPeriodicScheduler(TTimerDevice& Device, TDispatch Dispatch);
    // Stops the service thread; the device must outlive the scheduler.
    ~TPeriodicScheduler() override;
    TPeriodicScheduler(const TPeriodicScheduler&) = delete;
    TPeriodicScheduler& operator=(const TPeriodicScheduler&) = delete;

    MMRESULT GetDevCaps(TIMECAPS* Caps, uint32_t Size) override;
    MMRESULT BeginPeriod(uint32_t Ms) override;
    MMRESULT EndPeriod(uint32_t Ms) override;
    uint32_t SetEvent(uint32_t DelayMs, uint32_t ResolutionMs, LPTIMECALLBACK Proc, uintptr_t User,
                      uint32_t Kind) override;
    MMRESULT KillEvent(uint32_t Id) override;

    // Runs, on the calling thread, one callback for every event due at the
    // device's current time, in (deadline, sequence) order. Only one thread may
    // dispatch at a time.
    void DispatchDue();
    // The earliest deadline of a live event, or TTimerDevice::kNoDeadline.
    int64_t NextDeadlineNs();
    // A live event, or nothing for an unknown or killed id.
    std::optional<TEventInfo> FindEvent(uint32_t Id);
    // All live events in order of creation.
    std::vector<TEventInfo> LiveEvents();
    // How many requests for `Ms` are outstanding.
    uint32_t PeriodRequests(uint32_t Ms);
    // Entries in the deadline heap, those of killed events included; kept
    // proportional to the live events.
    size_t HeapEntries();
    // Sets the id counter, so a test can make it wrap.
    void PresetLastId(uint32_t Id);

    // Stops and joins the service thread; afterwards SetEvent returns 0.
    // Called from the service thread itself (exit from a callback) it only
    // detaches. A callback that does not return within a couple of seconds is
    // left running detached, so process exit cannot hang on it.
    void Stop();

private:
    struct TEvent {
        TEventInfo Info;
        uint64_t Sequence;
        int64_t StartNs;
        int64_t PeriodNs;
        int64_t Tick;  // index of the next due tick on the grid
    };
    struct THeapEntry {
        int64_t DeadlineNs;
        uint64_t Sequence;
        uint32_t Id;
    };
    struct TDue {
        uint32_t Id;
        uint64_t Sequence;
        LPTIMECALLBACK Proc;
        uintptr_t User;
    };

    static void* ThreadMain(void* Self);
    void Run();
    bool InRange(uint32_t Ms) const;
    uint32_t NextId();
    void PushHeap(const THeapEntry& Entry);
    THeapEntry PopHeap();
    // Whether a heap entry or due tick belongs to a live event: ids can be
    // reused after the counter wraps, sequences never are.
    TEvent* LiveEvent(uint32_t Id, uint64_t Sequence);
    // Drops the entries of killed events once they outnumber the live ones.
    void DropDeadEntries();
    bool IsDispatchThread() const;

    // Set at construction, read by any thread.
    TTimerDevice& FDevice;
    const TDispatch FDispatch;
    const TIMECAPS FRange;

    std::mutex FLock;
    // Guarded by FLock: every thread that calls in (SetEvent, KillEvent, the
    // queries) and the dispatching one share these.
    std::unordered_map<uint32_t, TEvent> FEvents;
    std::vector<THeapEntry> FHeap;          // one entry per live event, plus those of killed ones
    std::map<uint32_t, uint32_t> FPeriods;  // outstanding requests per value
    uint32_t FLastId = 0;
    uint64_t FSequence = 0;
    // The event whose callback runs now, 0 for none: the dispatching thread
    // sets it, KillEvent waits for it to change.
    uint64_t FRunningSequence = 0;
    bool FDispatching = false;
    pthread_t FDispatchThread{};  // valid while FDispatching
    bool FThreadStarted = false;
    bool FStopping = false;
    bool FThreadExited = false;
    // Set once, when SetEvent starts the thread; Stop reads it after
    // FStopping, when nothing writes it any more, without the lock.
    pthread_t FThread{};
    std::condition_variable FCallbackDone;  // FRunningSequence went back to 0, or the thread is gone
    std::condition_variable FThreadExit;    // FThreadExited was set

    // Dispatch thread only: the thread that set FDispatching, until it clears
    // it, so it needs no lock of its own (DispatchDue happens to hold FLock
    // while it touches it).
    std::vector<TDue> FDue;  // reused by DispatchDue to avoid allocating per tick
};
