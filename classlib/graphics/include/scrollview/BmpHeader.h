// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// How the pixel data of a BMP file is laid out.
enum class TBmpEncoding { kIndexed, kRgb24, kBitfields, kRle4, kRle8, kRle24 };

// Everything the pixel decoders need from the headers, already checked against the file:
// dimensions within the size cap, a palette of 256 entries for indexed data (entries missing from
// the file are opaque black), and the pixel data offset lying inside the file.
struct TBmpHeader {
    int Width = 0;
    int Height = 0;
    bool TopDown = false;
    int BitCount = 0;
    TBmpEncoding Encoding = TBmpEncoding::kIndexed;
    uint32_t Masks[4] = {};         // red, green, blue, alpha; alpha is 0 unless the file has an alpha channel
    std::vector<uint32_t> Palette;  // 0xFFRRGGBB
    size_t DataOffset = 0;
};

// Largest width and height accepted, and largest decoded picture (4 bytes a pixel), so that no
// header can make the decoder allocate without bound.
inline constexpr int kMaxBmpDimension = 16384;
inline constexpr uint64_t kMaxBmpDecodedBytes = uint64_t{256} << 20;
// Largest file such a picture can take: stored pixels never need more than 4 bytes each, and
// headers, palette and gaps fit in the megabyte on top.
inline constexpr uint64_t kMaxBmpFileBytes = kMaxBmpDecodedBytes + (uint64_t{1} << 20);

// Reads and checks the file header, the info header, the bit-field masks and the palette.
// Throws EBmpError.
TBmpHeader ParseBmpHeader(const uint8_t* Data, size_t Size);
