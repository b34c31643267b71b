// SPDX-License-Identifier: MIT
#pragma once
// The deadline structure of the periodic scheduler: entries, each a window
// [deadline, latest] in ns on the monotonic clock, named by a small dense
// handle. It answers the two questions the service thread asks at every
// wake-up: when to wake next so that one wake-up serves as many windows as
// possible (NextWakeNs), and which entries are due now (TakeDue).
//
// A timing wheel of 4096 slots of 2^20 ns (about 1.05 ms, 4.4 s in all) holds
// the entries due within 1.1 to 3.2 s, each slot a doubly linked list through
// the entries' nodes. Behind it, 1024 buckets of 2048 slots each (2.1 s, 36.6
// min in all) hold the later ones in plain lists, and each bucket moves into
// the ring, an entry at a time without any ordering, once the ring's end
// passes it: a part at each wake-up as the cursor moves, so that it is all in
// a quarter of a second before its start and no wake-up pays for a crowd.
// Only the entries past the buckets wait in a min-heap. Insert and Remove
// are O(1) (O(log n) past 36.6 min); a wake-up costs in proportion to the
// entries it serves and moves, plus, where a slot's list is out of deadline
// order or entries have been removed from it since, the others sharing their
// slots, and where the ring is empty or a window in it closes past its end,
// the bucketed entries by then. Memory is one node per handle, in chunks that
// never move, 12 KB of bucket lists once an entry lies past the ring, and
// 128 KB of slot records in pages the kernel zeroes when they are first
// touched, mapped with the first entry: starting the first event faults in
// only the slots it uses, not the whole ring. Nothing allocates in a wake-up,
// and growing copies nothing.
//
// Not thread-safe: the scheduler calls it under its lock. Times are >= 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include <scrollview/StableArray.h>

namespace scrollview {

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

    // Queues a handle that is not queued.
    void Insert(uint32_t Handle, int64_t DeadlineNs, int64_t LatestNs, uint64_t Order);
    // Takes a queued handle out; returns false when it is not queued.
    bool Remove(uint32_t Handle);
    bool Contains(uint32_t Handle) const;
    size_t Size() const { return FSize; }

    // The wake-up that serves the earliest-closing window: the latest deadline
    // that is not after the earliest LatestNs of all entries. Waking then is
    // never early for anything due then, never late for anything queued, and
    // a lone entry is woken for at its deadline. kNone when empty. One
    // exception: a crowd past the ring (a bucket of kPourAhead or more, such
    // as events of 5 s started back to back) that is not in the ring a
    // quarter of a second before its bucket starts is woken for then, so that
    // a TakeDue moves it in before it is due. What is due then is only what
    // is already inside its window (a wide one, or one put back overdue).
    int64_t NextWakeNs() const;
    static constexpr uint32_t kPourAhead = 256;
    // Moves every entry with DeadlineNs <= NowNs into Due (cleared first), in
    // (deadline, order) order. With `Enough`, stops once it has taken that
    // many (inside a slot only where its list is in deadline order, so that
    // every entry left is later than every entry taken) and returns true:
    // entries due by NowNs may be left for another call. Returns false when
    // none is left.
    bool TakeDue(int64_t NowNs, std::vector<TEntry>& Due, size_t Enough = SIZE_MAX);
    // Has the kernel fault in every page of the slot records now, rather than
    // one at a time as the wheel first turns through them. It changes no
    // byte, so once the first entry is in (the records are mapped and stay
    // so) another thread may call it while the wheel is in use. Does nothing
    // where the kernel cannot (before Linux 5.14).
    void PopulateSlotPages() const { FSlots.Populate(); }

private:
    static constexpr int kSlotShift = 20;
    static constexpr int64_t kSlots = 4096;
    // A bucket spans half the ring, so that the ring can end at a bucket's
    // start and still reach well ahead of its cursor (RingEndFor).
    static constexpr int kBucketShift = 11;
    static constexpr int64_t kBucketSlots = int64_t(1) << kBucketShift;
    static constexpr int64_t kBuckets = 1024;
    static_assert(kBucketSlots * 2 == kSlots);
    static constexpr uint32_t kNil = 0xFFFFFFFF;             // no node: list ends, empty slots
    static constexpr uint32_t kInFar = 0xFFFFFFFE;           // TNode::Slot of a far entry
    static constexpr uint32_t kAbsent = 0xFFFFFFFD;          // TNode::Slot of a handle not queued
    static constexpr uint32_t kInBucket = uint32_t(kSlots);  // TNode::Slot of a bucket's entry: this plus its index

    // What NextWakeNs needs of a ring slot, kept as entries come and go.
    struct TSummary {
        int64_t MinLatestNs = kNone;
        int64_t MaxDeadlineNs = 0;
        // At most every entry's LatestNs - DeadlineNs (exact until entries
        // leave). When the first of a sorted slot's entries has this
        // tolerance, its LatestNs is the slot's earliest: no walk needed.
        int64_t MinToleranceNs = kNone;
    };

    // A ring slot: its list's first and last handle, each stored plus one so
    // that a slot on a page never touched reads as an empty list, and its
    // summary, valid while the list holds entries. One record per slot keeps
    // what a wake-up reads of a slot in one cache line.
    struct TSlot {
        uint32_t HeadPlusOne;
        uint32_t TailPlusOne;
        TSummary Summary;
    };
    static_assert(sizeof(TSlot) == 32, "two slots share a cache line");

    // The kSlots slot records, mapped on first use and zero until written.
    class TSlotPages {
    public:
        TSlotPages() = default;
        TSlotPages(TSlotPages&& Other) noexcept : FSlots(Other.FSlots) { Other.FSlots = nullptr; }
        TSlotPages& operator=(TSlotPages&& Other) noexcept;
        ~TSlotPages();
        bool Mapped() const { return FSlots != nullptr; }
        void Map();  // throws std::bad_alloc when the system has no memory for it
        void Populate() const;
        TSlot& operator[](size_t Index) const { return FSlots[Index]; }

    private:
        void Unmap();
        TSlot* FSlots = nullptr;
    };

    struct TNode {
        TEntry Entry{};
        uint32_t Slot = kAbsent;  // ring index, kInBucket + bucket index, kInFar or kAbsent
        uint32_t Next = kNil;     // in the slot's or bucket's list; in the far heap: its index there
        uint32_t Prev = kNil;
    };

    static int64_t SlotOf(int64_t Ns) { return Ns >> kSlotShift; }
    static int64_t SlotStartNs(int64_t Slot) { return Slot << kSlotShift; }
    static size_t IndexOf(int64_t Slot) { return size_t(Slot & (kSlots - 1)); }
    static int64_t BucketOf(int64_t Slot) { return Slot >> kBucketShift; }
    static size_t BucketIndexOf(int64_t Bucket) { return size_t(Bucket & (kBuckets - 1)); }
    // The ring holds the slots [FCursor, RingEnd()), the buckets whole ones
    // from there to BucketsEnd(), and the far heap the rest. Moving forward,
    // the ring ends at a bucket's start a half bucket short of its span, so
    // that it always reaches 1.1 s ahead, and a cursor moved back by up to
    // a half bucket (a late event put back on its grid) moves no entry out.
    static constexpr int64_t kBackSlack = kBucketSlots / 2;
    static int64_t RingEndFor(int64_t Cursor) { return (Cursor + kSlots - kBackSlack) & ~(kBucketSlots - 1); }
    int64_t RingEnd() const { return FRingEnd; }
    // A bucket the ring's end has passed is poured into the ring a part at a
    // time ("pending", from FPourFrom to the ring's end) as the cursor moves,
    // so that no wake-up pays for a whole crowd. At most kMaxPending are, and
    // the buckets' span leaves room for them below the ring's end: so it
    // moves with the ring's end alone, and no bucket's place is another's.
    static constexpr int64_t kMaxPending = 2;
    static int64_t BucketsEndFor(int64_t RingEnd) {
        return (BucketOf(RingEnd) - kMaxPending + kBuckets) << kBucketShift;
    }
    int64_t BucketsEnd() const { return BucketsEndFor(FRingEnd); }
    bool Pouring() const { return FPourFrom < BucketOf(FRingEnd); }
    // Starts the ring over at `Slot`, for an empty wheel.
    void StartAt(int64_t Slot) {
        FCursor = Slot;
        FRingEnd = RingEndFor(Slot);
        FPourFrom = BucketOf(FRingEnd);
        FPouredAt = Slot;
    }
    static bool Earlier(const TEntry& A, const TEntry& B) {
        return A.DeadlineNs != B.DeadlineNs ? A.DeadlineNs < B.DeadlineNs : A.Order < B.Order;
    }

    // The first occupied ring slot in [From, min(Before, cursor + kSlots)),
    // or kNone. A bound where the caller has one keeps the search from
    // reading the bits of the whole ring, 8 cache lines, when the slots
    // ahead are empty (a lone event: every wake-up asks three times).
    int64_t NextOccupied(int64_t From, int64_t Before = kNone) const;
    // Appends a handle whose entry is stored (and passed again, so that no
    // load waits for those stores) to its deadline's ring slot.
    void LinkIntoRing(uint32_t Handle, int64_t DeadlineNs, int64_t LatestNs, uint64_t Order);
    void UnlinkFromRing(uint32_t Handle);
    // Moves the cursor forward to `Slot`; no entry may be due in a slot
    // before it. The buckets the ring's end passes become pending (PourSome
    // and PourDueBy move them in); far entries within the buckets' span move
    // into those, or into the ring.
    void Rebase(int64_t Slot);
    // Moves the cursor back to `Slot`, for an entry due before it.
    void MoveCursorBack(int64_t Slot);
    // The first slot that can hold an entry past the ring: the first
    // occupied bucket's start, else the far heap's first; kNone when neither
    // holds any.
    int64_t FirstSlotPastRing() const;
    // The first occupied bucket (by number, not index) in [From, Before);
    // Before must be at most a span of buckets past the first bucket number
    // whose entries are queued in the buckets.
    int64_t NextOccupiedBucket(int64_t From, int64_t Before) const;
    void LinkIntoBucket(uint32_t Handle);
    void UnlinkFromBucket(uint32_t Handle);
    // Moves the first Budget entries of a bucket into the ring.
    void PourFromBucket(size_t Index, size_t Budget);
    // FPourFrom to the first pending bucket that holds entries, else the ring's end.
    void SkipEmptyPending();
    // Pours the pending buckets that start by `Slot` whole.
    void PourDueBy(int64_t Slot);
    // Pours a part of the pending buckets in proportion to the cursor's way
    // since the last call (at least kPourChunk entries, none if it has not
    // moved), so that each is in the ring a quarter of a second before it
    // starts. A wake-up for the pour comes after a long way, or at that
    // quarter of a second: it pours all.
    void PourSome();
    static constexpr size_t kPourChunk = 256;
    static constexpr int64_t kPourMarginSlots = 256;
    // Puts an entry that is not in the ring into a bucket, or the far heap
    // when it lies at or past BucketsEnd.
    void PlacePastRing(uint32_t Handle, int64_t BucketsEnd);
    // Over the bucketed entries in buckets starting by SlotOf(Bound): lowers
    // Bound to their LatestNs, or raises Max to their deadlines by Bound.
    void BucketsLowerToLatest(int64_t& Bound) const;
    void BucketsRaiseToDeadline(int64_t Bound, int64_t& Max) const;
    // Visits each bucketed entry in the buckets starting by SlotOf(Bound).
    template <class TVisit>
    void ForEachBucketedBy(const int64_t& Bound, TVisit&& Visit) const;
    void SetBucketBit(size_t Index, bool On) {
        const uint64_t bit = uint64_t(1) << (Index % 64);
        FBucketBits[Index / 64] = On ? FBucketBits[Index / 64] | bit : FBucketBits[Index / 64] & ~bit;
    }
    // Three bits per ring slot: it holds entries; its list is out of
    // deadline order; its summary is stale.
    enum TBit : size_t { kOccupied = 0, kUnsorted = 1, kStale = 2 };
    // The words of each 64 slots side by side, so that a wake-up finds a
    // slot's three bits in one cache line.
    uint64_t& Word(TBit Bit, size_t Index) const { return FBits[Index / 64 * 3 + Bit]; }
    bool TestBit(TBit Bit, size_t Index) const { return (Word(Bit, Index) >> (Index % 64)) & 1; }
    void SetBit(TBit Bit, size_t Index, bool On) const {
        const uint64_t bit = uint64_t(1) << (Index % 64);
        Word(Bit, Index) = On ? Word(Bit, Index) | bit : Word(Bit, Index) & ~bit;
    }
    // Takes an entry into an exact summary.
    static void Widen(TSummary& Summary, const TEntry& Entry) {
        Summary.MinLatestNs = std::min(Summary.MinLatestNs, Entry.LatestNs);
        Summary.MaxDeadlineNs = std::max(Summary.MaxDeadlineNs, Entry.DeadlineNs);
        Summary.MinToleranceNs = std::min(Summary.MinToleranceNs, Entry.LatestNs - Entry.DeadlineNs);
    }
    uint32_t Head(size_t Index) const { return FSlots[Index].HeadPlusOne - 1; }  // kNil + 1 wraps to 0
    uint32_t Tail(size_t Index) const { return FSlots[Index].TailPlusOne - 1; }
    void SetHead(size_t Index, uint32_t Handle) { FSlots[Index].HeadPlusOne = Handle + 1; }
    void SetTail(size_t Index, uint32_t Handle) { FSlots[Index].TailPlusOne = Handle + 1; }
    // Recomputes a ring slot's summary after entries left it.
    void Summarise(uint32_t Slot) const;
    // A ring slot's summary, made exact first if entries have left it.
    const TSummary& SummaryOf(size_t Index) const {
        if (TestBit(kStale, Index)) Summarise(uint32_t(Index));
        return FSlots[Index].Summary;
    }
    // Moves the entries due by NowNs of a ring slot whose list is in deadline
    // order into Due, at most Limit of them; true when a due one is left.
    bool TakeSortedFront(size_t Index, int64_t NowNs, size_t Limit, std::vector<TEntry>& Due);
    // Moves every entry of a ring slot into Due.
    void TakeSlot(size_t Index, std::vector<TEntry>& Due);
    // Moves the entries due by NowNs of a ring slot whose list is out of
    // deadline order into Due.
    void TakeDueFromSlot(size_t Index, int64_t NowNs, std::vector<TEntry>& Due);

    // The far heap of handles, ordered by Earlier on their entries.
    const TEntry& FarAt(size_t Index) const { return Node(FFar[Index]).Entry; }
    void FarPush(uint32_t Handle);
    void FarRemoveAt(size_t Index);
    void FarSiftUp(size_t Index);
    void FarSiftDown(size_t Index);
    void FarSet(size_t Index, uint32_t Handle);
    // Over the far entries with DeadlineNs <= Bound (a subtree is skipped as
    // soon as its root is later): lowers Bound to their LatestNs, or raises
    // Max to their deadlines.
    void FarLowerToLatest(size_t Index, int64_t& Bound) const;
    void FarRaiseToDeadline(size_t Index, int64_t Bound, int64_t& Max) const;

    TNode& Node(uint32_t Handle) { return FNodes[Handle]; }
    const TNode& Node(uint32_t Handle) const { return FNodes[Handle]; }
    TStableArray<TNode, 8> FNodes;  // by handle
    // Slot s at s % kSlots; a list keeps the order of insertion. A stale
    // summary (entries were removed since) bounds its entries' windows and is
    // recomputed when read.
    TSlotPages FSlots;
    mutable std::vector<uint64_t> FBits;  // kSlots / 64 x 3 words (a stale bit is cleared when read)
    // What every wake-up reads, side by side.
    int64_t FCursor = 0;    // slot number of the ring's first slot
    int64_t FRingEnd = 0;   // past the ring's last slot: a bucket's start, at most FCursor + kSlots
    int64_t FPourFrom = 0;  // bucket number of the first pending bucket, or the ring's end
    int64_t FPouredAt = 0;  // the cursor at the last PourSome
    size_t FSize = 0;
    size_t FRingCount = 0;
    size_t FBucketCount = 0;  // entries in the buckets
    struct TBucket {
        uint32_t Head = kNil;
        uint32_t Tail = kNil;
        uint32_t Count = 0;
    };
    std::vector<TBucket> FBuckets;      // bucket b at b % kBuckets; a list in the order of insertion
    std::vector<uint64_t> FBucketBits;  // occupied buckets, kBuckets / 64 words
    std::deque<uint32_t> FFar;          // handles of the entries at or past BucketsEnd(); grows without copying
};

}  // namespace scrollview
