// SPDX-License-Identifier: MIT
#pragma once
// The scheduler's table of live event ids, each naming a small dense handle
// (the index of its event's record), handed out here and reused once its id
// goes: the one freed last first, else the next never used.
//
// A linear hash: the bucket array grows by one bucket whenever an insertion
// takes the table past one id per bucket, splitting one chain, and every
// array lives in chunks that never move. So no call rehashes or copies the
// table: each costs a bounded amount of work and at most one small
// allocation however many ids live, where a table that doubles would hold up
// the caller (and, under the scheduler's lock, the service thread) for a
// pass over all of them and the page faults of its new array. Memory is 8
// bytes per handle and about 4 per bucket.
//
// Not thread-safe: the scheduler calls it under its lock. Id 0 is never
// stored.
#include <cstddef>
#include <cstdint>

#include <scrollview/StableArray.h>

namespace scrollview {

class TIdTable {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    TIdTable();

    // Adds an id (not 0, not in the table) and returns its handle.
    uint32_t Add(uint32_t Id);
    // The id's handle, or kNone.
    uint32_t Find(uint32_t Id) const;
    bool Contains(uint32_t Id) const { return Find(Id) != kNone; }
    // Takes an id out and frees its handle for reuse; returns the handle, or
    // kNone when the id is not there.
    uint32_t Remove(uint32_t Id);
    size_t Size() const { return FSize; }
    // Handles handed out since construction or Clear (freed ones included).
    uint32_t HandleCount() const { return FHandleCount; }
    // Calls Fn(id, handle) for every id, in no particular order.
    template <class F>
    void ForEach(F&& Fn) const {
        for (uint32_t b = 0; b < BucketCount(); ++b)
            for (uint32_t h = Bucket(b); h != kNone; h = Link(h).Next) Fn(Link(h).Id, h);
    }
    // Empties the table; handles are handed out again from 0. Keeps its
    // memory for the ids to come.
    void Clear();

private:
    // By handle: its id and the next handle in its bucket's chain, or, for a
    // freed handle, in the free list (Id 0).
    struct TLink {
        uint32_t Id = 0;
        uint32_t Next = kNone;
    };
    static constexpr uint32_t kFirstLevel = 64;  // buckets of an empty table

    static uint32_t Mix(uint32_t Id);
    uint32_t BucketOf(uint32_t Id) const;
    uint32_t BucketCount() const { return FLevel + FSplit; }
    uint32_t& Bucket(uint32_t B) { return FBuckets[B]; }
    uint32_t Bucket(uint32_t B) const { return FBuckets[B]; }
    TLink& Link(uint32_t H) { return FLinks[H]; }
    const TLink& Link(uint32_t H) const { return FLinks[H]; }
    // Splits bucket FSplit between itself and a new one at FLevel + FSplit,
    // allocating the new one's chunk when it starts one.
    void SplitNext();

    TStableArray<uint32_t, 10> FBuckets;  // chain heads, kNone for empty
    TStableArray<TLink, 10> FLinks;
    // Buckets [0, FSplit) and [FLevel, FLevel + FSplit) are addressed by the
    // hash's low log2(2 x FLevel) bits, the others by its low log2(FLevel).
    uint32_t FLevel = kFirstLevel;
    uint32_t FSplit = 0;
    uint32_t FFree = kNone;  // the free list's head
    uint32_t FHandleCount = 0;
    size_t FSize = 0;
};

}  // namespace scrollview
