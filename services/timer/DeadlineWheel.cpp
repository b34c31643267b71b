// SPDX-License-Identifier: MIT
#include <scrollview/DeadlineWheel.h>

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace scrollview {

// Invariants: the ring holds the entries whose slot lies in [FCursor, FCursor
// + kSlots), slot s at s % kSlots, each with its deadline within its slot; the
// far heap holds the rest, all at or past the ring's end. So visiting the ring
// from the cursor, then the heap, visits the entries in order of their slots.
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
        FCursor = slot;  // an empty wheel starts where its first entry is due
    } else if (slot < FCursor) {
        MoveCursorBack(slot);
    } else if (FRingCount == 0) {
        // Keep the cursor near the entries, so that near ones stay in the ring.
        Rebase(FFar.empty() ? slot : std::min(slot, SlotOf(FarAt(0).DeadlineNs)));
    }
    if (slot < FCursor + kSlots) {
        LinkIntoRing(Handle, DeadlineNs, LatestNs, Order);
    } else {
        FarPush(Handle);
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
    while (!FFar.empty() && SlotOf(FarAt(0).DeadlineNs) < FCursor + kSlots) {
        const uint32_t handle = FFar[0];
        FarRemoveAt(0);
        const TEntry& entry = Node(handle).Entry;
        LinkIntoRing(handle, entry.DeadlineNs, entry.LatestNs, entry.Order);
    }
}

void TDeadlineWheel::MoveCursorBack(int64_t Slot) {
    // The slots that fall out of the shorter span move to the far heap.
    for (int64_t s = NextOccupied(std::max(Slot + kSlots, FCursor)); s != kNone; s = NextOccupied(s + 1)) {
        while (Head(IndexOf(s)) != kNil) {
            const uint32_t handle = Head(IndexOf(s));
            UnlinkFromRing(handle);
            FarPush(handle);
        }
    }
    FCursor = Slot;
}

int64_t TDeadlineWheel::NextWakeNs() const {
    if (FSize == 0) return kNone;
    // The earliest window end W: only entries due by W can close earlier, and
    // they lie in the slots starting at or before W and in the far heap. Each
    // slot's summary answers for its entries without a walk through them.
    int64_t closes = kNone;
    int64_t last = FCursor;  // the last slot that can hold an entry due by W
    // Each search stops at the last slot that starts by the earliest close so far.
    for (int64_t s = NextOccupied(FCursor); s != kNone; s = NextOccupied(s + 1, SlotOf(closes) + 1)) {
        closes = std::min(closes, SummaryOf(IndexOf(s)).MinLatestNs);
        last = s;
    }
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
    FarRaiseToDeadline(0, closes, wake);
    return wake;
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
        const int64_t s = NextOccupied(FCursor, nowSlot + 1);
        if (s == kNone) {
            // Nothing in the ring is due (far entries lie past all of it): go
            // on at the far heap's first entry if due.
            if (FFar.empty() || SlotOf(FarAt(0).DeadlineNs) > nowSlot) break;
            Rebase(SlotOf(FarAt(0).DeadlineNs));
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
            FCursor = nowSlot;
        } else {
            Rebase(nowSlot);  // every ring slot before now's is empty by now
        }
    }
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
