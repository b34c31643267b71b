// SPDX-License-Identifier: MIT
#pragma once
#include <bit>
#include <cstdint>

namespace scrollview {

// One colour channel of a bit-field pixel: where it sits and how to widen it to 8 bits.
// Widening scales value * 255 / max with rounding (a 5-bit 31 becomes 255), never by shifting.
class TBmpChannel {
public:
    TBmpChannel() = default;
    explicit TBmpChannel(uint32_t AMask)
        : FMask(AMask), FShift(AMask ? std::countr_zero(AMask) : 0), FMax(AMask ? uint64_t{AMask} >> FShift : 0) {}

    bool Present() const { return FMask != 0; }
    // A mask is usable when its bits are one contiguous run.
    bool Contiguous() const { return ((FMax + 1) & FMax) == 0; }
    uint32_t Mask() const { return FMask; }

    uint32_t Widen(uint32_t Pixel) const {
        if (FMax == 0) return 0;
        const uint64_t value = (Pixel & FMask) >> FShift;
        return static_cast<uint32_t>((value * 255 + FMax / 2) / FMax);
    }

private:
    uint32_t FMask = 0;
    int FShift = 0;
    uint64_t FMax = 0;
};

}  // namespace scrollview
