#include "BmpDecoder.h"

#include "BmpHeader.h"
#include "BmpRle.h"
#include "BmpRows.h"

TBmpImage DecodeBmp(const uint8_t* data, size_t size) {
    const TBmpHeader header = ParseBmpHeader(data, size);
    TBmpImage image;
    image.Width = header.Width;
    image.Height = header.Height;
    image.HasAlpha = header.Masks[3] != 0;
    image.Pixels.assign(size_t(header.Width) * header.Height, 0xFF000000u);
    switch (header.Encoding) {
    case TBmpEncoding::Rle4:
    case TBmpEncoding::Rle8:
    case TBmpEncoding::Rle24: DecodeBmpRle(header, data, size, image.Pixels.data()); break;
    default: DecodeBmpRows(header, data, size, image.Pixels.data()); break;
    }
    return image;
}
