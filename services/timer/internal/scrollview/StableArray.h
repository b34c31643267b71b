// SPDX-License-Identifier: MIT
#pragma once
// An array indexed by small dense numbers whose elements never move: it
// grows a chunk of 2^ChunkBits value-initialised elements at a time, so
// growing copies nothing, touches only the new chunk's pages, and a pointer
// to an element stays valid. The timer service keeps everything it holds per
// event in these, since it grows them under the lock its service thread
// needs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace scrollview {

template <class T, uint32_t ChunkBits>
class TStableArray {
public:
    static constexpr uint32_t kChunk = 1u << ChunkBits;

    T& operator[](uint32_t Index) { return FChunks[Index >> ChunkBits][Index & (kChunk - 1)]; }
    const T& operator[](uint32_t Index) const { return FChunks[Index >> ChunkBits][Index & (kChunk - 1)]; }
    // Elements allocated: indices below this are valid.
    size_t Capacity() const { return FChunks.size() << ChunkBits; }
    // Makes Index valid, allocating the chunks up to its own.
    void Reach(uint32_t Index) {
        while ((Index >> ChunkBits) >= FChunks.size()) FChunks.push_back(std::make_unique<T[]>(kChunk));
    }

private:
    std::vector<std::unique_ptr<T[]>> FChunks;
};

}  // namespace scrollview
