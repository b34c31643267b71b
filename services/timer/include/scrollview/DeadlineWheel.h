// SPDX-License-Identifier: MIT
#pragma once
// The deadline structure of the periodic scheduler: entries, each a window
// [deadline, latest] in ns on the monotonic clock, named by a small dense
// handle. It answers the two questions the service thread asks at every
// wake-up: when to wake next so that one wake-up serves as many windows as
// possible (NextWakeNs), and which entries are due now (TakeDue).
//
// A timing wheel of 4096 slots of 2^20 ns (about 1.05 ms, 4.4 s in all) holds
// the entries due within its span; later ones wait in a min-heap and move into
// the wheel as its cursor comes near. Insert and Remove are O(1) in the wheel
// (O(log n) for the far heap); a wake-up costs in proportion to the entries it
// serves plus those sharing their slots. Nothing allocates once every slot
// has grown to its largest size.
//
// Not thread-safe: the scheduler calls it under its lock. Times are >= 0.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

class TDeadlineWheel {
public:
    // NextWakeNs of an empty wheel.
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();

    struct TEntry {
        int64_t DeadlineNs;  // not due before this
        int64_t LatestNs;    // due no later than this (>= DeadlineNs)
        uint64_t Order;      // tie-break among equal deadlines: the smaller first
        uint32_t Handle;
    };

    TDeadlineWheel();

    // Queues a handle that is not queued.
    void Insert(uint32_t Handle, int64_t DeadlineNs, int64_t LatestNs, uint64_t Order);
    // Takes a queued handle out; returns false when it is not queued.
    bool Remove(uint32_t Handle);
    bool Contains(uint32_t Handle) const;
    size_t Size() const { return FSize; }

    // The wake-up that serves the earliest-closing window: the latest deadline
    // that is not after the earliest LatestNs of all entries. Waking then is
    // never early for anything due then, never late for anything queued, and
    // a lone entry is woken for at its deadline. kNone when empty.
    int64_t NextWakeNs() const;
    // Moves every entry with DeadlineNs <= NowNs into Due (cleared first), in
    // (deadline, order) order.
    void TakeDue(int64_t NowNs, std::vector<TEntry>& Due);

private:
    static constexpr int kSlotShift = 20;
    static constexpr int64_t kSlots = 4096;
    static constexpr uint32_t kInFar = 0xFFFFFFFE;  // TPlace::Slot of a far entry
    static constexpr uint32_t kAbsent = 0xFFFFFFFF;

    // Where a handle sits: ring slot (or kInFar / kAbsent) and index in it.
    struct TPlace {
        uint32_t Slot = kAbsent;
        uint32_t Index = 0;
    };

    static int64_t SlotOf(int64_t Ns) { return Ns >> kSlotShift; }
    static int64_t SlotStartNs(int64_t Slot) { return Slot << kSlotShift; }
    static bool Earlier(const TEntry& A, const TEntry& B) {
        return A.DeadlineNs != B.DeadlineNs ? A.DeadlineNs < B.DeadlineNs : A.Order < B.Order;
    }

    std::vector<TEntry>& Ring(int64_t Slot) { return FRing[size_t(Slot & (kSlots - 1))]; }
    const std::vector<TEntry>& Ring(int64_t Slot) const { return FRing[size_t(Slot & (kSlots - 1))]; }
    // The first occupied ring slot in [From, cursor + kSlots), or kNone.
    int64_t NextOccupied(int64_t From) const;
    void PlaceInRing(const TEntry& Entry, int64_t Slot);
    void MarkEmpty(int64_t Slot);
    // Moves the cursor forward to `Slot`; the ring slots before it must be
    // empty. Far entries that now fall within the ring's span move into it.
    void Rebase(int64_t Slot);
    // Moves the cursor back to `Slot`, for an entry due before it.
    void MoveCursorBack(int64_t Slot);

    // The far heap, ordered by Earlier, with each entry's place kept current.
    void FarPush(const TEntry& Entry);
    void FarRemoveAt(size_t Index);
    void FarSiftUp(size_t Index);
    void FarSiftDown(size_t Index);
    void FarSet(size_t Index, const TEntry& Entry);
    // Over the far entries with DeadlineNs <= Bound (a subtree is skipped as
    // soon as its root is later): lowers Bound to their LatestNs, or raises
    // Max to their deadlines.
    void FarLowerToLatest(size_t Index, int64_t& Bound) const;
    void FarRaiseToDeadline(size_t Index, int64_t Bound, int64_t& Max) const;

    std::vector<std::vector<TEntry>> FRing;  // kSlots slots, slot s at s % kSlots
    std::vector<uint64_t> FOccupied;         // one bit per ring slot
    int64_t FCursor = 0;                     // slot number of the ring's first slot
    std::vector<TEntry> FFar;                // entries at or past cursor + kSlots
    std::vector<TPlace> FPlaces;             // by handle
    size_t FSize = 0;
    size_t FRingCount = 0;
};
