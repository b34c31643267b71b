// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

namespace scrollview {

// Rectangle in pixels; Right and Bottom lie one past the last column and row.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool operator==(const TRect& O) const {
        return Left == O.Left && Top == O.Top && Right == O.Right && Bottom == O.Bottom;
    }
    bool operator!=(const TRect& O) const { return !(*this == O); }
};

inline TRect Rect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    return TRect{Left, Top, Right, Bottom};
}

}  // namespace scrollview
