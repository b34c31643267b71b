// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace scrollview {

// A decoded picture: Width x Height pixels 0xAARRGGBB, top row first.
struct TBmpImage {
    int Width = 0;
    int Height = 0;
    bool HasAlpha = false;  // the file carries an alpha channel; otherwise every alpha is 0xFF
    std::vector<uint32_t> Pixels;
};

// Decodes a Windows BMP held in memory: 1, 2, 4, 8, 16, 24 and 32 bits per pixel; uncompressed,
// 4- and 8-bit run-length, bit fields with and without alpha, and the 24-bit run-length of OS/2;
// the OS/2 core and version 2 headers and the 40, 52, 56, 108 and 124 byte info headers.
// Every pixel of the result is defined: pixels the file leaves unwritten (run-length skips, early
// end) are opaque black, as are palette indices beyond the file's palette.
// Throws EBmpError saying why a file is refused. Never reads outside [data, data + size).
TBmpImage DecodeBmp(const uint8_t* Data, size_t Size);

struct TBmpHeader;
// The picture a header describes, every pixel opaque black, for a decoder to fill in.
TBmpImage BlankBmpImage(const TBmpHeader& Header);

}  // namespace scrollview
