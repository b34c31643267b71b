// SPDX-License-Identifier: MIT
#pragma once
// Column code painted into the background picture's bottom rows, so that a
// screenshot of the view tells exactly which picture column sits at each
// screen column.
//
// The picture's bottom kCodeRows rows (top-down rows H-kCodeRows .. H-1) carry,
// in every column x < kMaxCodedWidth, one colour that depends on x only:
//   R = x & 0xFF
//   G = ((x >> 8) << 4) | kGreenLowNibble
//   B = kBlueMarker
// so x = R | ((G >> 4) << 8). Colours are unique per column; the end-to-end
// tests rely only on that uniqueness, reading the picture file itself.
#include <cstdint>
#include <optional>

namespace bg {

inline constexpr int kCodeRows = 16;
inline constexpr int kMaxCodedWidth = 4096;
inline constexpr std::uint8_t kBlueMarker = 0x5A;
inline constexpr std::uint8_t kGreenLowNibble = 0x08;

struct TRgb {
    std::uint8_t R, G, B;
};

constexpr TRgb EncodeColumn(int X) {
    return TRgb{static_cast<std::uint8_t>(X & 0xFF),
                static_cast<std::uint8_t>(((X >> 8) & 0x0F) << 4 | kGreenLowNibble), kBlueMarker};
}

// The column a code colour stands for, or nothing if the colour is no code.
constexpr std::optional<int> DecodeColumn(TRgb C) {
    if (C.B != kBlueMarker || (C.G & 0x0F) != kGreenLowNibble) return std::nullopt;
    return C.R | (C.G >> 4) << 8;
}

}  // namespace bg
