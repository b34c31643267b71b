// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>

#include <scrollview/BmpHeader.h>

// Throws EBmpError unless the file holds all the rows the header promises.
void CheckBmpRowData(const TBmpHeader& header, size_t size);

// Decodes uncompressed pixel data (indexed, 24-bit, bit fields) into `pixels`, Width x Height,
// top-down. Throws EBmpError when the file holds fewer rows than the header promises.
void DecodeBmpRows(const TBmpHeader& header, const uint8_t* data, size_t size, uint32_t* pixels);
