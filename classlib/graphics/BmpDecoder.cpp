// SPDX-License-Identifier: MIT
#include <scrollview/BmpDecoder.h>

#include <scrollview/BmpHeader.h>
#include <scrollview/BmpRle.h>
#include <scrollview/BmpRows.h>

namespace scrollview {

// Decodes a complete BMP file held in memory. DecodeBmp parses the header, then lets the
// run-length or the row decoder, chosen by the encoding, write into the prefilled pixels from
// BlankBmpImage.
TBmpImage BlankBmpImage(const TBmpHeader& Header) {
    TBmpImage image;
    image.Width = Header.Width;
    image.Height = Header.Height;
    image.HasAlpha = Header.Masks[3] != 0;
    image.Pixels.assign(size_t(Header.Width) * Header.Height, 0xFF000000u);
    return image;
}

TBmpImage DecodeBmp(const uint8_t* Data, size_t Size) {
    const TBmpHeader header = ParseBmpHeader(Data, Size);
    const bool runLength = IsRunLength(header.Encoding);
    // Run-length data skips this check because its size does not follow from the picture's
    // dimensions.
    if (!runLength) CheckBmpRowData(header, Size);  // before allocating for what the file cannot hold
    TBmpImage image = BlankBmpImage(header);
    if (runLength)
        DecodeBmpRle(header, Data, Size, image.Pixels.data());
    else
        DecodeBmpRowSpan(header, Data + header.DataOffset, 0, header.Height, image.Pixels.data());
    return image;
}

}  // namespace scrollview
