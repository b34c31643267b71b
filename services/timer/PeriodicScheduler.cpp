// SPDX-License-Identifier: MIT
#include <scrollview/PeriodicScheduler.h>
#include <scrollview/ProcessFence.h>

#include <linux/futex.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>

namespace scrollview {

namespace {

constexpr int64_t kNsPerMs = 1000000;
// Modest real-time priority: above ordinary threads, below kernel helpers.
constexpr int kServicePriority = 10;
// A tick found this long past its window is not caught up: the event skips to
// its next grid point. Shorter delays are caught up tick by tick, so a tick
// count is a clock.
constexpr int64_t kCatchUpLimitNs = 100 * kNsPerMs;
// How long Stop waits for a running callback before leaving the thread behind.
constexpr auto kStopGrace = std::chrono::seconds(2);
// How late the service thread's timed waits usually end is learnt as a
// running median: each wait moves it this much towards its own lateness, so
// a stall or a burst of load barely shifts it.
constexpr int64_t kWakeLatenessStepNs = 500;
// The part of the windows kept back follows that median only once it has moved
// by more than this: events queued meanwhile share one tolerance, which keeps
// the wheel's summaries cheap.
constexpr int64_t kAllowanceStepNs = 16000;
// How many ticks ahead a round asks for the lines of the events and objects
// it will touch: enough for their misses to overlap, few enough that the
// lines are still there when their ticks come.
constexpr size_t kPrefetchAhead = 8;
// A round takes its ticks off the wheel and runs them in chunks of about
// this many (more where a slot out of deadline order leaves whole): a
// wake-up that finds tens of thousands due starts on the earliest at once
// instead of after collecting them all, and what a chunk touches stays in
// the cache until its callbacks run.
constexpr size_t kChunkTicks = 256;

bool Earlier(const TDeadlineWheel::TEntry& A, const TDeadlineWheel::TEntry& B) {
    return A.DeadlineNs != B.DeadlineNs ? A.DeadlineNs < B.DeadlineNs : A.Order < B.Order;
}
// Heap order for std::push_heap: the earliest on top.
bool Later(const TDeadlineWheel::TEntry& A, const TDeadlineWheel::TEntry& B) {
    return Earlier(B, A);
}

void FutexWait(std::atomic<uint32_t>& Word, uint32_t Seen) {
    syscall(SYS_futex, &Word, FUTEX_WAIT_PRIVATE, Seen, nullptr, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>& Word) {
    syscall(SYS_futex, &Word, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

}  // namespace

thread_local const TIMETICKINFO* TPeriodicScheduler::tCurrentTick = nullptr;

TPeriodicScheduler::TPeriodicScheduler(TTimerDevice& Device, TDispatch Dispatch)
    : FDevice(Device), FDispatch(Dispatch), FRange(Device.Range()), FLightTicks(EnableProcessFence()) {
    // Allocated here rather than by the service thread's first round, which
    // would give that thread a malloc arena of its own (and its ticks more
    // cold pages to touch); they grow there only for rounds larger than this.
    FTaken.reserve(64);
    FDue.reserve(64);
    FCatchUp.reserve(16);
}

TPeriodicScheduler::~TPeriodicScheduler() {
    Stop();
}

bool TPeriodicScheduler::InRange(uint32_t Ms) const {
    return Ms >= FRange.wPeriodMin && Ms <= FRange.wPeriodMax;
}

MMRESULT TPeriodicScheduler::GetDevCaps(TIMECAPS* Caps, uint32_t Size) {
    if (!Caps || Size != sizeof(TIMECAPS)) return MMSYSERR_INVALPARAM;
    *Caps = FRange;
    return TIMERR_NOERROR;
}

MMRESULT TPeriodicScheduler::BeginPeriod(uint32_t Ms) {
    if (!InRange(Ms)) return TIMERR_NOCANDO;
    std::lock_guard lock(FLock);
    ++FPeriods[Ms];
    return TIMERR_NOERROR;
}

MMRESULT TPeriodicScheduler::EndPeriod(uint32_t Ms) {
    if (!InRange(Ms)) return TIMERR_NOCANDO;
    std::lock_guard lock(FLock);
    auto it = FPeriods.find(Ms);
    if (it == FPeriods.end()) return TIMERR_NOCANDO;
    if (--it->second == 0) FPeriods.erase(it);
    return TIMERR_NOERROR;
}

uint32_t TPeriodicScheduler::PeriodRequests(uint32_t Ms) {
    std::lock_guard lock(FLock);
    auto it = FPeriods.find(Ms);
    return it == FPeriods.end() ? 0 : it->second;
}

// A 32-bit counter that skips 0 and, after wrapping (4 billion events), any id
// still live; an id is thus never handed out twice at the same time and in
// practice never revisited.
uint32_t TPeriodicScheduler::NextId() {
    do {
        ++FLastId;
    } while (FLastId == 0 || FIds.Contains(FLastId));
    return FLastId;
}

size_t TPeriodicScheduler::QueuedEntries() {
    std::lock_guard lock(FLock);
    return FWheel.Size();
}

void TPeriodicScheduler::PresetLastId(uint32_t Id) {
    std::lock_guard lock(FLock);
    FLastId = Id;
}

int64_t TPeriodicScheduler::ServedWithinNs(const TEvent& Event) const {
    const int64_t tolerance = Event.ToleranceNs();
    return tolerance - std::min(FWakeAllowanceNs, tolerance / 2);
}

void TPeriodicScheduler::Queue(uint32_t Handle, const TEvent& Event) {
    const int64_t deadline = Event.StartNs + Event.Tick * Event.PeriodNs();
    FWheel.Insert(Handle, deadline, deadline + ServedWithinNs(Event), Event.Sequence);
}

uint32_t TPeriodicScheduler::SetEvent(uint32_t DelayMs, uint32_t ResolutionMs, LPTIMECALLBACK Proc, uintptr_t User,
                                      uint32_t Kind) {
    // The grid starts when the call is made, not after what it allocates.
    return SetEventFrom(FDevice.NowNs(), DelayMs, ResolutionMs, Proc, User, Kind);
}

uint32_t TPeriodicScheduler::SetEventFrom(int64_t StartNs, uint32_t DelayMs, uint32_t ResolutionMs, LPTIMECALLBACK Proc,
                                          uintptr_t User, uint32_t Kind) {
    if (!InRange(DelayMs) || !Proc || Kind != TIME_PERIODIC) return 0;
    std::unique_lock lock(FLock);
    if (FStopping) return 0;
    const uint32_t id = NextId();
    const uint32_t handle = FIds.Add(id);
    FEvents.Reach(handle);
    TEvent& event = Event(handle);
    event.Id = id;
    event.DelayMs = DelayMs;
    event.ResolutionMs = ResolutionMs;
    event.Round = FRound;
    event.Proc = Proc;
    event.User = User;
    event.Sequence = ++FSequence;
    event.StartNs = StartNs;
    event.Tick = 1;
    event.LiveSequence.store(event.Sequence);
    Queue(handle, event);
    if (FDispatch == TDispatch::kServiceThread && !FThreadStarted) {
        FThreadStarted = pthread_create(&FThread, nullptr, &TPeriodicScheduler::ThreadMain, this) == 0;
        if (!FThreadStarted) {
            FWheel.Remove(handle);
            FIds.Remove(id);
            event.LiveSequence.store(0);
            return 0;
        }
    }
    // The service thread need only hear of it when this window closes before
    // the wake-up it waits for; otherwise that wake-up (or a later one) serves it.
    const bool wake = event.StartNs + event.PeriodNs() + ServedWithinNs(event) < FArmedNs;
    lock.unlock();
    if (wake) FDevice.Wake();
    return id;
}

bool TPeriodicScheduler::IsDispatchThread() const {
    return FDispatching && pthread_equal(FDispatchThread, pthread_self());
}

MMRESULT TPeriodicScheduler::KillEvent(uint32_t Id) {
    std::unique_lock lock(FLock);
    const bool self = IsDispatchThread();
    const uint32_t handle = FIds.Remove(Id);
    if (handle == TIdTable::kNone) {
        // An event that its running callback killed: that call is not over,
        // and its User data must not go before it is. Another thread's kill
        // of the id waits for it too.
        if (Id == 0 || Id != FSelfKilledId || self || !FDispatching) return TIMERR_NOCANDO;
        const uint64_t sequence = FSelfKilledSequence;
        lock.unlock();
        WaitForCallbackEnd(sequence);
        return TIMERR_NOCANDO;
    }
    TEvent& event = Event(handle);
    const uint64_t sequence = event.Sequence;
    event.LiveSequence.store(0);
    FWheel.Remove(handle);
    if (self && FRunningSequence.load(std::memory_order_relaxed) == sequence) {
        FSelfKilledId = Id;
        FSelfKilledSequence = sequence;
    }
    // The service thread is not woken: at worst it wakes once for nothing.
    // A running callback of this event is waited for, unless it is the caller
    // itself (or of a thread that Stop gave up on). Only a round under way
    // that collected a tick of it can be running or about to run one.
    const bool inRound = FDispatching && event.Round == FRound;
    lock.unlock();
    if (self || !inRound) return TIMERR_NOERROR;
    WaitForCallbackEnd(sequence);
    return TIMERR_NOERROR;
}

void TPeriodicScheduler::WaitForCallbackEnd(uint64_t Sequence) {
    // Pairs with RunDue: either it sees the event dead before it calls back,
    // or this sees the callback running and waits for its end. A light round
    // runs no fence between its store of the running event and its load of
    // LiveSequence: ProcessFence orders the two for it, after this thread's
    // own stores (LiveSequence, FKillWaiters), so that either RunDue loads
    // them afterwards or this thread sees what it stored before.
    FKillWaiters.fetch_add(1);
    if (FLightTicks) ProcessFence();
    for (;;) {
        const uint32_t ends = FCallbackEnds.load();
        if (FRunningSequence.load() != Sequence || FThreadGone.load()) break;
        FutexWait(FCallbackEnds, ends);
    }
    FKillWaiters.fetch_sub(1);
}

void TPeriodicScheduler::WakeKillers() {
    FCallbackEnds.fetch_add(1);
    FutexWakeAll(FCallbackEnds);
}

bool TPeriodicScheduler::CollectDue(int64_t NowNs, bool RoundStart) {
    FDue.clear();
    if (RoundStart) FCatchUp.clear();
    const bool wheelLeft = FWheel.TakeDue(NowNs, FTaken, kChunkTicks);
    // Events started in phase order lie in memory in the order they tick, but
    // once kills and restarts have reused their slots a round's events are
    // scattered, and cold after the sleep: their lines are asked for ahead so
    // that the misses overlap instead of following one another.
    for (size_t i = 0; i < std::min(FTaken.size(), kPrefetchAhead); ++i)
        __builtin_prefetch(&Event(FTaken[i].Handle), 1);
    // The ticks in (deadline, sequence) order: the wheel's, merged with the
    // caught-up ones of events found late, which come due again at once.
    size_t next = 0;
    while (next < FTaken.size() || !FCatchUp.empty()) {
        // With the wheel's entries due later than this chunk's still on it,
        // a caught-up tick later than all of the chunk waits for the next
        // chunk, where it is merged with them.
        if (next == FTaken.size() && wheelLeft) break;
        TDeadlineWheel::TEntry entry;
        if (FCatchUp.empty() || (next < FTaken.size() && Earlier(FTaken[next], FCatchUp.front()))) {
            entry = FTaken[next++];
            if (next + kPrefetchAhead <= FTaken.size())
                __builtin_prefetch(&Event(FTaken[next + kPrefetchAhead - 1].Handle), 1);
        } else {
            std::pop_heap(FCatchUp.begin(), FCatchUp.end(), Later);
            entry = FCatchUp.back();
            FCatchUp.pop_back();
            // One left from an earlier chunk: its event may have been killed
            // since by a callback, and its handle even reused.
            if (Event(entry.Handle).LiveSequence.load(std::memory_order_relaxed) != entry.Order) continue;
        }
        TEvent& event = Event(entry.Handle);
        const int64_t tick = event.Tick;
        // Next tick: the next grid point, even if it is already due, so late
        // ticks run one after another in this round; after a long stall (a
        // suspended machine) the first grid point after now instead.
        const bool stalled = NowNs - (entry.DeadlineNs + event.ToleranceNs()) >= kCatchUpLimitNs;
        event.Tick =
            stalled ? std::max(event.Tick + 1, (NowNs - event.StartNs) / event.PeriodNs() + 1) : event.Tick + 1;
        event.Round = FRound;
        // Filled in place: a braced temporary is built on the stack and
        // copied, which costs a stalled load per tick.
        TDue& due = FDue.emplace_back();
        due.Event = &event;
        due.Sequence = event.Sequence;
        due.Id = event.Id;
        due.Ticks = static_cast<uint32_t>(event.Tick - tick);
        due.Proc = event.Proc;
        due.User = event.User;
        due.DueNs = entry.DeadlineNs;
        const int64_t deadline = event.StartNs + event.Tick * event.PeriodNs();
        if (deadline <= NowNs) {
            FCatchUp.push_back({deadline, deadline + ServedWithinNs(event), event.Sequence, entry.Handle});
            std::push_heap(FCatchUp.begin(), FCatchUp.end(), Later);
        } else {
            Queue(entry.Handle, event);
        }
    }
    return wheelLeft;
}

template <bool kFenced>
void TPeriodicScheduler::RunDue() noexcept {
    // Fenced: seq_cst stores and loads. Light: release and acquire, with only
    // the compiler kept from reordering; the killer's ProcessFence stands in
    // for the hardware fence (see KillEvent).
    constexpr auto kStore = kFenced ? std::memory_order_seq_cst : std::memory_order_release;
    constexpr auto kLoad = kFenced ? std::memory_order_seq_cst : std::memory_order_acquire;
    for (size_t i = 0; i < FDue.size(); ++i) {
        const TDue& due = FDue[i];
        if (FStopping.load(std::memory_order_relaxed)) break;
        // A callback's user value is most often its object (a TMMTimer passes
        // itself): that line too is asked for ahead. A prefetch never faults,
        // whatever the value.
        if (i + kPrefetchAhead < FDue.size())
            __builtin_prefetch(reinterpret_cast<const void*>(FDue[i + kPrefetchAhead].User));
        // Seen running before the liveness check, so a killer that marked the
        // event dead either stops this call or waits for it.
        FRunningSequence.store(due.Sequence, kStore);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (due.Event->LiveSequence.load(kLoad) == due.Sequence) {
            const TIMETICKINFO tick{due.DueNs, due.Ticks, 0};
            tCurrentTick = &tick;
            due.Proc(due.Id, 0, due.User, 0, 0);
            tCurrentTick = nullptr;
        }
        FRunningSequence.store(0, kStore);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (FKillWaiters.load(kLoad) != 0) WakeKillers();
    }
}

const TIMETICKINFO* TPeriodicScheduler::CurrentTick() {
    return tCurrentTick;
}

void TPeriodicScheduler::DispatchRound(std::unique_lock<std::mutex>& Lock, int64_t NowNs) {
    FDispatching = true;
    FDispatchThread = pthread_self();
    ++FRound;
    for (bool left = CollectDue(NowNs, true);; left = CollectDue(NowNs, false)) {
        Lock.unlock();
        if (FLightTicks) {
            RunDue<false>();
        } else {
            RunDue<true>();
        }
        Lock.lock();
        if (!left || FStopping) break;
    }
    FDispatching = false;
}

void TPeriodicScheduler::DispatchDue() {
    std::unique_lock lock(FLock);
    if (FDispatching) return;  // already dispatching further up this or another thread
    DispatchRound(lock, FDevice.NowNs());
}

int64_t TPeriodicScheduler::NextWakeNs() {
    std::lock_guard lock(FLock);
    const int64_t wake = FWheel.NextWakeNs();
    return wake == TDeadlineWheel::kNone ? TTimerDevice::kNoDeadline : wake;
}

std::optional<TPeriodicScheduler::TEventInfo> TPeriodicScheduler::FindEvent(uint32_t Id) {
    std::lock_guard lock(FLock);
    const uint32_t handle = FIds.Find(Id);
    if (handle == TIdTable::kNone) return std::nullopt;
    return Event(handle).Info();
}

std::vector<TPeriodicScheduler::TEventInfo> TPeriodicScheduler::LiveEvents() {
    std::vector<std::pair<uint64_t, TEventInfo>> bySequence;
    {
        std::lock_guard lock(FLock);
        FIds.ForEach(
            [&](uint32_t, uint32_t Handle) { bySequence.emplace_back(Event(Handle).Sequence, Event(Handle).Info()); });
    }
    std::sort(bySequence.begin(), bySequence.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<TEventInfo> result;
    for (const auto& entry : bySequence) result.push_back(entry.second);
    return result;
}

void* TPeriodicScheduler::ThreadMain(void* Self) {
    static_cast<TPeriodicScheduler*>(Self)->Run();
    return nullptr;
}

void TPeriodicScheduler::Run() {
    // Real-time scheduling where allowed; without the privilege the thread
    // simply carries on at normal priority.
    sched_param param{};
    param.sched_priority = kServicePriority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    // Waits end at the deadline, not up to 50 us later.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // The wheel's slot pages come in here, once, without the lock and before
    // the first wait (the earliest tick is a millisecond away), instead of
    // in the first timeSetEvent or a page at a time in the ticks of the
    // wheel's first turn.
    FWheel.PopulateSlotPages();

    std::unique_lock lock(FLock);
    while (!FStopping) {
        const int64_t wake = FWheel.NextWakeNs();
        const int64_t armed = wake == TDeadlineWheel::kNone ? TTimerDevice::kNoDeadline : wake;
        FArmedNs = armed;
        lock.unlock();
        // A wake-up already due (the round ran long, or ticks lie closer
        // together than a wake-up takes) costs no system call.
        const bool waits = armed == TTimerDevice::kNoDeadline || armed > FDevice.NowNs();
        if (waits) FDevice.WaitUntil(armed);
        lock.lock();
        FArmedNs = kAwake;
        if (FStopping) break;
        const int64_t now = FDevice.NowNs();
        // A wait that ended on its deadline, not on a Wake(): how late.
        if (waits && armed != TTimerDevice::kNoDeadline && now >= armed) {
            FWakeLatenessNs += now - armed > FWakeLatenessNs ? kWakeLatenessStepNs : -kWakeLatenessStepNs;
            FWakeLatenessNs = std::max<int64_t>(FWakeLatenessNs, 0);
            if (std::abs(FWakeLatenessNs - FWakeAllowanceNs) > kAllowanceStepNs) FWakeAllowanceNs = FWakeLatenessNs;
        }
        DispatchRound(lock, now);
    }
    FThreadExited = true;
    FThreadGone.store(true);
    FThreadExit.notify_all();
    lock.unlock();
    WakeKillers();
}

void TPeriodicScheduler::Stop() {
    std::unique_lock lock(FLock);
    if (FStopping) return;
    FStopping = true;
    if (!FThreadStarted) return;
    const bool fromServiceThread = pthread_equal(FThread, pthread_self());
    lock.unlock();
    FDevice.Wake();
    if (fromServiceThread) {
        pthread_detach(FThread);
        return;
    }
    lock.lock();
    const bool exited = FThreadExit.wait_for(lock, kStopGrace, [&] { return FThreadExited; });
    if (!exited) {
        // A callback that does not return: leave it, and release killers.
        FThreadExited = true;
        FThreadGone.store(true);
        lock.unlock();
        WakeKillers();
        pthread_detach(FThread);
        return;
    }
    lock.unlock();
    pthread_join(FThread, nullptr);
}

void TPeriodicScheduler::PrepareFork() {
    FLock.lock();
}

void TPeriodicScheduler::AfterForkInParent() {
    FLock.unlock();
}

void TPeriodicScheduler::AfterForkInChild() {
    // Only the forking thread lives on. The parent's events are dropped: out
    // of the wheel and the id table, and every slot marked dead, so that a
    // tick a round on this thread has already collected (a fork from a
    // callback) finds its event gone. The chunks stay, as such a round still
    // points into them; the child hands their slots out again from the first.
    FIds.ForEach([&](uint32_t, uint32_t Handle) { FWheel.Remove(Handle); });
    for (uint32_t handle = 0; handle < FEvents.Capacity(); ++handle) Event(handle).LiveSequence.store(0);
    FIds.Clear();
    // Whoever waited for a callback to end was another thread.
    FKillWaiters.store(0);
    FSelfKilledId = 0;
    // So was whoever waited in Stop for the thread's exit, and may have left
    // the condition variable in any state: the child's copy starts afresh.
    new (&FThreadExit) std::condition_variable;
    if (!(FThreadStarted && !FThreadExited && pthread_equal(FThread, pthread_self()))) {
        // The service thread is not in the child: the child's first event
        // starts one of its own, and exit finds none to wait for.
        FThreadStarted = false;
        FThreadExited = false;
        FThreadGone.store(false);
        FArmedNs = kAwake;
    }
    // A round goes on only if the forking thread was running it.
    if (!IsDispatchThread()) {
        FDispatching = false;
        FRunningSequence.store(0);
    }
    FLock.unlock();
}

}  // namespace scrollview
