// SPDX-License-Identifier: MIT
#include <scrollview/BmpRows.h>

#include <string>

#include <scrollview/BmpChannel.h>
#include <scrollview/BmpError.h>

namespace {

void IndexedRow(const uint8_t* row, int width, int bits, const uint32_t* palette, uint32_t* out) {
    if (bits == 8) {
        for (int x = 0; x < width; ++x) out[x] = palette[row[x]];
        return;
    }
    const unsigned mask = (1u << bits) - 1;
    const int perByte = 8 / bits;
    for (int x = 0; x < width; ++x) {
        const int shift = 8 - bits * (x % perByte + 1);
        out[x] = palette[(row[x / perByte] >> shift) & mask];
    }
}

void Rgb24Row(const uint8_t* row, int width, uint32_t* out) {
    for (int x = 0; x < width; ++x, row += 3)
        out[x] = 0xFF000000u | uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
}

// Bit-field pixels, 16 or 32 bits little-endian, each channel widened to 8 bits.
class TBitfieldRow {
public:
    explicit TBitfieldRow(const TBmpHeader& h)
        : FRed(h.Masks[0]), FGreen(h.Masks[1]), FBlue(h.Masks[2]), FAlpha(h.Masks[3]), FBytes(h.BitCount / 8) {}

    void operator()(const uint8_t* row, int width, uint32_t* out) const {
        for (int x = 0; x < width; ++x, row += FBytes) {
            uint32_t v = uint32_t(row[0]) | uint32_t(row[1]) << 8;
            if (FBytes == 4) v |= uint32_t(row[2]) << 16 | uint32_t(row[3]) << 24;
            const uint32_t a = FAlpha.Present() ? FAlpha.Widen(v) : 0xFF;
            out[x] = a << 24 | FRed.Widen(v) << 16 | FGreen.Widen(v) << 8 | FBlue.Widen(v);
        }
    }

private:
    TBmpChannel FRed, FGreen, FBlue, FAlpha;
    int FBytes;
};

}  // namespace

namespace {

uint64_t RowBits(const TBmpHeader& h) {
    return uint64_t(h.Width) * h.BitCount;
}
uint64_t Stride(const TBmpHeader& h) {
    return (RowBits(h) + 31) / 32 * 4;
}

}  // namespace

void CheckBmpRowData(const TBmpHeader& h, size_t size) {
    // The last row may go without its padding.
    const uint64_t needed = Stride(h) * (h.Height - 1) + (RowBits(h) + 7) / 8;
    const uint64_t available = size - h.DataOffset;
    if (needed > available)
        throw EBmpError(EBmpError::TKind::Corrupt, "pixel data truncated: " + std::to_string(available) + " of " +
                                                       std::to_string(needed) + " bytes");
}

void DecodeBmpRows(const TBmpHeader& h, const uint8_t* data, size_t size, uint32_t* pixels) {
    CheckBmpRowData(h, size);
    const uint64_t stride = Stride(h);
    const TBitfieldRow bitfields(h);
    for (int r = 0; r < h.Height; ++r) {
        const uint8_t* row = data + h.DataOffset + r * stride;
        uint32_t* out = pixels + size_t(h.TopDown ? r : h.Height - 1 - r) * h.Width;
        switch (h.Encoding) {
            case TBmpEncoding::Indexed:
                IndexedRow(row, h.Width, h.BitCount, h.Palette.data(), out);
                break;
            case TBmpEncoding::Rgb24:
                Rgb24Row(row, h.Width, out);
                break;
            default:
                bitfields(row, h.Width, out);
                break;
        }
    }
}
