// SPDX-License-Identifier: MIT
// The deadline wheel: when it wakes for a set of windows, what it takes as due
// and in which order, entries far beyond the ring, and a long random run
// checked against a plain list that answers the same questions by brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include <scrollview/DeadlineWheel.h>

using namespace scrollview;

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kT0 = 1000 * kMs;  // a start away from 0, as the clocks have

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

}  // namespace
