// SPDX-License-Identifier: MIT
#include <scrollview/DeadlineWheel.h>

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace scrollview {

// Invariants: the ring holds the entries whose slot lies in [FCursor,
// RingEnd()), slot s at s % kSlots, each with its deadline within its slot;
// the buckets hold those in [RingEnd(), BucketsEnd()) and the pending ones
// below it not yet poured, bucket b (slots b x kBucketSlots onwards) at
// b % kBuckets; the far heap holds the rest. So, the pending buckets aside
// (poured whole before anything in them can be due), visiting the ring from
// the cursor, then the buckets, then the heap, visits the entries in order of
// their slots. The buckets' lists are in no order,
// so they are read only where the ring cannot answer: when it is empty, or a
// window in it closes past its end.
// A slot not marked unsorted has its list in (deadline, order) order, as it is
// when events come back to their grid one after another; its walks then stop
// where the answer is found instead of at the list's end.

TDeadlineWheel::TSlotPages& TDeadlineWheel::TSlotPages::operator=(TSlotPages&& Other) noexcept {
    if (this != &Other) {
        Unmap();
        FSlots = Other.FSlots;
        Other.FSlots = nullptr;
    }
    return *this;
}

TDeadlineWheel::TSlotPages::~TSlotPages() {
    Unmap();
}

void TDeadlineWheel::TSlotPages::Unmap() {
    if (FSlots) munmap(FSlots, kSlots * sizeof(TSlot));
    FSlots = nullptr;
}

void TDeadlineWheel::TSlotPages::Map() {
    void* pages = mmap(nullptr, kSlots * sizeof(TSlot), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    FSlots = static_cast<TSlot*>(pages);
}

void TDeadlineWheel::TSlotPages::Populate() const {
    if (FSlots) madvise(FSlots, kSlots * sizeof(TSlot), MADV_POPULATE_WRITE);
}

int64_t TDeadlineWheel::NextOccupied(int64_t From, int64_t Before) const {
    if (FRingCount == 0) return kNone;
    const int64_t end = std::min(FCursor + kSlots, Before);
    while (From < end) {
        const size_t index = IndexOf(From);
        const uint64_t word = Word(kOccupied, index) >> (index % 64);
        if (word) {
            const int64_t found = From + __builtin_ctzll(word);
            return found < end ? found : kNone;
        }
        From += 64 - int64_t(index % 64);  // the next word, which may wrap to the ring's start
    }
    return kNone;
}

void TDeadlineWheel::LinkIntoRing(uint32_t Handle, int64_t DeadlineNs, int64_t LatestNs, uint64_t Order) {
    const size_t index = IndexOf(SlotOf(DeadlineNs));
    TNode& node = Node(Handle);
    node.Slot = uint32_t(index);
    node.Next = kNil;
    node.Prev = Tail(index);
    if (node.Prev != kNil) {
        Node(node.Prev).Next = Handle;
    } else {
        SetHead(index, Handle);
    }
    SetTail(index, Handle);
    TSummary& summary = FSlots[index].Summary;
    if (node.Prev == kNil) {
        summary = {LatestNs, DeadlineNs, LatestNs - DeadlineNs};
        SetBit(kUnsorted, index, false);
        SetBit(kStale, index, false);
    } else {
        if (Earlier({DeadlineNs, LatestNs, Order, Handle}, Node(node.Prev).Entry)) SetBit(kUnsorted, index, true);
        summary.MinLatestNs = std::min(summary.MinLatestNs, LatestNs);
        summary.MaxDeadlineNs = std::max(summary.MaxDeadlineNs, DeadlineNs);
        summary.MinToleranceNs = std::min(summary.MinToleranceNs, LatestNs - DeadlineNs);
    }
    SetBit(kOccupied, index, true);
    ++FRingCount;
}

void TDeadlineWheel::UnlinkFromRing(uint32_t Handle) {
    TNode& node = Node(Handle);
    if (node.Prev != kNil) {
        Node(node.Prev).Next = node.Next;
    } else {
        SetHead(node.Slot, node.Next);
        if (node.Next == kNil) SetBit(kOccupied, node.Slot, false);
    }
    if (node.Next != kNil) {
        Node(node.Next).Prev = node.Prev;
    } else {
        SetTail(node.Slot, node.Prev);
    }
    node.Slot = kAbsent;
    --FRingCount;
}

void TDeadlineWheel::Insert(uint32_t Handle, int64_t DeadlineNs, int64_t LatestNs, uint64_t Order) {
    if (!FSlots.Mapped()) {
        FSlots.Map();
        FBits.assign(kSlots / 64 * 3, 0);
    }
    FNodes.Reach(Handle);
    LatestNs = std::max(LatestNs, DeadlineNs);
    Node(Handle).Entry = {DeadlineNs, LatestNs, Order, Handle};
    const int64_t slot = SlotOf(DeadlineNs);
    if (FSize == 0) {
        StartAt(slot);  // an empty wheel starts where its first entry is due
    } else if (slot < FCursor) {
        MoveCursorBack(slot);
    }
    // With the ring empty the cursor stays, even if the entry then waits past
    // the ring: moved up to it, the cursor would leave behind the entries that
    // a round puts back after it, moving back for each a bucket at a time.
    if (slot < RingEnd()) {
        LinkIntoRing(Handle, DeadlineNs, LatestNs, Order);
    } else {
        PlacePastRing(Handle, BucketsEnd());
    }
    ++FSize;
}

bool TDeadlineWheel::Contains(uint32_t Handle) const {
    return Handle < FNodes.Capacity() && Node(Handle).Slot != kAbsent;
}

bool TDeadlineWheel::Remove(uint32_t Handle) {
    if (!Contains(Handle)) return false;
    TNode& node = Node(Handle);
    if (node.Slot == kInFar) {
        FarRemoveAt(node.Next);
        node.Slot = kAbsent;
    } else if (node.Slot >= kInBucket) {
        UnlinkFromBucket(Handle);
    } else {
        // The slot's summary, now a bound rather than exact, is made exact
        // again when a wake-up is chosen by it: killing every entry of a
        // crowded slot one by one then costs no walk per kill.
        const uint32_t slot = node.Slot;
        UnlinkFromRing(Handle);
        SetBit(kStale, slot, true);
    }
    --FSize;
    return true;
}

void TDeadlineWheel::Summarise(uint32_t Slot) const {
    SetBit(kStale, Slot, false);
    if (Head(Slot) == kNil) return;
    TSummary& summary = FSlots[Slot].Summary;
    if (!TestBit(kUnsorted, Slot)) {
        // The last deadline is the latest. No later entry closes before the
        // first when the first has the slot's least tolerance (as when every
        // event of the slot has one resolution); else, as no window closes
        // before it opens, the walk for the earliest close ends at the first
        // deadline not before the earliest close seen.
        summary.MaxDeadlineNs = Node(Tail(Slot)).Entry.DeadlineNs;
        const TEntry& first = Node(Head(Slot)).Entry;
        summary.MinLatestNs = first.LatestNs;
        if (first.LatestNs - first.DeadlineNs > summary.MinToleranceNs) {
            for (uint32_t h = Node(Head(Slot)).Next; h != kNil && Node(h).Entry.DeadlineNs < summary.MinLatestNs;
                 h = Node(h).Next)
                summary.MinLatestNs = std::min(summary.MinLatestNs, Node(h).Entry.LatestNs);
        }
        return;
    }
    summary = {kNone, std::numeric_limits<int64_t>::min(), kNone};
    for (uint32_t h = Head(Slot); h != kNil; h = Node(h).Next) Widen(summary, Node(h).Entry);
}

void TDeadlineWheel::Rebase(int64_t Slot) {
    if (Slot <= FCursor) return;
    FCursor = Slot;
    // The buckets the ring's end passes become pending; past kMaxPending (a
    // jump of the cursor, whose entries are near) they pour at once.
    FRingEnd = std::max(FRingEnd, RingEndFor(Slot));
    SkipEmptyPending();
    PourDueBy(((BucketOf(FRingEnd) - kMaxPending) << kBucketShift) - 1);
    const int64_t bucketsEnd = BucketsEnd();
    while (!FFar.empty() && SlotOf(FarAt(0).DeadlineNs) < bucketsEnd) {
        const uint32_t handle = FFar[0];
        FarRemoveAt(0);
        const TEntry& entry = Node(handle).Entry;
        if (SlotOf(entry.DeadlineNs) < FRingEnd) {
            LinkIntoRing(handle, entry.DeadlineNs, entry.LatestNs, entry.Order);
        } else {
            LinkIntoBucket(handle);
        }
    }
}

void TDeadlineWheel::SkipEmptyPending() {
    const int64_t end = BucketOf(FRingEnd);
    if (FPourFrom >= end) {
        FPourFrom = end;
        return;
    }
    const int64_t next = NextOccupiedBucket(FPourFrom, std::min(end, FPourFrom + kBuckets));
    FPourFrom = next == kNone ? end : next;
}

void TDeadlineWheel::PourDueBy(int64_t Slot) {
    while (Pouring() && (FPourFrom << kBucketShift) <= Slot) {
        PourFromBucket(BucketIndexOf(FPourFrom), SIZE_MAX);
        ++FPourFrom;
        SkipEmptyPending();
    }
}

void TDeadlineWheel::PourSome() {
    const int64_t moved = std::max<int64_t>(FCursor - FPouredAt, 0);
    FPouredAt = FCursor;
    while (Pouring()) {
        const size_t index = BucketIndexOf(FPourFrom);
        const int64_t left = (FPourFrom << kBucketShift) - kPourMarginSlots - FCursor;
        size_t budget = SIZE_MAX;
        if (left > moved)
            budget = moved == 0 ? 0 : std::max(kPourChunk, size_t(int64_t(FBuckets[index].Count) * moved / left));
        PourFromBucket(index, budget);
        if (FBuckets[index].Head != kNil) break;
        ++FPourFrom;
        SkipEmptyPending();
    }
}

void TDeadlineWheel::MoveCursorBack(int64_t Slot) {
    if (FRingEnd <= Slot + kSlots) {
        FCursor = Slot;  // the ring still reaches its end
        return;
    }
    PourDueBy(kNone);
    // Both spans end earlier: the buckets past the new end of theirs go to
    // the far heap first, so that the ring slots past the new end of the
    // ring's can go to the buckets whose places those leave.
    const int64_t oldRingEnd = RingEnd(), oldBucketsEnd = BucketsEnd();
    const int64_t ringEnd = RingEndFor(Slot);
    const int64_t bucketsEnd = BucketsEndFor(ringEnd);
    const int64_t bucketsFrom = BucketOf(oldRingEnd);
    for (int64_t b = NextOccupiedBucket(std::max(BucketOf(bucketsEnd), bucketsFrom), BucketOf(oldBucketsEnd));
         b != kNone; b = NextOccupiedBucket(b + 1, BucketOf(oldBucketsEnd))) {
        const size_t index = BucketIndexOf(b);
        while (FBuckets[index].Head != kNil) {
            const uint32_t handle = FBuckets[index].Head;
            UnlinkFromBucket(handle);
            FarPush(handle);
        }
    }
    for (int64_t s = NextOccupied(std::max(ringEnd, FCursor)); s != kNone; s = NextOccupied(s + 1)) {
        while (Head(IndexOf(s)) != kNil) {
            const uint32_t handle = Head(IndexOf(s));
            UnlinkFromRing(handle);
            PlacePastRing(handle, bucketsEnd);
        }
    }
    StartAt(Slot);
}

int64_t TDeadlineWheel::FirstSlotPastRing() const {
    const int64_t from = FPourFrom;
    const int64_t bucket = NextOccupiedBucket(from, from + kBuckets);
    if (bucket != kNone) return bucket << kBucketShift;
    return FFar.empty() ? kNone : SlotOf(FarAt(0).DeadlineNs);
}

int64_t TDeadlineWheel::NextOccupiedBucket(int64_t From, int64_t Before) const {
    if (FBucketCount == 0) return kNone;
    while (From < Before) {
        const size_t index = BucketIndexOf(From);
        const uint64_t word = FBucketBits[index / 64] >> (index % 64);
        if (word) {
            const int64_t found = From + __builtin_ctzll(word);
            return found < Before ? found : kNone;
        }
        From += 64 - int64_t(index % 64);
    }
    return kNone;
}

void TDeadlineWheel::LinkIntoBucket(uint32_t Handle) {
    TNode& node = Node(Handle);
    const size_t index = BucketIndexOf(BucketOf(SlotOf(node.Entry.DeadlineNs)));
    TBucket& bucket = FBuckets[index];
    ++bucket.Count;
    node.Slot = kInBucket + uint32_t(index);
    node.Next = kNil;
    node.Prev = bucket.Tail;
    if (bucket.Tail != kNil) {
        Node(bucket.Tail).Next = Handle;
    } else {
        bucket.Head = Handle;
        SetBucketBit(index, true);
    }
    bucket.Tail = Handle;
    ++FBucketCount;
}

void TDeadlineWheel::UnlinkFromBucket(uint32_t Handle) {
    TNode& node = Node(Handle);
    const size_t index = node.Slot - kInBucket;
    TBucket& bucket = FBuckets[index];
    --bucket.Count;
    if (node.Prev != kNil) {
        Node(node.Prev).Next = node.Next;
    } else {
        bucket.Head = node.Next;
    }
    if (node.Next != kNil) {
        Node(node.Next).Prev = node.Prev;
    } else {
        bucket.Tail = node.Prev;
    }
    if (bucket.Head == kNil) SetBucketBit(index, false);
    node.Slot = kAbsent;
    --FBucketCount;
}

void TDeadlineWheel::PourFromBucket(size_t Index, size_t Budget) {
    TBucket& bucket = FBuckets[Index];
    size_t poured = 0;
    uint32_t h = bucket.Head;
    for (; h != kNil && poured < Budget; ++poured) {
        const TNode& node = Node(h);
        const uint32_t next = node.Next;
        LinkIntoRing(h, node.Entry.DeadlineNs, node.Entry.LatestNs, node.Entry.Order);
        h = next;
    }
    bucket.Head = h;
    bucket.Count -= uint32_t(poured);
    FBucketCount -= poured;
    if (h == kNil) {
        bucket.Tail = kNil;
        SetBucketBit(Index, false);
    } else {
        Node(h).Prev = kNil;
    }
}

void TDeadlineWheel::PlacePastRing(uint32_t Handle, int64_t BucketsEnd) {
    if (FBuckets.empty()) {
        // The first entry past the ring: only a wheel that needs them has the
        // buckets, and it gets them here, in a start, never in a wake-up.
        FBuckets.assign(kBuckets, TBucket{});
        FBucketBits.assign(kBuckets / 64, 0);
    }
    if (SlotOf(Node(Handle).Entry.DeadlineNs) < BucketsEnd) {
        LinkIntoBucket(Handle);
    } else {
        FarPush(Handle);
    }
}

template <class TVisit>
void TDeadlineWheel::ForEachBucketedBy(const int64_t& Bound, TVisit&& Visit) const {
    // Bound may move while the buckets are visited: each next bucket is looked
    // for up to where it stands then.
    const int64_t from = FPourFrom;
    const auto before = [&] { return std::min(BucketOf(SlotOf(Bound)) + 1, from + kBuckets); };
    for (int64_t b = NextOccupiedBucket(from, before()); b != kNone; b = NextOccupiedBucket(b + 1, before()))
        for (uint32_t h = FBuckets[BucketIndexOf(b)].Head; h != kNil; h = Node(h).Next) Visit(Node(h).Entry);
}

void TDeadlineWheel::BucketsLowerToLatest(int64_t& Bound) const {
    ForEachBucketedBy(Bound, [&](const TEntry& Entry) { Bound = std::min(Bound, Entry.LatestNs); });
}

void TDeadlineWheel::BucketsRaiseToDeadline(int64_t Bound, int64_t& Max) const {
    ForEachBucketedBy(Bound, [&](const TEntry& Entry) {
        if (Entry.DeadlineNs <= Bound) Max = std::max(Max, Entry.DeadlineNs);
    });
}

int64_t TDeadlineWheel::NextWakeNs() const {
    if (FSize == 0) return kNone;
    // A crowd of entries past the ring is moved in before it is due, by a
    // wake-up of its own when no other comes first: moved as they come due,
    // they would all wait for the last of them to be linked.
    int64_t pour = kNone;
    if (FBucketCount >= kPourAhead) {
        int64_t bucket = NextOccupiedBucket(FPourFrom, FPourFrom + kBuckets);
        for (int seen = 0; bucket != kNone && seen < 2; ++seen) {
            if (FBuckets[BucketIndexOf(bucket)].Count >= kPourAhead) {
                pour = std::min(pour, SlotStartNs((bucket << kBucketShift) - kPourMarginSlots));
                // With the ring empty, nothing comes before the first bucket's
                // move, and reading it for the exact answer would cost as much.
                if (FRingCount == 0 && seen == 0) return pour;
            }
            bucket = NextOccupiedBucket(bucket + 1, FPourFrom + kBuckets);
        }
    }
    // The earliest window end W: only entries due by W can close earlier, and
    // they lie in the slots and the buckets starting at or before W and in
    // the far heap. Each slot's summary answers for its entries without a
    // walk through them.
    int64_t closes = kNone;
    int64_t last = FCursor;  // the last slot that can hold an entry due by W
    // Each search stops at the last slot that starts by the earliest close so far.
    for (int64_t s = NextOccupied(FCursor); s != kNone; s = NextOccupied(s + 1, SlotOf(closes) + 1)) {
        closes = std::min(closes, SummaryOf(IndexOf(s)).MinLatestNs);
        last = s;
    }
    BucketsLowerToLatest(closes);
    FarLowerToLatest(0, closes);
    // The latest deadline by W: a slot's latest when all of it is due by W,
    // else from a walk through the one slot that W cuts.
    int64_t wake = std::numeric_limits<int64_t>::min();
    for (int64_t s = NextOccupied(FCursor, last + 1); s != kNone; s = NextOccupied(s + 1, last + 1)) {
        const TSummary& summary = SummaryOf(IndexOf(s));
        if (summary.MaxDeadlineNs <= closes) {
            wake = std::max(wake, summary.MaxDeadlineNs);
            continue;
        }
        if (!TestBit(kUnsorted, IndexOf(s))) {
            // From the front up to the last deadline by W: over the entries
            // that wake-up takes, which it then finds in the cache.
            for (uint32_t h = Head(IndexOf(s)); h != kNil && Node(h).Entry.DeadlineNs <= closes; h = Node(h).Next)
                wake = std::max(wake, Node(h).Entry.DeadlineNs);
            continue;
        }
        for (uint32_t h = Head(IndexOf(s)); h != kNil; h = Node(h).Next) {
            const int64_t deadline = Node(h).Entry.DeadlineNs;
            if (deadline <= closes) wake = std::max(wake, deadline);
        }
    }
    BucketsRaiseToDeadline(closes, wake);
    FarRaiseToDeadline(0, closes, wake);
    return std::min(wake, pour);
}

void TDeadlineWheel::TakeSlot(size_t Index, std::vector<TEntry>& Due) {
    // The whole list leaves at once: no node's neighbours need mending.
    size_t taken = 0;
    for (uint32_t h = Head(Index); h != kNil; ++taken) {
        TNode& node = Node(h);
        Due.push_back(node.Entry);
        node.Slot = kAbsent;
        h = node.Next;
    }
    SetHead(Index, kNil);
    SetTail(Index, kNil);
    SetBit(kOccupied, Index, false);
    FRingCount -= taken;
    FSize -= taken;
}

void TDeadlineWheel::TakeDueFromSlot(size_t Index, int64_t NowNs, std::vector<TEntry>& Due) {
    // One pass: what is due leaves, what stays is summarised again.
    TSummary summary{kNone, std::numeric_limits<int64_t>::min(), kNone};
    for (uint32_t h = Head(Index); h != kNil;) {
        TNode& node = Node(h);
        const uint32_t next = node.Next;
        if (node.Entry.DeadlineNs <= NowNs) {
            Due.push_back(node.Entry);
            UnlinkFromRing(h);
            --FSize;
        } else {
            Widen(summary, node.Entry);
        }
        h = next;
    }
    if (Head(Index) != kNil) FSlots[Index].Summary = summary;
    SetBit(kStale, Index, false);
}

bool TDeadlineWheel::TakeSortedFront(size_t Index, int64_t NowNs, size_t Limit, std::vector<TEntry>& Due) {
    // What is due is at the front: it leaves as one run, and only the node
    // after it needs mending.
    size_t taken = 0;
    uint32_t h = Head(Index);
    for (; h != kNil && taken < Limit && Node(h).Entry.DeadlineNs <= NowNs; ++taken) {
        TNode& node = Node(h);
        Due.push_back(node.Entry);
        node.Slot = kAbsent;
        h = node.Next;
    }
    FRingCount -= taken;
    FSize -= taken;
    if (h == kNil) {
        SetHead(Index, kNil);
        SetTail(Index, kNil);
        SetBit(kOccupied, Index, false);
        return false;
    }
    if (taken != 0) {
        Node(h).Prev = kNil;
        SetHead(Index, h);
        Summarise(uint32_t(Index));
    }
    return Node(h).Entry.DeadlineNs <= NowNs;
}

bool TDeadlineWheel::TakeDue(int64_t NowNs, std::vector<TEntry>& Due, size_t Enough) {
    Due.clear();
    if (FSize == 0) return false;
    const int64_t nowSlot = SlotOf(NowNs);
    bool stopped = false;  // at Enough, with entries due by NowNs maybe left
    for (;;) {
        PourDueBy(nowSlot);  // what may be due must be in the ring
        const int64_t s = NextOccupied(FCursor, nowSlot + 1);
        if (s == kNone) {
            // Nothing in the ring is due (the rest lies past all of it): go on
            // at the first entry past it if that can be due.
            const int64_t next = FirstSlotPastRing();
            if (next == kNone || next > nowSlot) break;
            Rebase(next);
            continue;
        }
        const size_t index = IndexOf(s);
        if (!TestBit(kUnsorted, index)) {
            // In deadline order, what is due is at the front, and a chunk may
            // end inside the slot.
            if (TakeSortedFront(index, NowNs, Enough - Due.size(), Due)) {
                Rebase(s);
                stopped = true;
                break;
            }
        } else if (s < nowSlot) {
            // Every entry of an earlier slot is due.
            TakeSlot(index, Due);
        } else {
            // Now's own slot: take what is due, keep the rest.
            TakeDueFromSlot(index, NowNs, Due);
        }
        if (s == nowSlot) break;
        Rebase(s + 1);
        // An unsorted slot leaves whole, so that every entry left is later
        // than every entry taken.
        if (Due.size() >= Enough && FSize != 0) {
            stopped = true;
            break;
        }
    }
    if (!stopped) {
        if (FSize == 0) {
            StartAt(nowSlot);
        } else {
            Rebase(nowSlot);  // every ring slot before now's is empty by now
        }
    }
    PourSome();
    // Each slot's list keeps the order of insertion, which for events put back
    // on their grid in deadline order is mostly sorted already.
    constexpr auto kEarlier = [](const TEntry& A, const TEntry& B) { return Earlier(A, B); };
    if (!std::is_sorted(Due.begin(), Due.end(), kEarlier)) std::sort(Due.begin(), Due.end(), kEarlier);
    return stopped;
}

void TDeadlineWheel::FarSet(size_t Index, uint32_t Handle) {
    FFar[Index] = Handle;
    Node(Handle).Slot = kInFar;
    Node(Handle).Next = uint32_t(Index);
}

void TDeadlineWheel::FarPush(uint32_t Handle) {
    FFar.push_back(Handle);
    FarSet(FFar.size() - 1, Handle);
    FarSiftUp(FFar.size() - 1);
}

void TDeadlineWheel::FarRemoveAt(size_t Index) {
    const uint32_t last = FFar.back();
    FFar.pop_back();
    if (Index == FFar.size()) return;
    FarSet(Index, last);
    FarSiftUp(Index);
    FarSiftDown(Node(last).Next);
}

void TDeadlineWheel::FarSiftUp(size_t Index) {
    const uint32_t handle = FFar[Index];
    while (Index > 0) {
        const size_t parent = (Index - 1) / 2;
        if (!Earlier(Node(handle).Entry, FarAt(parent))) break;
        FarSet(Index, FFar[parent]);
        Index = parent;
    }
    FarSet(Index, handle);
}

void TDeadlineWheel::FarSiftDown(size_t Index) {
    const uint32_t handle = FFar[Index];
    const size_t size = FFar.size();
    for (;;) {
        size_t child = 2 * Index + 1;
        if (child >= size) break;
        if (child + 1 < size && Earlier(FarAt(child + 1), FarAt(child))) ++child;
        if (!Earlier(FarAt(child), Node(handle).Entry)) break;
        FarSet(Index, FFar[child]);
        Index = child;
    }
    FarSet(Index, handle);
}

void TDeadlineWheel::FarLowerToLatest(size_t Index, int64_t& Bound) const {
    if (Index >= FFar.size() || FarAt(Index).DeadlineNs > Bound) return;
    Bound = std::min(Bound, FarAt(Index).LatestNs);
    FarLowerToLatest(2 * Index + 1, Bound);
    FarLowerToLatest(2 * Index + 2, Bound);
}

void TDeadlineWheel::FarRaiseToDeadline(size_t Index, int64_t Bound, int64_t& Max) const {
    if (Index >= FFar.size() || FarAt(Index).DeadlineNs > Bound) return;
    Max = std::max(Max, FarAt(Index).DeadlineNs);
    FarRaiseToDeadline(2 * Index + 1, Bound, Max);
    FarRaiseToDeadline(2 * Index + 2, Bound, Max);
}

}  // namespace scrollview
