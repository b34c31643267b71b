// SPDX-License-Identifier: MIT
#include <scrollview/IdTable.h>

namespace scrollview {

// Maps nonzero ids to reusable handles by linear hashing: links chain off buckets, and growth
// splits one bucket per insertion instead of rehashing everything. Add, Find and Remove share
// BucketOf, which must agree with how far SplitNext has got. Freed handles form a list through the
// same Next field as the chains.
TIdTable::TIdTable() {
    FBuckets.Reach(kFirstLevel - 1);
    Clear();
}

// Ids come one after another: a full mix spreads them, and ids that share
// low bits (a stride of a power of two), over the buckets.
uint32_t TIdTable::Mix(uint32_t Id) {
    Id ^= Id >> 16;
    Id *= 0x85EBCA6Bu;
    Id ^= Id >> 13;
    Id *= 0xC2B2AE35u;
    Id ^= Id >> 16;
    return Id;
}

uint32_t TIdTable::BucketOf(uint32_t Id) const {
    const uint32_t hash = Mix(Id);
    const uint32_t b = hash & (FLevel - 1);
    // Buckets below FSplit are already split and need one more hash bit: with FLevel 8 and FSplit
    // 1, hash 24 goes to bucket 8, while hash 10 stays in 2.
    return b < FSplit ? hash & (2 * FLevel - 1) : b;
}

void TIdTable::SplitNext() {
    const uint32_t from = FSplit;
    const uint32_t to = FLevel + FSplit;  // the new bucket
    FBuckets.Reach(to);
    uint32_t chain = Bucket(from);
    Bucket(from) = kNone;
    Bucket(to) = kNone;
    while (chain != kNone) {
        const uint32_t next = Link(chain).Next;
        uint32_t& head = Bucket((Mix(Link(chain).Id) & FLevel) ? to : from);
        Link(chain).Next = head;
        head = chain;
        chain = next;
    }
    if (++FSplit == FLevel) {
        FLevel *= 2;
        FSplit = 0;
    }
}

uint32_t TIdTable::Add(uint32_t Id) {
    uint32_t handle;
    if (FFree != kNone) {
        handle = FFree;
        FFree = Link(handle).Next;
    } else {
        handle = FHandleCount++;
        FLinks.Reach(handle);
    }
    uint32_t& head = Bucket(BucketOf(Id));
    Link(handle) = {Id, head};
    head = handle;
    if (++FSize > BucketCount()) SplitNext();
    return handle;
}

uint32_t TIdTable::Find(uint32_t Id) const {
    if (Id == 0) return kNone;
    for (uint32_t h = Bucket(BucketOf(Id)); h != kNone; h = Link(h).Next)
        if (Link(h).Id == Id) return h;
    return kNone;
}

uint32_t TIdTable::Remove(uint32_t Id) {
    if (Id == 0) return kNone;
    // Pointing at the reference to a link, not the link, unlinks a chain's head and its middle
    // alike.
    for (uint32_t* at = &Bucket(BucketOf(Id)); *at != kNone; at = &Link(*at).Next) {
        const uint32_t h = *at;
        if (Link(h).Id != Id) continue;
        *at = Link(h).Next;
        Link(h) = {0, FFree};
        FFree = h;
        --FSize;
        return h;
    }
    return kNone;
}

void TIdTable::Clear() {
    FLevel = kFirstLevel;
    FSplit = 0;
    // Higher buckets may keep old heads: SplitNext empties each before BucketOf can reach it.
    for (uint32_t b = 0; b < kFirstLevel; ++b) Bucket(b) = kNone;
    FFree = kNone;
    FHandleCount = 0;
    FSize = 0;
}

}  // namespace scrollview
