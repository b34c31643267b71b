// SPDX-License-Identifier: MIT
#include <scrollview/BmpDecoder.h>

#include <scrollview/BmpHeader.h>
#include <scrollview/BmpRle.h>
#include <scrollview/BmpRows.h>

TBmpImage DecodeBmp(const uint8_t* Data, size_t Size) {
    const TBmpHeader header = ParseBmpHeader(Data, Size);
    const bool runLength = header.Encoding == TBmpEncoding::kRle4 || header.Encoding == TBmpEncoding::kRle8 ||
                           header.Encoding == TBmpEncoding::kRle24;
    if (!runLength) CheckBmpRowData(header, Size);  // before allocating for what the file cannot hold
    TBmpImage image;
    image.Width = header.Width;
    image.Height = header.Height;
    image.HasAlpha = header.Masks[3] != 0;
    image.Pixels.assign(size_t(header.Width) * header.Height, 0xFF000000u);
    if (runLength)
        DecodeBmpRle(header, Data, Size, image.Pixels.data());
    else
        DecodeBmpRows(header, Data, Size, image.Pixels.data());
    return image;
}
