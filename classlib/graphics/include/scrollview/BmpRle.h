// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>

#include <scrollview/BmpHeader.h>

namespace scrollview {

// Decodes run-length data (4-bit, 8-bit or 24-bit) into `Pixels`, Width x Height, top-down.
// Pixels that delta codes skip, or that lie after an early end of line or end of picture, are left
// as the caller initialised them. Runs outside the picture and data ending before the
// end-of-picture code are errors (EBmpError).
void DecodeBmpRle(const TBmpHeader& Header, const uint8_t* Data, size_t Size, uint32_t* Pixels);

}  // namespace scrollview
