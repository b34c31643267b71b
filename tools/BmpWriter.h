// SPDX-License-Identifier: MIT
#pragma once
// Writes BMP files in memory: any header layout, as the decoder tests need
// them (BuildBmp), and the 24-bit pictures that make_bg, the tests and the
// benchmarks draw with a function (EncodeBmp24). Header-only, plain C++.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// One file's header fields and data, as stored.
struct TBmpLayout {
    uint32_t HeaderSize = 40;
    int32_t Width = 1;
    int32_t Height = 1;
    uint16_t Planes = 1;
    uint16_t BitCount = 24;
    uint32_t Compression = 0;
    uint32_t ImageSize = 0;      // the pixel data's size; 0 is allowed for uncompressed data
    int32_t PixelsPerMeter = 0;  // written as both the horizontal and the vertical resolution
    uint32_t ColorsUsed = 0;
    std::vector<uint32_t> Masks = {};    // inside headers of 52 bytes and more, else right after the header
    std::vector<uint32_t> Palette = {};  // 0xRRGGBB each
    std::vector<uint8_t> Pixels = {};    // the pixel data as stored
};

// Stores the low `Bytes` bytes of `Value` at `At`, least significant first.
inline void Put(std::vector<uint8_t>& Out, size_t At, uint32_t Value, int Bytes) {
    for (int i = 0; i < Bytes; ++i) Out[At + i] = uint8_t(Value >> (8 * i));
}

inline std::vector<uint8_t> BuildBmp(const TBmpLayout& S) {
    const bool core = S.HeaderSize == 12;
    const size_t masksAfter = S.HeaderSize == 40 ? S.Masks.size() * 4 : 0;
    const size_t entry = core ? 3 : 4;
    const size_t paletteAt = 14 + S.HeaderSize + masksAfter;
    const size_t dataAt = paletteAt + S.Palette.size() * entry;
    std::vector<uint8_t> out(dataAt + S.Pixels.size(), 0);
    out[0] = 'B';
    out[1] = 'M';
    Put(out, 2, uint32_t(out.size()), 4);
    Put(out, 10, uint32_t(dataAt), 4);
    Put(out, 14, S.HeaderSize, 4);
    if (core) {
        Put(out, 18, uint32_t(S.Width), 2);
        Put(out, 20, uint32_t(S.Height), 2);
        Put(out, 22, S.Planes, 2);
        Put(out, 24, S.BitCount, 2);
    } else {
        Put(out, 18, uint32_t(S.Width), 4);
        Put(out, 22, uint32_t(S.Height), 4);
        Put(out, 26, S.Planes, 2);
        Put(out, 28, S.BitCount, 2);
        if (S.HeaderSize >= 40) {
            Put(out, 30, S.Compression, 4);
            Put(out, 34, S.ImageSize, 4);
            Put(out, 38, uint32_t(S.PixelsPerMeter), 4);
            Put(out, 42, uint32_t(S.PixelsPerMeter), 4);
            Put(out, 46, S.ColorsUsed, 4);
        }
    }
    for (size_t i = 0; i < S.Masks.size(); ++i)
        if (masksAfter || 40 + 4 * (i + 1) <= S.HeaderSize) Put(out, 14 + 40 + 4 * i, S.Masks[i], 4);
    for (size_t i = 0; i < S.Palette.size(); ++i) Put(out, paletteAt + i * entry, S.Palette[i], int(entry));
    std::copy(S.Pixels.begin(), S.Pixels.end(), out.begin() + dataAt);
    return out;
}

// A 24-bit bottom-up picture with a 40-byte header, its image size filled in
// and 72 dpi: `pixel(x, y)` gives 0xRRGGBB for top-down row y.
inline std::vector<uint8_t> EncodeBmp24(int Width, int Height, const std::function<uint32_t(int, int)>& Pixel) {
    const size_t rowBytes = (static_cast<size_t>(Width) * 3 + 3) & ~size_t{3};
    TBmpLayout layout{.Width = Width, .Height = Height, .PixelsPerMeter = 2835};
    layout.Pixels.assign(rowBytes * static_cast<size_t>(Height), 0);
    layout.ImageSize = static_cast<uint32_t>(layout.Pixels.size());
    for (int y = 0; y < Height; ++y) {
        const size_t row = static_cast<size_t>(Height - 1 - y) * rowBytes;
        for (int x = 0; x < Width; ++x) Put(layout.Pixels, row + 3 * static_cast<size_t>(x), Pixel(x, y), 3);
    }
    return BuildBmp(layout);
}

// Replaces the file at `Path` with `Bytes`; false when it could not be written.
inline bool WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
    std::ofstream file(Path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    return static_cast<bool>(file);
}
