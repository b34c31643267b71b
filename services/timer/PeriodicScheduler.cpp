// SPDX-License-Identifier: MIT
#include <scrollview/PeriodicScheduler.h>

#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int64_t kNsPerMs = 1000000;
// Modest real-time priority: above ordinary threads, below kernel helpers.
constexpr int kServicePriority = 10;
// A tick later than this is not caught up: the event skips to its next grid
// point. Shorter delays are caught up tick by tick, so a tick count is a clock.
constexpr int64_t kCatchUpLimitNs = 100 * kNsPerMs;
// How long Stop waits for a running callback before leaving the thread behind.
constexpr auto kStopGrace = std::chrono::seconds(2);

// Heap order: the earliest deadline on top, ties by creation order.
constexpr auto kLater = [](const auto& A, const auto& B) {
    if (A.DeadlineNs != B.DeadlineNs) return A.DeadlineNs > B.DeadlineNs;
    return A.Sequence > B.Sequence;
};

}  // namespace

TPeriodicScheduler::TPeriodicScheduler(TTimerDevice& Device, TDispatch Dispatch)
    : FDevice(Device), FDispatch(Dispatch), FRange(Device.Range()) {}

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
    } while (FLastId == 0 || FEvents.contains(FLastId));
    return FLastId;
}

void TPeriodicScheduler::PushHeap(const THeapEntry& Entry) {
    FHeap.push_back(Entry);
    std::push_heap(FHeap.begin(), FHeap.end(), kLater);
}

TPeriodicScheduler::THeapEntry TPeriodicScheduler::PopHeap() {
    std::pop_heap(FHeap.begin(), FHeap.end(), kLater);
    THeapEntry top = FHeap.back();
    FHeap.pop_back();
    return top;
}

TPeriodicScheduler::TEvent* TPeriodicScheduler::LiveEvent(uint32_t Id, uint64_t Sequence) {
    auto it = FEvents.find(Id);
    return it != FEvents.end() && it->second.Sequence == Sequence ? &it->second : nullptr;
}

void TPeriodicScheduler::DropDeadEntries() {
    if (FEvents.empty()) {
        FHeap.clear();
        return;
    }
    // Every live event has exactly one entry; the rest are dead. Amortised: a
    // rebuild costs the heap's size and happens only after as many kills as
    // there are live events.
    constexpr size_t kMinDeadToCompact = 64;
    const size_t dead = FHeap.size() - FEvents.size();
    if (dead < kMinDeadToCompact || dead <= FEvents.size()) return;
    std::erase_if(FHeap, [&](const THeapEntry& E) { return !LiveEvent(E.Id, E.Sequence); });
    std::make_heap(FHeap.begin(), FHeap.end(), kLater);
}

size_t TPeriodicScheduler::HeapEntries() {
    std::lock_guard lock(FLock);
    return FHeap.size();
}

void TPeriodicScheduler::PresetLastId(uint32_t Id) {
    std::lock_guard lock(FLock);
    FLastId = Id;
}

uint32_t TPeriodicScheduler::SetEvent(uint32_t DelayMs, uint32_t ResolutionMs, LPTIMECALLBACK Proc, uintptr_t User,
                                      uint32_t Kind) {
    if (!InRange(DelayMs) || !Proc || Kind != TIME_PERIODIC) return 0;
    std::unique_lock lock(FLock);
    if (FStopping) return 0;
    const int64_t now = FDevice.NowNs();
    TEvent event{{NextId(), DelayMs, ResolutionMs, Proc, User}, ++FSequence, now, DelayMs * kNsPerMs, 1};
    FEvents.emplace(event.Info.Id, event);
    PushHeap({now + event.PeriodNs, event.Sequence, event.Info.Id});
    if (FDispatch == TDispatch::kServiceThread && !FThreadStarted) {
        FThreadStarted = pthread_create(&FThread, nullptr, &TPeriodicScheduler::ThreadMain, this) == 0;
        if (!FThreadStarted) {
            FEvents.erase(event.Info.Id);
            return 0;
        }
    }
    lock.unlock();
    FDevice.Wake();  // the service thread may be waiting for a later deadline
    return event.Info.Id;
}

bool TPeriodicScheduler::IsDispatchThread() const {
    return FDispatching && pthread_equal(FDispatchThread, pthread_self());
}

MMRESULT TPeriodicScheduler::KillEvent(uint32_t Id) {
    std::unique_lock lock(FLock);
    auto it = FEvents.find(Id);
    if (it == FEvents.end()) return TIMERR_NOCANDO;
    const uint64_t sequence = it->second.Sequence;
    FEvents.erase(it);
    // The event's heap entry stays until it comes up or the dead ones are
    // dropped together. A running callback of this event is waited for,
    // unless it is the caller itself (or of a thread that Stop gave up on).
    DropDeadEntries();
    if (!IsDispatchThread()) FCallbackDone.wait(lock, [&] { return FRunningSequence != sequence || FThreadExited; });
    lock.unlock();
    FDevice.Wake();  // let the service thread re-arm for the new earliest deadline
    return TIMERR_NOERROR;
}

void TPeriodicScheduler::DispatchDue() {
    std::unique_lock lock(FLock);
    if (FDispatching) return;  // already dispatching further up this or another thread
    FDispatching = true;
    FDispatchThread = pthread_self();

    const int64_t now = FDevice.NowNs();
    FDue.clear();
    while (!FHeap.empty() && FHeap.front().DeadlineNs <= now) {
        THeapEntry entry = PopHeap();
        TEvent* live = LiveEvent(entry.Id, entry.Sequence);
        if (!live) continue;  // killed
        TEvent& event = *live;
        FDue.push_back({entry.Id, entry.Sequence, event.Info.Proc, event.Info.User});
        // Next tick: the next grid point, even if it is already due, so late
        // ticks run one after another in this round; after a long stall (a
        // suspended machine) the first grid point after now instead.
        const bool stalled = now - entry.DeadlineNs >= kCatchUpLimitNs;
        event.Tick = stalled ? std::max(event.Tick + 1, (now - event.StartNs) / event.PeriodNs + 1) : event.Tick + 1;
        PushHeap({event.StartNs + event.Tick * event.PeriodNs, event.Sequence, entry.Id});
    }

    for (size_t i = 0; i < FDue.size(); ++i) {
        const TDue due = FDue[i];
        if (FStopping) break;
        if (!LiveEvent(due.Id, due.Sequence)) continue;  // killed by an earlier callback of this round
        FRunningSequence = due.Sequence;
        lock.unlock();
        due.Proc(due.Id, 0, due.User, 0, 0);
        lock.lock();
        FRunningSequence = 0;
        FCallbackDone.notify_all();
    }
    FDispatching = false;
}

int64_t TPeriodicScheduler::NextDeadlineNs() {
    std::lock_guard lock(FLock);
    while (!FHeap.empty() && !LiveEvent(FHeap.front().Id, FHeap.front().Sequence)) PopHeap();
    return FHeap.empty() ? TTimerDevice::kNoDeadline : FHeap.front().DeadlineNs;
}

std::optional<TPeriodicScheduler::TEventInfo> TPeriodicScheduler::FindEvent(uint32_t Id) {
    std::lock_guard lock(FLock);
    auto it = FEvents.find(Id);
    if (it == FEvents.end()) return std::nullopt;
    return it->second.Info;
}

std::vector<TPeriodicScheduler::TEventInfo> TPeriodicScheduler::LiveEvents() {
    std::vector<std::pair<uint64_t, TEventInfo>> bySequence;
    {
        std::lock_guard lock(FLock);
        for (const auto& [id, event] : FEvents) bySequence.emplace_back(event.Sequence, event.Info);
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

    std::unique_lock lock(FLock);
    while (!FStopping) {
        lock.unlock();
        FDevice.WaitUntil(NextDeadlineNs());
        DispatchDue();
        lock.lock();
    }
    FThreadExited = true;
    FThreadExit.notify_all();
    FCallbackDone.notify_all();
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
        FCallbackDone.notify_all();
        lock.unlock();
        pthread_detach(FThread);
        return;
    }
    lock.unlock();
    pthread_join(FThread, nullptr);
}
