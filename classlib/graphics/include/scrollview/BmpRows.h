// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>

#include <scrollview/BmpHeader.h>

// Throws EBmpError unless the file holds all the rows the header promises.
void CheckBmpRowData(const TBmpHeader& Header, size_t Size);

// Decodes uncompressed pixel data (indexed, 24-bit, bit fields) into `Pixels`, Width x Height,
// top-down. Throws EBmpError when the file holds fewer rows than the header promises.
void DecodeBmpRows(const TBmpHeader& Header, const uint8_t* Data, size_t Size, uint32_t* Pixels);
