// SPDX-License-Identifier: MIT
// The deadline wheel: when it wakes for a set of windows, what it takes as due
// and in which order, entries far beyond the ring, and a long random run
// checked against a plain list that answers the same questions by brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include <scrollview/DeadlineWheel.h>

using namespace scrollview;

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kT0 = 1000 * kMs;                  // a start away from 0, as the clocks have
constexpr int64_t kBucketNs = int64_t(1) << 31;      // the span of a bucket behind the ring
constexpr int64_t kPourLeadNs = int64_t(256) << 20;  // a crowd's own wake-up: this before its bucket

struct TWindow {
    double AtMs;          // deadline, relative to kT0
    int64_t ToleranceMs;  // latest = deadline + tolerance
};

// Wheel with the windows queued as handles 0, 1, ... (order = handle).
TDeadlineWheel Queue(const std::vector<TWindow>& Windows) {
    TDeadlineWheel wheel;
    for (size_t i = 0; i < Windows.size(); ++i) {
        const int64_t at = kT0 + int64_t(Windows[i].AtMs * kMs);
        wheel.Insert(uint32_t(i), at, at + Windows[i].ToleranceMs * kMs, i);
    }
    return wheel;
}

std::vector<uint32_t> Handles(const std::vector<TDeadlineWheel::TEntry>& Entries) {
    std::vector<uint32_t> handles;
    for (const auto& e : Entries) handles.push_back(e.Handle);
    return handles;
}

TEST(DeadlineWheel, WakesAtTheLatestDeadlineInsideTheEarliestClosingWindow) {
    struct TCase {
        const char* Name;
        std::vector<TWindow> Windows;
        int64_t WakeMs;
    } cases[] = {
        {"a lone window: its deadline", {{10, 1}}, 10},
        {"a lone window of tolerance 0", {{10, 0}}, 10},
        {"overlapping windows: the later deadline serves both", {{10, 1}, {10 + 0, 5}, {11, 3}}, 11},
        {"disjoint windows: the first alone", {{10, 1}, {12, 1}}, 10},
        {"touching windows: the end of the first is the start of the second", {{10, 2}, {12, 1}}, 12},
        {"tolerance 0 among wide ones: nothing waits for company", {{10, 0}, {11, 50}}, 10},
        {"a wide window closes after a narrow later one", {{10, 50}, {20, 1}, {21, 0}, {30, 5}}, 21},
        {"the earliest-closing window is not the earliest deadline", {{10, 20}, {12, 2}, {14, 9}}, 14},
        {"a deadline after the window end is not waited for", {{10, 3}, {14, 0}}, 10},
        {"windows past the ring (in its buckets) join in", {{10, 6000}, {5000, 2000}, {5990, 1}}, 5990},
        {"a bucketed entry's window closes first", {{10, 6000}, {5000, 1}}, 5000},
        {"windows past the buckets' 36.6 min join in",
         {{10, 3000000}, {3000, 3000000}, {2500000, 5}, {2500004, 0}},
         2500004},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDeadlineWheel wheel = Queue(c.Windows);
        EXPECT_EQ(wheel.NextWakeNs(), kT0 + c.WakeMs * kMs);
    }
    EXPECT_EQ(TDeadlineWheel().NextWakeNs(), TDeadlineWheel::kNone);
}

TEST(DeadlineWheel, TakesWhatIsDueByDeadlineThenOrder) {
    struct TCase {
        const char* Name;
        std::vector<TWindow> Windows;
        int64_t NowNs;  // relative to kT0
        std::vector<uint32_t> Due;
        size_t Left;
    } cases[] = {
        {"nothing due a nanosecond early", {{10, 1}}, 10 * kMs - 1, {}, 1},
        {"due at its deadline", {{10, 1}}, 10 * kMs, {0}, 0},
        {"by deadline, equal deadlines by order", {{12, 0}, {10, 0}, {12, 0}, {11, 0}}, 12 * kMs, {1, 3, 0, 2}, 0},
        {"within one slot, only the due part", {{10.2, 0}, {10.6, 0}}, 10 * kMs + kMs * 4 / 10, {0}, 1},
        {"half a slot later stays", {{0, 0}, {1, 0}}, kMs / 2, {0}, 1},
        {"across the ring, its buckets and the far heap",
         {{3, 0}, {9000, 0}, {2500000, 0}, {1, 0}, {4500, 0}},
         2500000 * kMs,
         {3, 0, 4, 1, 2},
         0},
        {"bucketed entries not yet due stay", {{3, 0}, {9000, 0}}, 8999 * kMs, {0}, 1},
        {"far entries not yet due stay", {{3, 0}, {2500000, 0}}, 2499999 * kMs, {0}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDeadlineWheel wheel = Queue(c.Windows);
        std::vector<TDeadlineWheel::TEntry> due;
        wheel.TakeDue(kT0 + c.NowNs, due);
        EXPECT_EQ(Handles(due), c.Due);
        EXPECT_EQ(wheel.Size(), c.Left);
        for (uint32_t handle : c.Due) EXPECT_FALSE(wheel.Contains(handle));
    }
}

// What is left of a slot after its due front is taken still wakes for its
// earliest-closing window, which need not be its first entry's.
TEST(DeadlineWheel, WakesRightAfterPartOfASlotIsTaken) {
    struct TCase {
        const char* Name;
        std::vector<TWindow> Windows;  // the first four share one slot, the last is in the next
        double TakeAtMs;
        double WakeMs;
    } cases[] = {
        {"one tolerance: the new first closes first",
         {{10.0, 1}, {10.1, 1}, {10.2, 1}, {10.6, 1}, {11.3, 1}},
         10.05,
         10.6},
        {"a narrower window behind the new first",
         {{10.0, 5}, {10.1, 5}, {10.2, 1}, {10.6, 5}, {11.3, 5}},
         10.05,
         10.6},
        {"the narrow one taken: the wide ones wait for the next slot",
         {{10.0, 1}, {10.1, 5}, {10.2, 5}, {10.6, 5}, {11.3, 5}},
         10.05,
         11.3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDeadlineWheel wheel = Queue(c.Windows);
        std::vector<TDeadlineWheel::TEntry> due;
        wheel.TakeDue(kT0 + int64_t(c.TakeAtMs * kMs), due);
        EXPECT_EQ(Handles(due), (std::vector<uint32_t>{0}));
        EXPECT_EQ(wheel.NextWakeNs(), kT0 + int64_t(c.WakeMs * kMs));
    }
}

TEST(DeadlineWheel, RemovedEntriesNeitherWakeNorComeDue) {
    // Entries in the ring, its buckets and the far heap, removed in every
    // position.
    TDeadlineWheel wheel = Queue({{10, 0}, {10, 0}, {11, 0}, {8000, 0}, {9000, 0}, {8500, 0}, {2500000, 0}});
    EXPECT_TRUE(wheel.Remove(0));
    EXPECT_FALSE(wheel.Remove(0)) << "already out";
    EXPECT_FALSE(wheel.Remove(77)) << "never queued";
    EXPECT_TRUE(wheel.Remove(5));
    EXPECT_EQ(wheel.NextWakeNs(), kT0 + 10 * kMs);
    EXPECT_TRUE(wheel.Remove(1));
    EXPECT_EQ(wheel.NextWakeNs(), kT0 + 11 * kMs);
    EXPECT_TRUE(wheel.Remove(2));
    EXPECT_EQ(wheel.NextWakeNs(), kT0 + 8000 * kMs) << "the ring emptied: the buckets answer";
    std::vector<TDeadlineWheel::TEntry> due;
    wheel.TakeDue(kT0 + 10000 * kMs, due);
    EXPECT_EQ(Handles(due), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(wheel.NextWakeNs(), kT0 + 2500000 * kMs) << "the ring emptied: the far heap answers";
    EXPECT_TRUE(wheel.Remove(6));
    EXPECT_EQ(wheel.Size(), 0u);
    EXPECT_EQ(wheel.NextWakeNs(), TDeadlineWheel::kNone);
}

TEST(DeadlineWheel, AnEntryDueBeforeTheCursorIsDueAtOnce) {
    TDeadlineWheel wheel = Queue({{100, 0}});
    std::vector<TDeadlineWheel::TEntry> due;
    wheel.TakeDue(kT0 + 50 * kMs, due);  // moves the cursor to 50 ms
    wheel.Insert(1, kT0 + 20 * kMs, kT0 + 20 * kMs, 1);
    EXPECT_EQ(wheel.NextWakeNs(), kT0 + 20 * kMs);
    wheel.TakeDue(kT0 + 50 * kMs, due);
    EXPECT_EQ(Handles(due), (std::vector<uint32_t>{1}));
}

// Entries past the ring's span, with nothing nearer: a few are woken for at
// their wake-up; a crowd (a bucket of kPourAhead or more, such as events of
// 5 s started back to back) is first moved into the ring by a wake-up of its
// own, before any of it is due, so that the round serving it starts at once.
TEST(DeadlineWheel, ACrowdPastTheRingIsMovedInBeforeItIsDue) {
    // Buckets start every 2^31 ns, one 5442 ms past kT0: the few at 5300 ms,
    // due after the next bucket's crowd at 5500 ms must be moved in, lie in
    // the bucket before it.
    struct TCase {
        const char* Name;
        uint32_t Few;    // at 5300 ms on
        uint32_t Crowd;  // at 5000 ms on, or at 5500 ms on after the few
    } cases[] = {
        {"a few", 0, TDeadlineWheel::kPourAhead - 1},
        {"a crowd", 0, TDeadlineWheel::kPourAhead},
        {"a few, then a crowd in the next bucket", 10, TDeadlineWheel::kPourAhead},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDeadlineWheel wheel;
        wheel.Insert(0, kT0 + 10 * kMs, kT0 + 10 * kMs, 0);  // keeps the cursor near, the rest past the ring
        uint32_t handle = 1;
        int64_t at = kT0 + (c.Few != 0 ? 5300 : 5000) * kMs;
        for (uint32_t i = 0; i < c.Few; ++i, ++handle, at += 1000) wheel.Insert(handle, at, at + kMs, handle);
        if (c.Few != 0) at = kT0 + 5500 * kMs;
        const int64_t firstWindowEnd = kT0 + 5000 * kMs + kMs;
        int64_t served = 0;  // the last deadline inside the first window
        for (uint32_t i = 0; i < c.Crowd; ++i, ++handle, at += 1000) {
            wheel.Insert(handle, at, at + kMs, handle);
            if (at <= firstWindowEnd) served = at;
        }
        std::vector<TDeadlineWheel::TEntry> due;
        wheel.TakeDue(kT0 + 10 * kMs, due);
        ASSERT_EQ(Handles(due), (std::vector<uint32_t>{0}));
        if (c.Crowd < TDeadlineWheel::kPourAhead) {
            EXPECT_EQ(wheel.NextWakeNs(), served);
            continue;
        }
        const int64_t pour = wheel.NextWakeNs();
        EXPECT_GT(pour, kT0 + 10 * kMs);
        EXPECT_LE(pour, at - c.Crowd * 1000 - 250 * kMs) << "at least 250 ms before the crowd";
        wheel.TakeDue(pour, due);
        EXPECT_TRUE(due.empty());
        EXPECT_EQ(wheel.Size(), c.Few + c.Crowd);
        EXPECT_EQ(wheel.NextWakeNs(), c.Few != 0 ? kT0 + 5300 * kMs + (c.Few - 1) * 1000 : served) << "in the ring now";
    }
}

// A plain list answering the same questions by brute force.
struct TModel {
    std::vector<TDeadlineWheel::TEntry> Entries;

    int64_t NextWake() const {
        if (Entries.empty()) return TDeadlineWheel::kNone;
        int64_t closes = TDeadlineWheel::kNone, wake = 0;
        for (const auto& e : Entries) closes = std::min(closes, e.LatestNs);
        for (const auto& e : Entries)
            if (e.DeadlineNs <= closes) wake = std::max(wake, e.DeadlineNs);
        return wake;
    }
    // The one exception NextWakeNs allows itself: a quarter of a second (256
    // slots of 2^20 ns) before the start of a bucket (2^31 ns) holding at
    // least kPourAhead entries.
    bool IsPourWake(int64_t Wake) const {
        if (Wake > std::numeric_limits<int64_t>::max() - kPourLeadNs) return false;
        const int64_t start = Wake + kPourLeadNs;
        if (start % kBucketNs != 0) return false;
        const auto in = std::count_if(Entries.begin(), Entries.end(), [&](const auto& E) {
            return E.DeadlineNs >= start && E.DeadlineNs - start < kBucketNs;
        });
        return size_t(in) >= TDeadlineWheel::kPourAhead;
    }
    std::vector<uint32_t> TakeDue(int64_t Now) {
        std::vector<TDeadlineWheel::TEntry> due;
        std::erase_if(Entries, [&](const auto& E) { return E.DeadlineNs <= Now ? (due.push_back(E), true) : false; });
        std::sort(due.begin(), due.end(), [](const auto& A, const auto& B) {
            return A.DeadlineNs != B.DeadlineNs ? A.DeadlineNs < B.DeadlineNs : A.Order < B.Order;
        });
        return Handles(due);
    }
};

// A million entries in one slot, removed one by one from the front and then
// from the middle: no removal walks the slot (a million walks through it
// would not finish), and the wake-up chosen afterwards is still exact.
TEST(DeadlineWheel, EmptyingACrowdedSlotOneByOneIsLinear) {
    constexpr uint32_t kEntries = 1000000;
    TDeadlineWheel wheel;
    for (uint32_t i = 0; i < kEntries; ++i) {
        const int64_t at = kT0 + int64_t(i) / 2;  // all within one slot of about 1 ms
        wheel.Insert(i, at, at + (i % 3) * kMs, i);
    }
    for (uint32_t i = 0; i < kEntries / 2; ++i) ASSERT_TRUE(wheel.Remove(i));
    // Left: kT0 + 250 us onwards; the first tolerance-0 entry (i % 3 == 0)
    // closes first, at its own deadline.
    const uint32_t firstNarrow = (kEntries / 2 + 2) / 3 * 3;
    EXPECT_EQ(wheel.NextWakeNs(), kT0 + int64_t(firstNarrow) / 2);
    for (uint32_t i = kEntries - 2; i > kEntries / 2; --i) ASSERT_TRUE(wheel.Remove(i));
    EXPECT_EQ(wheel.Size(), 2u);
    // kEntries / 2 (tolerance 2 ms) and kEntries - 1 (tolerance 0, at kT0 + 500 us).
    EXPECT_EQ(wheel.NextWakeNs(), kT0 + int64_t(kEntries - 1) / 2);
}

// Periodic entries re-queued on their grid as a scheduler does, random
// removals and insertions, time moving by steps from a microsecond to past
// the buckets' span: the wheel must agree with the list at every step.
TEST(DeadlineWheel, AgreesWithABruteForceListOverALongRandomRun) {
    std::mt19937_64 random(20261217);
    TDeadlineWheel wheel;
    TModel model;
    std::vector<int64_t> periods(400, 0);  // by handle; 0: not queued
    uint64_t order = 0;
    int64_t now = kT0;
    auto insert = [&](uint32_t Handle, int64_t Deadline) {
        // Now and then a window wider than a bucket, which the buckets then answer for.
        const int64_t tolerance = std::vector<int64_t>{0, kMs, 10 * kMs, 3 * kMs / 2, 0, kMs, 3000 * kMs}[random() % 7];
        const TDeadlineWheel::TEntry e{Deadline, Deadline + tolerance, ++order, Handle};
        wheel.Insert(Handle, e.DeadlineNs, e.LatestNs, e.Order);
        model.Entries.push_back(e);
    };
    std::vector<TDeadlineWheel::TEntry> due;
    for (int step = 0; step < 20000; ++step) {
        const uint32_t handle = uint32_t(random() % periods.size());
        if (periods[handle] == 0) {
            const int64_t period = std::vector<int64_t>{kMs,        7 * kMs,     100 * kMs,    3000 * kMs,
                                                        5000 * kMs, 20000 * kMs, 2400000 * kMs}[random() % 7];
            periods[handle] = period + int64_t(random() % 1000);
            insert(handle, now + periods[handle]);
        } else if (random() % 8 == 0) {
            ASSERT_TRUE(wheel.Remove(handle));
            std::erase_if(model.Entries, [&](const auto& E) { return E.Handle == handle; });
            periods[handle] = 0;
        }
        ASSERT_EQ(wheel.NextWakeNs(), model.NextWake()) << "step " << step;
        if (random() % 500 == 0) {  // empty it now and then: the cursor then starts over
            while (!model.Entries.empty()) {
                const uint32_t h = model.Entries.back().Handle;
                ASSERT_TRUE(wheel.Remove(h));
                model.Entries.pop_back();
                periods[h] = 0;
            }
        }
        const int64_t steps[] = {1000, kMs / 3, 2 * kMs, 50 * kMs, 1500 * kMs, 6000 * kMs, 2400000 * kMs};
        const bool toWake = random() % 3 == 0 && !model.Entries.empty();
        now = toWake ? std::max(now, model.NextWake()) : now + steps[random() % (random() % 50 == 0 ? 7 : 6)];
        // Now and then in chunks, as a round of many ticks takes them: the
        // chunks one after another are what one take would be.
        const size_t enough = std::vector<size_t>{SIZE_MAX, SIZE_MAX, 1, 3, 40}[random() % 5];
        std::vector<TDeadlineWheel::TEntry> chunk;
        due.clear();
        for (bool left = true; left;) {
            left = wheel.TakeDue(now, chunk, enough);
            ASSERT_TRUE(!left || chunk.size() >= enough) << "step " << step << ": stopped short of the chunk";
            due.insert(due.end(), chunk.begin(), chunk.end());
        }
        ASSERT_EQ(Handles(due), model.TakeDue(now)) << "step " << step << ", chunks of " << enough;
        for (const auto& e : due) insert(e.Handle, e.DeadlineNs + periods[e.Handle]);  // may already be due
        ASSERT_EQ(wheel.Size(), model.Entries.size());
    }
}

// A crowd past the ring moves into it a part at a time while a 1 ms entry
// keeps the wheel turning; some of the crowd are removed meanwhile, some of
// them before their part has moved, and every third millisecond an entry
// 2 s overdue moves the cursor back. The wheel must agree with the list at
// every millisecond, and the crowd come due whole and in order.
TEST(DeadlineWheel, ACrowdMovedInAPartAtATimeAgreesWithABruteForceList) {
    constexpr uint32_t kCrowd = 5000;
    constexpr int64_t kPeriod = 3500 * kMs;
    std::mt19937_64 random(20270102);
    TDeadlineWheel wheel;
    TModel model;
    uint64_t order = 0;
    auto insert = [&](uint32_t Handle, int64_t Deadline, int64_t Tolerance) {
        const TDeadlineWheel::TEntry e{Deadline, Deadline + Tolerance, ++order, Handle};
        wheel.Insert(Handle, e.DeadlineNs, e.LatestNs, e.Order);
        model.Entries.push_back(e);
    };
    insert(0, kT0 + kMs, 0);
    for (uint32_t i = 1; i <= kCrowd; ++i) insert(i, kT0 + kPeriod + i * 2000, kMs);
    std::vector<TDeadlineWheel::TEntry> due, chunk;
    size_t crowdTicks = 0;
    constexpr uint32_t kOverdue = kCrowd + 1;  // never put back
    for (int64_t now = kT0 + kMs; now < kT0 + 2 * kPeriod + 100 * kMs; now += kMs) {
        if ((now - kT0) / kMs % 3 == 0 && now > kT0 + 2000 * kMs) insert(kOverdue, now - 2000 * kMs, kMs);
        ASSERT_EQ(wheel.NextWakeNs(), model.NextWake()) << "at " << (now - kT0) / kMs << " ms";
        due.clear();
        for (bool left = true; left;) {
            left = wheel.TakeDue(now, chunk, 256);
            due.insert(due.end(), chunk.begin(), chunk.end());
        }
        ASSERT_EQ(Handles(due), model.TakeDue(now)) << "at " << (now - kT0) / kMs << " ms";
        for (const auto& e : due) {
            if (e.Handle == kOverdue) continue;
            crowdTicks += e.Handle != 0;
            insert(e.Handle, e.DeadlineNs + (e.Handle == 0 ? kMs : kPeriod), e.Handle == 0 ? 0 : kMs);
        }
        if (random() % 50 == 0) {  // a crowd entry removed
            const uint32_t handle = 1 + uint32_t(random() % kCrowd);
            const bool queued = wheel.Contains(handle);
            ASSERT_EQ(wheel.Remove(handle), queued);
            std::erase_if(model.Entries, [&](const auto& E) { return E.Handle == handle; });
        }
        ASSERT_EQ(wheel.Size(), model.Entries.size());
    }
    EXPECT_GT(crowdTicks, kCrowd) << "the crowd came due twice, less what was removed";
}

// The same crowd removed whole, in start order, at one moment or another
// while it moves in: whatever part of it is in the ring by then, nothing of
// it is left behind.
TEST(DeadlineWheel, ACrowdRemovedWhileItMovesInLeavesNothingBehind) {
    constexpr uint32_t kCrowd = 5000;
    constexpr int64_t kPeriod = 3500 * kMs, kStep = 10 * kMs;
    for (int64_t at = kT0 + 1000 * kMs; at < kT0 + kPeriod; at += kStep) {
        SCOPED_TRACE((at - kT0) / kMs);
        TDeadlineWheel wheel;
        uint64_t order = 0;
        int64_t near = kT0 + kStep;
        wheel.Insert(0, near, near, order++);
        for (uint32_t i = 1; i <= kCrowd; ++i) {
            const int64_t deadline = kT0 + kPeriod + i * 2000;
            wheel.Insert(i, deadline, deadline + kMs, order++);
        }
        std::vector<TDeadlineWheel::TEntry> due;
        for (int64_t now = kT0 + kStep; now <= at; now += kStep) {
            for (bool left = true; left;) {
                left = wheel.TakeDue(now, due, 256);
                ASSERT_EQ(Handles(due), (std::vector<uint32_t>{0}));
            }
            near += kStep;
            wheel.Insert(0, near, near, order++);
        }
        for (uint32_t i = 1; i <= kCrowd; ++i) ASSERT_TRUE(wheel.Remove(i)) << i;
        ASSERT_EQ(wheel.Size(), 1u);
        EXPECT_EQ(wheel.NextWakeNs(), near);
        wheel.TakeDue(kT0 + 2 * kPeriod, due);
        EXPECT_EQ(Handles(due), (std::vector<uint32_t>{0}));
        EXPECT_EQ(wheel.Size(), 0u);
    }
}

constexpr int64_t kSec = 1000 * kMs;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
using TEntry = TDeadlineWheel::TEntry;

// A + B kept within [0, kMax], as times near the clock's ends are.
int64_t SatAdd(int64_t A, int64_t B) {
    int64_t r;
    if (__builtin_add_overflow(A, B, &r)) return B > 0 ? kMax : 0;
    return std::max<int64_t>(r, 0);
}

// The wheel and the list side by side, each call checked against the other.
struct TPair {
    TDeadlineWheel Wheel;
    TModel Model;
    uint64_t Order = 0;

    void Insert(uint32_t Handle, int64_t Deadline, int64_t Latest) {
        const TEntry e{Deadline, std::max(Latest, Deadline), ++Order, Handle};
        Wheel.Insert(Handle, e.DeadlineNs, e.LatestNs, e.Order);
        Model.Entries.push_back(e);
    }
    void Remove(uint32_t Handle) {
        const bool queued = std::any_of(Model.Entries.begin(), Model.Entries.end(),
                                        [&](const TEntry& E) { return E.Handle == Handle; });
        ASSERT_EQ(Wheel.Remove(Handle), queued) << Handle;
        std::erase_if(Model.Entries, [&](const TEntry& E) { return E.Handle == Handle; });
    }
    // The wheel's wake-up is never later than the list's, and earlier only at a pour.
    void CheckWake() {
        const int64_t got = Wheel.NextWakeNs(), want = Model.NextWake();
        ASSERT_LE(got, want);
        if (got < want) {
            ASSERT_TRUE(Model.IsPourWake(got)) << got << " < " << want;
        }
    }
    // Chunks of Enough, one after another, are what the list takes at once.
    std::vector<uint32_t> TakeDue(int64_t Now, size_t Enough) {
        std::vector<TEntry> due, chunk;
        for (bool left = true; left;) {
            left = Wheel.TakeDue(Now, chunk, Enough);
            EXPECT_TRUE(!left || chunk.size() >= Enough) << "stopped short of the chunk";
            if (left && chunk.empty()) {
                ADD_FAILURE() << "TakeDue says more is left but takes nothing";
                break;
            }
            due.insert(due.end(), chunk.begin(), chunk.end());
        }
        std::vector<uint32_t> want = Model.TakeDue(Now);
        EXPECT_EQ(Handles(due), want) << "now " << Now << ", chunks of " << Enough;
        EXPECT_EQ(Wheel.Size(), Model.Entries.size());
        return want;
    }
};

// Scheduler-like random runs: deadlines at every distance (overdue by up to
// 5 s, so that the cursor moves back past the ring's slack; at bucket edges;
// around and far past the buckets' 36.6 min), windows from 0 to hours, crowds
// of 200-400 in one bucket, random removals, time moving by a microsecond to
// hours or to the wheel's own wake-up, takes in chunks of 1, 3, 256 or all.
TEST(DeadlineWheel, RandomRunsAtEveryDistanceAndNearTheClocksEndsAgreeWithTheList) {
    const int64_t starts[] = {0, 1000 * kSec, kMax - 4 * 3600 * kSec};
    for (const int64_t start : starts) {
        for (uint64_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", seed " << seed);
            std::mt19937_64 r(seed);
            TPair p;
            constexpr uint32_t kHandles = 1200;
            int64_t now = start;
            auto distance = [&]() -> int64_t {
                switch (r() % 10) {
                    case 0:
                        return int64_t(r() % (5 * kMs));
                    case 1:
                        return int64_t(r() % (3 * kSec));
                    case 2:
                        return 3 * kSec + int64_t(r() % (5 * kSec));
                    case 3:
                        return int64_t(r() % (40 * 60 * kSec));
                    case 4:
                        return 2190 * kSec + int64_t(r() % (20 * kSec));
                    case 5:
                        return int64_t(r() % (3 * 3600 * kSec));
                    case 6:
                        return -int64_t(r() % (5 * kSec));
                    case 7:
                        return kBucketNs * int64_t(r() % 1100) + int64_t(r() % 3) - 1;
                    default:
                        return int64_t(r() % (600 * kMs));
                }
            };
            auto tolerance = [&]() -> int64_t {
                const int64_t t[] = {
                    0, kMs, 3 * kSec, 3 * 3600 * kSec, int64_t(r() % (50 * kMs)), int64_t(r() % (3 * kMs))};
                return t[r() % 6];
            };
            auto freeHandle = [&]() -> int64_t {
                for (int t = 0; t < 20; ++t)
                    if (const uint32_t h = uint32_t(r() % kHandles); !p.Wheel.Contains(h)) return h;
                return -1;
            };
            auto insertAt = [&](int64_t Deadline) {
                if (const int64_t h = freeHandle(); h >= 0)
                    p.Insert(uint32_t(h), Deadline, SatAdd(Deadline, tolerance()));
            };
            for (int step = 0; step < 3000; ++step) {
                const int op = int(r() % 20);
                if (op < 7) {
                    insertAt(SatAdd(now, distance()));
                } else if (op == 7) {
                    const int64_t at = SatAdd(now, distance());
                    for (int i = 200 + int(r() % 200); i > 0; --i) insertAt(SatAdd(at, int64_t(r() % (2 * kSec))));
                } else if (op < 11) {
                    if (!p.Model.Entries.empty()) p.Remove(p.Model.Entries[r() % p.Model.Entries.size()].Handle);
                } else if (op < 14) {
                    p.CheckWake();
                } else {
                    const int64_t steps[] = {int64_t(r() % (2 * kMs)), int64_t(r() % (400 * kMs)),
                                             int64_t(r() % (5 * kSec)), int64_t(r() % (3 * 3600 * kSec))};
                    const int64_t wake = p.Wheel.NextWakeNs();
                    const unsigned pick = unsigned(r() % 8);
                    now = pick < 4                        ? SatAdd(now, steps[pick])
                          : wake == TDeadlineWheel::kNone ? now
                                                          : std::max(now, wake);
                    const size_t enough[] = {SIZE_MAX, SIZE_MAX, 1, 1, 3, 256};
                    const std::vector<uint32_t> due = p.TakeDue(now, enough[r() % 6]);
                    p.CheckWake();
                    for (uint32_t h : due)
                        if (r() % 4 != 0) p.Insert(h, SatAdd(now, distance()), kMax / 2 < now ? kMax : now + kSec);
                }
                if (HasFailure()) return;
            }
        }
    }
}

// A crowd of 5000 in one bucket moves into the ring a part at a time (from
// about 1.80 s to 1.82 s, 256 at each 1 ms wake-up) while a 1 ms entry keeps
// the wheel turning; at each moment around that, some of the crowd is removed
// by its place in the bucket's list (the order of insertion): its first, one
// in the middle, its last, the first and last, or all but one. The wheel must
// agree with the list at every wake-up from then until the crowd is due.
TEST(DeadlineWheel, RemovingFromABucketPartlyMovedInAgreesWithAList) {
    constexpr uint32_t kCrowd = 5000;
    const int64_t t0 = 1000 * kSec;
    struct TCase {
        const char* Name;
        std::vector<uint32_t> Removed;  // crowd positions, 1-based; empty: all but the last
    } cases[] = {
        {"the first", {1}},     {"one in the middle", {kCrowd / 2}},
        {"the last", {kCrowd}}, {"the first and the last", {1, kCrowd}},
        {"all but one", {}},
    };
    for (const TCase& c : cases) {
        for (int64_t removeAtMs = 1795; removeAtMs <= 1825; removeAtMs += 3) {
            SCOPED_TRACE(testing::Message() << c.Name << " at " << removeAtMs << " ms");
            TPair p;
            p.Insert(0, t0 + kMs, t0 + kMs);
            const int64_t crowdAt = t0 + 3500 * kMs;  // past the ring, in one bucket
            for (uint32_t i = 1; i <= kCrowd; ++i) p.Insert(i, crowdAt + i * 1000, crowdAt + i * 1000 + kMs);
            std::vector<uint32_t> removed = c.Removed;
            if (removed.empty())
                for (uint32_t i = 1; i < kCrowd; ++i) removed.push_back(i);
            // 1 ms wake-ups around the removal and while the crowd comes due, 50 ms ones between.
            for (int64_t ms = 1; ms < 3600; ms += (ms < 1750 || (ms > removeAtMs + 40 && ms < 3450)) ? 50 : 1) {
                const int64_t now = t0 + ms * kMs;
                if (ms == removeAtMs)
                    for (uint32_t h : removed) p.Remove(h);
                if (ms >= removeAtMs) p.CheckWake();
                const std::vector<uint32_t> due = p.TakeDue(now, 256);
                if (std::find(due.begin(), due.end(), 0u) != due.end()) p.Insert(0, now + kMs, now + kMs);
                if (HasFailure()) return;
            }
            EXPECT_EQ(p.Wheel.Size(), 1u) << "the crowd came due, less what was removed";
        }
    }
}

// A crowd of 200000 waiting in one bucket past an empty ring: each NextWakeNs
// (asked at every wake-up) must not walk it; 200000 walks would not finish.
TEST(DeadlineWheel, NextWakeWithACrowdPastAnEmptyRingDoesNotWalkIt) {
    constexpr uint32_t kCrowd = 200000;
    const int64_t t0 = 1000 * kSec;
    TDeadlineWheel wheel;
    wheel.Insert(0, t0, t0, 0);
    const int64_t crowdAt = t0 + 3500 * kMs;
    for (uint32_t i = 1; i <= kCrowd; ++i) wheel.Insert(i, crowdAt + i * 5, crowdAt + i * 5 + 3 * kSec, i);
    ASSERT_TRUE(wheel.Remove(0));  // the ring is empty now
    const int64_t first = wheel.NextWakeNs();
    EXPECT_LT(first, crowdAt) << "the crowd is woken for before it is due";
    for (uint32_t i = 0; i < kCrowd; ++i) ASSERT_EQ(wheel.NextWakeNs(), first);
    std::vector<TEntry> due;
    EXPECT_FALSE(wheel.TakeDue(first, due));
    EXPECT_TRUE(due.empty());
    EXPECT_EQ(wheel.Size(), kCrowd);
}

}  // namespace
