// SPDX-License-Identifier: MIT
#include <scrollview/BmpDecoder.h>

#include <scrollview/BmpHeader.h>
#include <scrollview/BmpRle.h>
#include <scrollview/BmpRows.h>

TBmpImage DecodeBmp(const uint8_t* data, size_t size) {
    const TBmpHeader header = ParseBmpHeader(data, size);
    const bool runLength = header.Encoding == TBmpEncoding::Rle4 || header.Encoding == TBmpEncoding::Rle8 ||
                           header.Encoding == TBmpEncoding::Rle24;
    if (!runLength) CheckBmpRowData(header, size);  // before allocating for what the file cannot hold
    TBmpImage image;
    image.Width = header.Width;
    image.Height = header.Height;
    image.HasAlpha = header.Masks[3] != 0;
    image.Pixels.assign(size_t(header.Width) * header.Height, 0xFF000000u);
    if (runLength)
        DecodeBmpRle(header, data, size, image.Pixels.data());
    else
        DecodeBmpRows(header, data, size, image.Pixels.data());
    return image;
}
