// SPDX-License-Identifier: MIT
// TMMTimer on the real timer service: ticks arrive on the service's thread,
// release waits out a running tick, a refused event is reported, and a timer
// copied into a forked child stops quietly there. Counts are loose and waits
// generous; a watchdog aborts a hung run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <scrollview/NotifyFunction.h>
#include <scrollview/TMMTimerUnit.h>
#include "ForkedChild.h"
#include "RecordingMessageBox.h"
#include "Watchdog.h"

using namespace scrollview;

using namespace std::chrono_literals;

namespace {

// Receives OnTimer on the service thread; records who called and waits for
// the test to have seen enough.
class TTickProbe : public TObject {
public:
    void OnTick(TObject* Sender) {
        if (Sender != nullptr) FSenderSeen = true;
        if (std::this_thread::get_id() == FTestThread) FOnTestThread = true;
        Inside = true;
        Entries.fetch_add(1);
        if (HandlerSleep.count() > 0) std::this_thread::sleep_for(HandlerSleep);
        Inside = false;
        Exits.fetch_add(1);
        FChanged.notify_all();
    }

    // Waits until `Done` holds; false after a generous limit.
    template <class Pred>
    bool WaitFor(Pred Done) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, 10s, [&] { return Done(); });
    }

    bool SenderSeen() const { return FSenderSeen; }
    bool OnTestThread() const { return FOnTestThread; }

    std::chrono::milliseconds HandlerSleep{0};
    std::atomic<bool> Inside{false};
    std::atomic<int> Entries{0};
    std::atomic<int> Exits{0};

private:
    const std::thread::id FTestThread = std::this_thread::get_id();
    std::atomic<bool> FSenderSeen{false};
    std::atomic<bool> FOnTestThread{false};
    std::mutex FLock;
    std::condition_variable FChanged;
};

// Starts Timer at a 1 ms resolution with this handler.
void Start(TMMTimer* Timer, uint32_t Interval, TNotifyEvent OnTimer) {
    Timer->SetResolution(1);
    Timer->SetInterval(Interval);
    Timer->SetOnTimer(OnTimer);
    Timer->SetEnabled(true);
}

TMMTimer* StartTimer(TTickProbe& Probe, uint32_t Interval) {
    auto* timer = new TMMTimer(nullptr);
    Start(timer, Interval, MakeNotifyEvent<&TTickProbe::OnTick>(&Probe));
    return timer;
}

TEST(TimerThread, TicksOnTheServiceThreadWithNoSender) {
    TWatchdog watchdog;
    TRecordingMessageBox boxes;
    TTickProbe probe;
    TMMTimer* timer = StartTimer(probe, 10);

    EXPECT_TRUE(probe.WaitFor([&] { return probe.Exits.load() >= 3; })) << "ticks: " << probe.Exits.load();
    timer->Free();

    EXPECT_FALSE(probe.OnTestThread());
    EXPECT_FALSE(probe.SenderSeen());
    EXPECT_TRUE(boxes.Entries().empty());
}

TEST(TimerThread, ReleaseWaitsForTheRunningTickAndStopsTicks) {
    TWatchdog watchdog;
    TRecordingMessageBox boxes;
    TTickProbe probe;
    probe.HandlerSleep = 30ms;
    TMMTimer* timer = StartTimer(probe, 10);

    ASSERT_TRUE(probe.WaitFor([&] { return probe.Inside.load(); }));
    timer->Free();  // from the test thread, while the handler sleeps

    EXPECT_FALSE(probe.Inside.load()) << "release returned while a tick was inside OnTimer";
    const int entries = probe.Entries.load();
    EXPECT_EQ(probe.Exits.load(), entries);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(probe.Entries.load(), entries) << "a tick ran after release";
    EXPECT_TRUE(boxes.Entries().empty());
}

// OnTimer may stop its own timer, by disabling it or by releasing it: the
// kill from inside the tick returns at once and no tick follows. The handler
// is a capturing lambda, bound through TNotifyFunction.
TEST(TimerThread, OnTimerMayDisableOrReleaseItsOwnTimer) {
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "released" : "disabled");
        TWatchdog watchdog;
        TRecordingMessageBox boxes;
        std::atomic<int> ticks{0};
        std::atomic<bool> stopped{false};
        TMMTimer* timer = new TMMTimer(nullptr);
        TNotifyFunction onTimer([&](TObject*) {
            ++ticks;
            if (release)
                timer->Free();
            else
                timer->SetEnabled(false);
            stopped = true;
        });
        Start(timer, 5, onTimer.Event());

        for (int i = 0; i < 1000 && !stopped; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(stopped);
        std::this_thread::sleep_for(60ms);
        EXPECT_EQ(ticks.load(), 1) << "a tick came after the timer stopped itself";
        if (!release) {
            EXPECT_FALSE(timer->Enabled());
            timer->Free();
        }
        EXPECT_TRUE(boxes.Entries().empty());
    }
}

// Timers owned by one component release themselves from their first tick,
// on the service thread, while the test thread creates, looks up and
// releases other components of the same owner: the owner's list stays whole
// (ThreadSanitizer watches the rest).
TEST(TimerThread, TimersReleasingThemselvesLeaveTheirOwnersListWhole) {
    TWatchdog watchdog;
    TRecordingMessageBox boxes;
    TComponent owner(nullptr);
    constexpr int kTimers = 16;
    std::atomic<int> released{0};
    std::vector<TMMTimer*> timers;
    std::vector<std::unique_ptr<TNotifyFunction>> handlers;
    for (int i = 0; i < kTimers; ++i) {
        auto* timer = new TMMTimer(&owner);
        std::atomic<bool>* once = new std::atomic<bool>(false);
        handlers.push_back(std::make_unique<TNotifyFunction>([timer, once, &released](TObject*) {
            if (once->exchange(true)) return;
            timer->Free();
            delete once;
            released.fetch_add(1);  // the last touch: the release has returned
        }));
        timers.push_back(timer);
    }
    // Intervals of 1 to 16 ms spread the releases over the loop below.
    for (int i = 0; i < kTimers; ++i) Start(timers[size_t(i)], uint32_t(i + 1), handlers[size_t(i)]->Event());
    int others = 0;
    while (released.load() < kTimers && others < 2000000) {
        auto* a = new TComponent(&owner);
        a->SetName("a");
        auto* b = new TComponent(&owner);
        EXPECT_EQ(owner.FindComponent("a"), a);
        EXPECT_GE(owner.ComponentCount(), 2);
        b->Free();
        a->Free();
        ++others;
    }
    ASSERT_EQ(released.load(), kTimers);
    EXPECT_EQ(owner.ComponentCount(), 0) << "after " << others << " components made and released meanwhile";
    EXPECT_TRUE(boxes.Entries().empty());
}

// A handler that disabled its own timer goes on running: releasing the timer
// (or disabling it again, or starting and disabling a new event from the
// handler first) on another thread meanwhile waits for that tick to end.
TEST(TimerThread, ReleaseElsewhereWaitsForAHandlerThatDisabledItsOwnTimer) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "disabled, started again and released" : "disabled and released");
        TWatchdog watchdog;
        TRecordingMessageBox boxes;
        std::atomic<bool> disabled{false}, finished{false};
        auto* timer = new TMMTimer(nullptr);
        TNotifyFunction onTimer([&](TObject*) {
            if (disabled.load()) return;
            timer->SetEnabled(false);
            if (restart) timer->SetEnabled(true);
            disabled = true;
            std::this_thread::sleep_for(50ms);
            EXPECT_EQ(timer->Interval(), 5u);  // freed under it without the wait (sanitizer builds)
            finished = true;
        });
        Start(timer, 5, onTimer.Event());
        for (int i = 0; i < 1000 && !disabled; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(disabled);
        timer->Free();
        EXPECT_TRUE(finished.load()) << "release returned while the handler still ran";
        EXPECT_TRUE(boxes.Entries().empty());
    }
}

// Once a timer can no longer tick, the object of its OnTimer may go first:
// disabling the timer again or releasing it touches that object no more. The
// object lives in a buffer scribbled over once it is destroyed, so that any
// later use of it faults, sanitizer or not.
TEST(TimerThread, ATimerThatIsOffMayOutliveItsHandlersObject) {
    enum class THow { kNeverEnabled, kDisabled, kDisabledTwice };
    for (const THow how : {THow::kNeverEnabled, THow::kDisabled, THow::kDisabledTwice}) {
        SCOPED_TRACE(static_cast<int>(how));
        TWatchdog watchdog;
        TRecordingMessageBox boxes;
        alignas(TTickProbe) unsigned char storage[sizeof(TTickProbe)];
        auto* probe = new (storage) TTickProbe;
        auto* timer = new TMMTimer(nullptr);
        timer->SetOnTimer(MakeNotifyEvent<&TTickProbe::OnTick>(probe));
        if (how != THow::kNeverEnabled) {
            Start(timer, 2, timer->OnTimer());
            ASSERT_TRUE(probe->WaitFor([&] { return probe->Exits.load() >= 1; }));
            timer->SetEnabled(false);
        }
        probe->~TTickProbe();
        std::memset(storage, 0xA5, sizeof storage);
        if (how == THow::kDisabledTwice) timer->SetEnabled(false);
        timer->Free();
        EXPECT_TRUE(boxes.Entries().empty());
    }
}

TEST(TimerThread, IntervalZeroIsRefusedAndReported) {
    TWatchdog watchdog;
    TRecordingMessageBox boxes;
    TTickProbe probe;
    TMMTimer* timer = StartTimer(probe, 0);

    EXPECT_TRUE(timer->Enabled());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(probe.Entries.load(), 0);
    timer->Free();

    EXPECT_EQ(boxes.Entries(),
              (std::vector<TRecordingMessageBox::TEntry>{{"fails to create timer event", "TMMTimer Error", MB_OK}}));
}

// Counts OnTimer calls and nothing else: a forked child uses it without any
// lock or condition variable copied from the parent.
class TTickCount : public TObject {
public:
    void OnTick(TObject*) { Ticks.fetch_add(1); }
    std::atomic<int> Ticks{0};
};

template <class TPredicate>
bool WaitUntil(TPredicate Done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!Done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The child has none of the parent's events, so the ids its copies of enabled
// timers hold are unknown there: stopping or releasing such a copy kills
// nothing, waits for nothing and reports nothing. Enabled again, it starts an
// event of the child's.
TEST(TimerThread, AnEnabledTimerCopiedIntoAForkedChildStopsAndIsReleasedQuietlyThere) {
    TWatchdog watchdog;
    TRecordingMessageBox boxes;
    TTickCount count;
    TMMTimer* timers[2];
    for (TMMTimer*& timer : timers) {
        timer = new TMMTimer(nullptr);
        Start(timer, 2, MakeNotifyEvent<&TTickCount::OnTick>(&count));
    }
    ASSERT_TRUE(WaitUntil([&] { return count.Ticks >= 4; }));

    const TForkedChild child = ForkChild();
    if (child.Pid == 0) {
        const int atFork = count.Ticks;
        ChildExpect(timers[0]->Enabled(), "the copy of an enabled timer reads disabled");
        timers[0]->SetEnabled(false);
        ChildExpect(!timers[0]->Enabled(), "a stopped timer reads enabled");
        timers[1]->Free();  // released while enabled
        std::this_thread::sleep_for(20ms);
        ChildExpect(count.Ticks == atFork, "the parent's timers ticked in the child");
        if (kChildMayStartThreads) {
            timers[0]->SetEnabled(true);
            ChildExpect(WaitUntil([&] { return count.Ticks >= atFork + 3; }), "the timer enabled again did not tick");
        }
        timers[0]->Free();
        for (const TRecordingMessageBox::TEntry& entry : boxes.Entries())
            ChildExpect(false, "a message box in the child: " + entry.Text);
        _exit(ChildStatus());
    }
    EXPECT_TRUE(EndedCleanly(AwaitChild(child)));

    const int afterFork = count.Ticks;
    EXPECT_TRUE(WaitUntil([&] { return count.Ticks >= afterFork + 4; })) << "the parent's timers stopped";
    for (TMMTimer* timer : timers) timer->Free();
    EXPECT_TRUE(boxes.Entries().empty());
}

}  // namespace
