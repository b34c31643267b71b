// SPDX-License-Identifier: MIT
#pragma once
// The periodic timer service on a TTimerDevice: argument checks, per-value
// resolution requests, event identifiers, and the policy of dispatch on top of
// the deadline wheel (DeadlineWheel.h).
//
// Each event's k-th tick is due at start + k * period and may come up to its
// resolution later: its window. The service thread wakes when the window that
// closes first must be served, at the latest deadline inside it, and runs
// every event due by then, so one wake-up serves every window it falls in and
// a lone event is woken for at its deadline. Each window is planned shorter
// by how late the thread's waits usually end (ServedWithinNs), so that its
// ticks still come inside it. Dispatch collects the due ticks
// under the lock and runs their callbacks without it, so a callback may start
// and kill events, its own included.
//
// Overrun: an event found less than 100 ms past its window gets every tick it
// missed, one after another in the same round, until it is back on its grid,
// so its tick count stays a clock. Later than that (a suspended machine, a
// stall) it gets one tick for all the missed deadlines and goes on at the
// first grid point after now.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <scrollview/DeadlineWheel.h>
#include <scrollview/IdTable.h>
#include <scrollview/StableArray.h>
#include <scrollview/TimeProvider.h>
#include <scrollview/TimerDevice.h>

namespace scrollview {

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
    // SetEvent with its grid starting at StartNs on the device's clock (the
    // time the caller was called, read before anything it had to build).
    uint32_t SetEventFrom(int64_t StartNs, uint32_t DelayMs, uint32_t ResolutionMs, LPTIMECALLBACK Proc, uintptr_t User,
                          uint32_t Kind);
    MMRESULT KillEvent(uint32_t Id) override;

    // Runs, on the calling thread, one callback for every tick due at the
    // device's current time, in (deadline, sequence) order. Only one thread
    // may dispatch at a time.
    void DispatchDue();
    // When the service thread would wake next: the latest deadline inside the
    // earliest-closing window, or TTimerDevice::kNoDeadline with no event.
    int64_t NextWakeNs();
    // A live event, or nothing for an unknown or killed id.
    std::optional<TEventInfo> FindEvent(uint32_t Id);
    // All live events in order of creation.
    std::vector<TEventInfo> LiveEvents();
    // How many requests for `Ms` are outstanding.
    uint32_t PeriodRequests(uint32_t Ms);
    // Entries in the deadline wheel: one per live event.
    size_t QueuedEntries();
    // Sets the id counter, so a test can make it wrap.
    void PresetLastId(uint32_t Id);

    // The tick whose callback runs on the calling thread, or null.
    static const TIMETICKINFO* CurrentTick();

    // The handlers of fork(): before it, then after it in the parent and in
    // the child (TimeService.cpp installs them for the process's scheduler
    // with pthread_atfork).
    // PrepareFork takes the lock, so the copy is made with no thread halfway
    // through a change of the scheduler; AfterForkInParent gives it back.
    // AfterForkInChild gives it back too and makes the child's copy its own
    // service: none of the parent's events (their ids are unknown and no
    // callback of theirs runs in the child), nothing waiting for a callback,
    // and no service thread until the child's first event starts one, unless
    // the forking thread was the service thread itself (a fork from a
    // callback), which then stays the service thread. The id counter and the
    // resolution requests carry on, so no child event takes an id the
    // parent's copied objects still hold, and their requests can be ended.
    void PrepareFork();
    void AfterForkInParent();
    void AfterForkInChild();

    // Stops and joins the service thread; afterwards SetEvent returns 0.
    // Called from the service thread itself (exit from a callback) it only
    // detaches. A callback that does not return within a couple of seconds is
    // left running detached, so process exit cannot hang on it.
    void Stop();

private:
    // One cache line: a tick reads and writes nothing else of its event.
    struct alignas(64) TEvent {
        // The sequence of the event this slot holds while it lives, 0 once it
        // is killed: read without the lock by the dispatching thread, just
        // before it runs a callback collected earlier.
        std::atomic<uint64_t> LiveSequence{0};
        uint64_t Sequence = 0;
        int64_t StartNs = 0;
        int64_t Tick = 0;  // index of the next due tick on the grid
        uint32_t Id = 0;
        uint32_t DelayMs = 0;
        uint32_t ResolutionMs = 0;
        // The last round that collected a tick of it, or the round under way
        // when it started (a round number may come again after 2^32 rounds,
        // which at worst makes a kill wait for a round that holds nothing of it).
        uint32_t Round = 0;
        LPTIMECALLBACK Proc = nullptr;
        uintptr_t User = 0;
        int64_t PeriodNs() const { return int64_t(DelayMs) * 1000000; }
        int64_t ToleranceNs() const { return int64_t(ResolutionMs) * 1000000; }
        TEventInfo Info() const { return {Id, DelayMs, ResolutionMs, Proc, User}; }
    };
    static_assert(sizeof(TEvent) == 64, "an event fits one cache line");
    // A tick collected for this round: what to call, and whose it is.
    struct TDue {
        const TEvent* Event;
        uint64_t Sequence;
        uint32_t Id;
        uint32_t Ticks;  // grid points the call stands for
        LPTIMECALLBACK Proc;
        uintptr_t User;
        int64_t DueNs;
    };
    // The tick the dispatching thread is delivering, null outside a callback.
    static thread_local const TIMETICKINFO* tCurrentTick;

    static void* ThreadMain(void* Self);
    void Run();
    bool InRange(uint32_t Ms) const;
    uint32_t NextId();
    // Under FLock: takes the next chunk of the ticks due at NowNs off the
    // wheel into FDue, caught-up ticks included, and queues each event's
    // next deadline. RoundStart: the round's first chunk. Returns true when
    // ticks due at NowNs may be left for another chunk.
    bool CollectDue(int64_t NowNs, bool RoundStart);
    // Without FLock: runs FDue's callbacks whose events still live. An
    // exception out of a callback ends the process here (std::terminate).
    // With kFenced, a tick's stores and loads of the kill handshake are
    // ordered by full fences; without, by the ProcessFence the killer runs.
    template <bool kFenced>
    void RunDue() noexcept;
    // One round at NowNs, entered and left holding FLock: collects a chunk,
    // runs its callbacks without it, as the dispatching thread, and so on
    // until no tick due at NowNs is left.
    void DispatchRound(std::unique_lock<std::mutex>& Lock, int64_t NowNs);
    // How soon after a deadline its tick is to be served: the event's
    // tolerance less how late the service thread usually wakes (at most half
    // of it), so that it runs within its window when it wakes as
    // late as usual.
    int64_t ServedWithinNs(const TEvent& Event) const;
    void Queue(uint32_t Handle, const TEvent& Event);
    bool IsDispatchThread() const;
    // Lets killers waiting for a running callback look again.
    void WakeKillers();
    // Waits, without the lock, until the callback of the event with this
    // sequence is not running (or the thread is gone).
    void WaitForCallbackEnd(uint64_t Sequence);

    // Set at construction, read by any thread.
    TTimerDevice& FDevice;
    const TDispatch FDispatch;
    const TIMECAPS FRange;
    // ProcessFence is there: a tick then runs no fence instruction, and a
    // kill that meets a round that may hold its event runs ProcessFence
    // instead. It never changes (registration survives fork).
    const bool FLightTicks;

    std::mutex FLock;
    // Guarded by FLock: every thread that calls in (SetEvent, KillEvent, the
    // queries) and the dispatching one share these.
    // The events by handle, in chunks that never move, so the dispatching
    // thread may hold a pointer to one across a round.
    TStableArray<TEvent, 6> FEvents;
    TEvent& Event(uint32_t Handle) { return FEvents[Handle]; }
    TIdTable FIds;                          // live event id -> handle, handles of killed ones reused
    TDeadlineWheel FWheel;                  // one entry per live event
    std::map<uint32_t, uint32_t> FPeriods;  // outstanding requests per value
    uint32_t FLastId = 0;
    uint64_t FSequence = 0;
    // The last event killed from its own callback while that call ran, so
    // that a kill of its id from elsewhere can wait for the call's end.
    uint32_t FSelfKilledId = 0;
    uint64_t FSelfKilledSequence = 0;
    // What the service thread's wait ends at: a start whose window closes
    // earlier must wake it. kAwake while it is not waiting.
    static constexpr int64_t kAwake = INT64_MIN;
    int64_t FArmedNs = kAwake;
    // How late the service thread's timed waits usually end (a running
    // median), and the part of every window kept back for it (the mean, moved
    // in steps); 0 until the thread has waited.
    int64_t FWakeLatenessNs = 0;
    int64_t FWakeAllowanceNs = 0;
    bool FDispatching = false;
    pthread_t FDispatchThread{};  // valid while FDispatching
    // The number of the round under way or of the last one: an event whose
    // Round is this may have a callback in the round while FDispatching.
    uint32_t FRound = 0;
    bool FThreadStarted = false;
    bool FThreadExited = false;
    // Set once, when SetEvent starts the thread; Stop reads it after
    // FStopping, when nothing writes it any more, without the lock.
    pthread_t FThread{};
    std::condition_variable FThreadExit;  // FThreadExited was set

    // Shared without the lock by the dispatching thread and the killers.
    std::atomic<bool> FStopping{false};
    std::atomic<uint64_t> FRunningSequence{0};  // the event whose callback runs now, 0 for none
    std::atomic<uint32_t> FKillWaiters{0};      // killers waiting for that callback to end
    std::atomic<uint32_t> FCallbackEnds{0};     // the futex word they wait on
    std::atomic<bool> FThreadGone{false};       // the thread exited or was given up on

    // Dispatch thread only, reused every round so that a round allocates
    // nothing: the wheel's due entries, caught-up ticks, the callbacks to run.
    std::vector<TDeadlineWheel::TEntry> FTaken;
    std::vector<TDeadlineWheel::TEntry> FCatchUp;
    std::vector<TDue> FDue;
};

}  // namespace scrollview
