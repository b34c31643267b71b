// SPDX-License-Identifier: MIT
#pragma once
// Writes 24-bit pictures drawn by a function into BMP files for tests.
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BmpBuilder.h"

// `pixel(x, y)` gives 0xRRGGBB for top-down row y; rows are stored bottom-up.
inline std::vector<uint8_t> EncodeBmp24(int width, int height, const std::function<uint32_t(int, int)>& pixel) {
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    TBmpLayout layout{.Width = width, .Height = height};
    layout.Pixels.assign(rowBytes * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = layout.Pixels.data() + static_cast<size_t>(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x) Put(layout.Pixels, row - layout.Pixels.data() + 3 * x, pixel(x, y), 3);
    }
    return BuildBmp(layout);
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
