// SPDX-License-Identifier: MIT
#include <scrollview/DeadlineWheel.h>

#include <algorithm>

// Invariants: the ring holds the entries whose slot lies in [FCursor, FCursor
// + kSlots), slot s at s % kSlots, each with its deadline within its slot; the
// far heap holds the rest, all at or past the ring's end. So visiting the ring
// from the cursor, then the heap, visits the entries in order of their slots.

TDeadlineWheel::TDeadlineWheel() : FRing(kSlots), FOccupied(kSlots / 64) {}

int64_t TDeadlineWheel::NextOccupied(int64_t From) const {
    const int64_t end = FCursor + kSlots;
    while (From < end) {
        const size_t index = size_t(From & (kSlots - 1));
        const uint64_t word = FOccupied[index / 64] >> (index % 64);
        if (word) {
            const int64_t found = From + __builtin_ctzll(word);
            return found < end ? found : kNone;
        }
        From += 64 - int64_t(index % 64);  // the next word, which may wrap to the ring's start
    }
    return kNone;
}

void TDeadlineWheel::PlaceInRing(const TEntry& Entry, int64_t Slot) {
    std::vector<TEntry>& slot = Ring(Slot);
    const size_t index = size_t(Slot & (kSlots - 1));
    FPlaces[Entry.Handle] = {uint32_t(index), uint32_t(slot.size())};
    slot.push_back(Entry);
    FOccupied[index / 64] |= uint64_t(1) << (index % 64);
    ++FRingCount;
}

void TDeadlineWheel::MarkEmpty(int64_t Slot) {
    const size_t index = size_t(Slot & (kSlots - 1));
    FOccupied[index / 64] &= ~(uint64_t(1) << (index % 64));
}

void TDeadlineWheel::Insert(uint32_t Handle, int64_t DeadlineNs, int64_t LatestNs, uint64_t Order) {
    if (Handle >= FPlaces.size()) FPlaces.resize(std::max<size_t>(Handle + 1, FPlaces.size() * 2));
    const TEntry entry{DeadlineNs, std::max(LatestNs, DeadlineNs), Order, Handle};
    const int64_t slot = SlotOf(DeadlineNs);
    if (FSize == 0) {
        FCursor = slot;  // an empty wheel starts where its first entry is due
    } else if (slot < FCursor) {
        MoveCursorBack(slot);
    } else if (FRingCount == 0) {
        // Keep the cursor near the entries, so that near ones stay in the ring.
        Rebase(FFar.empty() ? slot : std::min(slot, SlotOf(FFar.front().DeadlineNs)));
    }
    if (slot < FCursor + kSlots) {
        PlaceInRing(entry, slot);
    } else {
        FarPush(entry);
    }
    ++FSize;
}

bool TDeadlineWheel::Contains(uint32_t Handle) const {
    return Handle < FPlaces.size() && FPlaces[Handle].Slot != kAbsent;
}

bool TDeadlineWheel::Remove(uint32_t Handle) {
    if (!Contains(Handle)) return false;
    const TPlace place = FPlaces[Handle];
    if (place.Slot == kInFar) {
        FarRemoveAt(place.Index);
    } else {
        std::vector<TEntry>& slot = FRing[place.Slot];
        if (place.Index + 1 != slot.size()) {
            slot[place.Index] = slot.back();
            FPlaces[slot[place.Index].Handle].Index = place.Index;
        }
        slot.pop_back();
        if (slot.empty()) MarkEmpty(place.Slot);
        --FRingCount;
    }
    FPlaces[Handle].Slot = kAbsent;
    --FSize;
    return true;
}

void TDeadlineWheel::Rebase(int64_t Slot) {
    if (Slot <= FCursor) return;
    FCursor = Slot;
    while (!FFar.empty() && SlotOf(FFar.front().DeadlineNs) < FCursor + kSlots) {
        const TEntry entry = FFar.front();
        FarRemoveAt(0);
        PlaceInRing(entry, std::max(SlotOf(entry.DeadlineNs), FCursor));
    }
}

void TDeadlineWheel::MoveCursorBack(int64_t Slot) {
    // The slots that fall out of the shorter span move to the far heap.
    for (int64_t s = NextOccupied(std::max(Slot + kSlots, FCursor)); s != kNone; s = NextOccupied(s + 1)) {
        std::vector<TEntry>& slot = Ring(s);
        FRingCount -= slot.size();
        for (const TEntry& e : slot) FarPush(e);
        slot.clear();
        MarkEmpty(s);
    }
    FCursor = Slot;
}

int64_t TDeadlineWheel::NextWakeNs() const {
    if (FSize == 0) return kNone;
    // The earliest window end W: only entries due by W can close earlier, and
    // they lie in the slots starting at or before W and in the far heap.
    int64_t closes = kNone;
    int64_t last = FCursor;  // the last slot that can hold an entry due by W
    for (int64_t s = NextOccupied(FCursor); s != kNone; s = NextOccupied(s + 1)) {
        if (SlotStartNs(s) > closes) break;
        for (const TEntry& e : Ring(s)) closes = std::min(closes, e.LatestNs);
        last = s;
    }
    FarLowerToLatest(0, closes);
    // The latest deadline by W.
    int64_t wake = std::numeric_limits<int64_t>::min();
    for (int64_t s = NextOccupied(FCursor); s != kNone && s <= last; s = NextOccupied(s + 1)) {
        for (const TEntry& e : Ring(s))
            if (e.DeadlineNs <= closes) wake = std::max(wake, e.DeadlineNs);
    }
    FarRaiseToDeadline(0, closes, wake);
    return wake;
}

void TDeadlineWheel::TakeDue(int64_t NowNs, std::vector<TEntry>& Due) {
    Due.clear();
    if (FSize == 0) return;
    const int64_t nowSlot = SlotOf(NowNs);
    for (;;) {
        const int64_t s = NextOccupied(FCursor);
        if (s == kNone) {
            // The ring is empty: go on at the far heap's first entry if due.
            if (FFar.empty() || SlotOf(FFar.front().DeadlineNs) > nowSlot) break;
            Rebase(SlotOf(FFar.front().DeadlineNs));
            continue;
        }
        if (s > nowSlot) break;
        std::vector<TEntry>& slot = Ring(s);
        if (s < nowSlot) {
            // Every entry of an earlier slot is due.
            for (const TEntry& e : slot) FPlaces[e.Handle].Slot = kAbsent;
            Due.insert(Due.end(), slot.begin(), slot.end());
            FRingCount -= slot.size();
            FSize -= slot.size();
            slot.clear();
            MarkEmpty(s);
            Rebase(s + 1);
            continue;
        }
        // Now's own slot: take what is due, keep the rest in place.
        size_t kept = 0;
        for (size_t i = 0; i < slot.size(); ++i) {
            const TEntry e = slot[i];
            if (e.DeadlineNs <= NowNs) {
                FPlaces[e.Handle].Slot = kAbsent;
                Due.push_back(e);
            } else {
                FPlaces[e.Handle].Index = uint32_t(kept);
                slot[kept++] = e;
            }
        }
        const size_t taken = slot.size() - kept;
        FRingCount -= taken;
        FSize -= taken;
        slot.resize(kept);
        if (kept == 0) MarkEmpty(s);
        break;
    }
    if (FSize == 0) {
        FCursor = nowSlot;
    } else {
        Rebase(nowSlot);  // every ring slot before now's is empty by now
    }
    std::sort(Due.begin(), Due.end(), Earlier);
}

void TDeadlineWheel::FarSet(size_t Index, const TEntry& Entry) {
    FFar[Index] = Entry;
    FPlaces[Entry.Handle] = {kInFar, uint32_t(Index)};
}

void TDeadlineWheel::FarPush(const TEntry& Entry) {
    FFar.push_back(Entry);
    FarSet(FFar.size() - 1, Entry);
    FarSiftUp(FFar.size() - 1);
}

void TDeadlineWheel::FarRemoveAt(size_t Index) {
    const TEntry last = FFar.back();
    FFar.pop_back();
    if (Index == FFar.size()) return;
    FarSet(Index, last);
    FarSiftUp(Index);
    FarSiftDown(FPlaces[last.Handle].Index);
}

void TDeadlineWheel::FarSiftUp(size_t Index) {
    const TEntry entry = FFar[Index];
    while (Index > 0) {
        const size_t parent = (Index - 1) / 2;
        if (!Earlier(entry, FFar[parent])) break;
        FarSet(Index, FFar[parent]);
        Index = parent;
    }
    FarSet(Index, entry);
}

void TDeadlineWheel::FarSiftDown(size_t Index) {
    const TEntry entry = FFar[Index];
    const size_t size = FFar.size();
    for (;;) {
        size_t child = 2 * Index + 1;
        if (child >= size) break;
        if (child + 1 < size && Earlier(FFar[child + 1], FFar[child])) ++child;
        if (!Earlier(FFar[child], entry)) break;
        FarSet(Index, FFar[child]);
        Index = child;
    }
    FarSet(Index, entry);
}

void TDeadlineWheel::FarLowerToLatest(size_t Index, int64_t& Bound) const {
    if (Index >= FFar.size() || FFar[Index].DeadlineNs > Bound) return;
    Bound = std::min(Bound, FFar[Index].LatestNs);
    FarLowerToLatest(2 * Index + 1, Bound);
    FarLowerToLatest(2 * Index + 2, Bound);
}

void TDeadlineWheel::FarRaiseToDeadline(size_t Index, int64_t Bound, int64_t& Max) const {
    if (Index >= FFar.size() || FFar[Index].DeadlineNs > Bound) return;
    Max = std::max(Max, FFar[Index].DeadlineNs);
    FarRaiseToDeadline(2 * Index + 1, Bound, Max);
    FarRaiseToDeadline(2 * Index + 2, Bound, Max);
}
