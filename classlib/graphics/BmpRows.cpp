// SPDX-License-Identifier: MIT
#include <scrollview/BmpRows.h>

#include <string>

#include <scrollview/BmpChannel.h>
#include <scrollview/BmpError.h>

namespace scrollview {

namespace {

// Decodes uncompressed BMP rows into 32-bit pixels and works out how many bytes they take.
// DecodeBmpRowSpan picks the row converter by encoding and places each row within the full
// picture, so a picture can be decoded in separate spans. The converters do no bounds checks, so
// the caller must make sure that the bytes are there, which CheckBmpRowData tests for a whole
// file.
void IndexedRow(const uint8_t* Row, int Width, int Bits, const uint32_t* Palette, uint32_t* Out) {
    if (Bits == 8) {
        for (int x = 0; x < Width; ++x) Out[x] = Palette[Row[x]];
        return;
    }
    const unsigned mask = (1u << Bits) - 1;
    const int perByte = 8 / Bits;
    for (int x = 0; x < Width; ++x) {
        // The leftmost pixel sits in the highest bits: with 2 bits per pixel, x = 5 is the second
        // pixel of byte 1, at shift 8 - 2 * 2 = 4.
        const int shift = 8 - Bits * (x % perByte + 1);
        Out[x] = Palette[(Row[x / perByte] >> shift) & mask];
    }
}

void Rgb24Row(const uint8_t* Row, int Width, uint32_t* Out) {
    for (int x = 0; x < Width; ++x, Row += 3)
        Out[x] = 0xFF000000u | uint32_t(Row[2]) << 16 | uint32_t(Row[1]) << 8 | Row[0];
}

// Bit-field pixels, 16 or 32 bits little-endian, each channel widened to 8 bits.
class TBitfieldRow {
public:
    explicit TBitfieldRow(const TBmpHeader& H)
        : FRed(H.Masks[0]), FGreen(H.Masks[1]), FBlue(H.Masks[2]), FAlpha(H.Masks[3]), FBytes(H.BitCount / 8) {}

    void operator()(const uint8_t* Row, int Width, uint32_t* Out) const {
        for (int x = 0; x < Width; ++x, Row += FBytes) {
            uint32_t v = uint32_t(Row[0]) | uint32_t(Row[1]) << 8;
            if (FBytes == 4) v |= uint32_t(Row[2]) << 16 | uint32_t(Row[3]) << 24;
            // Without an alpha mask the pixel is made opaque, since Widen would return 0 for the
            // missing channel.
            const uint32_t a = FAlpha.Present() ? FAlpha.Widen(v) : 0xFF;
            Out[x] = a << 24 | FRed.Widen(v) << 16 | FGreen.Widen(v) << 8 | FBlue.Widen(v);
        }
    }

private:
    TBmpChannel FRed, FGreen, FBlue, FAlpha;
    int FBytes;
};

uint64_t RowBits(const TBmpHeader& H) {
    return uint64_t(H.Width) * H.BitCount;
}

}  // namespace

uint64_t BmpRowStride(const TBmpHeader& H) {
    // Rounds up to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is 4, so
    // the stride is 16 bytes.
    return (RowBits(H) + 31) / 32 * 4;
}

uint64_t BmpRowSpanBytes(const TBmpHeader& H, int Count) {
    return Count <= 0 ? 0 : BmpRowStride(H) * uint64_t(Count - 1) + (RowBits(H) + 7) / 8;
}

void CheckBmpRowData(const TBmpHeader& H, size_t Size) {
    // The last row may go without its padding.
    const uint64_t needed = BmpRowSpanBytes(H, H.Height);
    // H.DataOffset must not exceed Size, or this unsigned subtraction would wrap to a huge value.
    const uint64_t available = Size - H.DataOffset;
    if (needed > available)
        throw EBmpError(EBmpError::TKind::kCorrupt, "pixel data truncated: " + std::to_string(available) + " of " +
                                                        std::to_string(needed) + " bytes");
}

void DecodeBmpRowSpan(const TBmpHeader& H, const uint8_t* Rows, int FirstRow, int Count, uint32_t* Pixels) {
    const uint64_t stride = BmpRowStride(H);
    const TBitfieldRow bitfields(H);
    for (int r = FirstRow; r < FirstRow + Count; ++r) {
        // Rows points at the data of FirstRow, not of row 0, while Pixels is the start of the
        // whole picture.
        const uint8_t* row = Rows + uint64_t(r - FirstRow) * stride;
        uint32_t* out = Pixels + size_t(H.TopDown ? r : H.Height - 1 - r) * H.Width;
        switch (H.Encoding) {
            case TBmpEncoding::kIndexed:
                IndexedRow(row, H.Width, H.BitCount, H.Palette.data(), out);
                break;
            case TBmpEncoding::kRgb24:
                Rgb24Row(row, H.Width, out);
                break;
            default:
                bitfields(row, H.Width, out);
                break;
        }
    }
}

}  // namespace scrollview
