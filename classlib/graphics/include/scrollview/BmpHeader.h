// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace scrollview {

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

inline bool IsRunLength(TBmpEncoding Encoding) {
    return Encoding == TBmpEncoding::kRle4 || Encoding == TBmpEncoding::kRle8 || Encoding == TBmpEncoding::kRle24;
}

// Largest width and height accepted, and largest decoded picture (4 bytes a pixel), so that no
// header can make the decoder allocate without bound. A wide picture is bounded by its decoded
// size alone (about 188,000 columns at the view's 356 rows); every pixel index still fits an int.
inline constexpr int kMaxBmpDimension = 1 << 20;
inline constexpr uint64_t kMaxBmpDecodedBytes = uint64_t{256} << 20;
// What a picture of Width x Height takes decoded, to hold against kMaxBmpDecodedBytes.
inline uint64_t BmpDecodedBytes(int64_t Width, int64_t Height) {
    return uint64_t(Width) * uint64_t(Height) * 4;
}
// Largest file such a picture can take: stored pixels never need more than 4 bytes each, and
// headers, palette and gaps fit in the megabyte on top.
inline constexpr uint64_t kMaxBmpFileBytes = kMaxBmpDecodedBytes + (uint64_t{1} << 20);

// The file header, the largest info header and a full palette: a file's first this many bytes, or
// all of it when shorter, hold everything the header parser reads.
inline constexpr size_t kMaxBmpHeaderBytes = 14 + 124 + 256 * 4;

// Reads and checks the file header, the info header, the bit-field masks and the palette.
// Throws EBmpError.
TBmpHeader ParseBmpHeader(const uint8_t* Data, size_t Size);
// The same from the first `Available` bytes of a file of `FileSize` bytes, so that a reader need
// not hold the whole file: reads only those bytes, and checks offsets against the whole file.
// Gives the same result as the whole file when Available >= min(FileSize, kMaxBmpHeaderBytes).
TBmpHeader ParseBmpHeader(const uint8_t* Data, size_t Available, uint64_t FileSize);

}  // namespace scrollview
