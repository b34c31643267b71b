// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>

#include <scrollview/BmpHeader.h>

namespace scrollview {

// Bytes from one stored row to the next (rows are padded to 4 bytes).
uint64_t BmpRowStride(const TBmpHeader& Header);
// Bytes that `Count` consecutive stored rows need: the last of them may go without its padding.
uint64_t BmpRowSpanBytes(const TBmpHeader& Header, int Count);

// Throws EBmpError unless the file holds all the rows the header promises.
void CheckBmpRowData(const TBmpHeader& Header, size_t Size);

// Decodes the `Count` uncompressed stored rows (indexed, 24-bit, bit fields) from `FirstRow` on (counted in file
// order), which start at `Rows` and take BmpRowSpanBytes(Header, Count) bytes there, into their places in `Pixels`.
void DecodeBmpRowSpan(const TBmpHeader& Header, const uint8_t* Rows, int FirstRow, int Count, uint32_t* Pixels);

}  // namespace scrollview
