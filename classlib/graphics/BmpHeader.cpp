// SPDX-License-Identifier: MIT
#include <scrollview/BmpHeader.h>

#include <algorithm>
#include <string>

#include <scrollview/BmpChannel.h>
#include <scrollview/BmpError.h>

namespace {

constexpr size_t kFileHeaderSize = 14;

enum TCompression : uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitfields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitfields = 6,
    // OS/2 version 2 gives 3 and 4 other meanings.
    kOs2Huffman = 3,
    kOs2Rle24 = 4,
};

constexpr uint32_t kProfileEmbedded = 0x4D424544;  // "MBED", stored as the bytes "DEBM"

enum class THeaderKind { Core, Os2v2, Info };

[[noreturn]] void Corrupt(const std::string& reason) {
    throw EBmpError(EBmpError::TKind::Corrupt, reason);
}
[[noreturn]] void Unsupported(const std::string& reason) {
    throw EBmpError(EBmpError::TKind::Unsupported, reason);
}

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The info header's fields; a short OS/2 version 2 header leaves the missing ones zero.
struct TInfoFields {
    int64_t Width = 0, Height = 0;
    uint32_t Planes = 0, BitCount = 0, Compression = 0, ColorsUsed = 0;
};

THeaderKind KindOf(uint32_t headerSize) {
    switch (headerSize) {
        case 12:
            return THeaderKind::Core;
        case 40:
        case 52:
        case 56:
        case 108:
        case 124:
            return THeaderKind::Info;
        default:
            if (headerSize >= 16 && headerSize <= 64 && headerSize % 4 == 0) return THeaderKind::Os2v2;
            Unsupported("info header of " + std::to_string(headerSize) + " bytes");
    }
}

TInfoFields ReadFields(const uint8_t* h, uint32_t headerSize, THeaderKind kind) {
    TInfoFields f;
    if (kind == THeaderKind::Core) {
        f.Width = U16(h + 4);
        f.Height = U16(h + 6);
        f.Planes = U16(h + 8);
        f.BitCount = U16(h + 10);
        return f;
    }
    f.Width = int32_t(U32(h + 4));
    f.Height = int32_t(U32(h + 8));
    f.Planes = U16(h + 12);
    f.BitCount = U16(h + 14);
    if (headerSize >= 20) f.Compression = U32(h + 16);
    if (headerSize >= 36) f.ColorsUsed = U32(h + 32);
    return f;
}

void CheckDimensions(TInfoFields& f, TBmpHeader& out) {
    if (f.Width <= 0) Corrupt("width " + std::to_string(f.Width));
    if (f.Height == 0) Corrupt("height 0");
    out.TopDown = f.Height < 0;
    if (f.Height < 0) f.Height = -f.Height;
    if (f.Width > kMaxBmpDimension || f.Height > kMaxBmpDimension)
        Unsupported(std::to_string(f.Width) + " x " + std::to_string(f.Height) + " pixels is larger than " +
                    std::to_string(kMaxBmpDimension) + " x " + std::to_string(kMaxBmpDimension));
    const uint64_t decoded = uint64_t(f.Width) * uint64_t(f.Height) * 4;
    if (decoded > kMaxBmpDecodedBytes)
        Unsupported(std::to_string(f.Width) + " x " + std::to_string(f.Height) + " pixels decode to " +
                    std::to_string(decoded >> 20) + " MiB, more than " + std::to_string(kMaxBmpDecodedBytes >> 20) +
                    " MiB");
    out.Width = int(f.Width);
    out.Height = int(f.Height);
    if (f.Planes != 1) Corrupt(std::to_string(f.Planes) + " colour planes");
}

// Decides the encoding from compression and bit count; returns how many mask bytes follow a
// 40-byte header.
size_t ChooseEncoding(const TInfoFields& f, THeaderKind kind, uint32_t headerSize, TBmpHeader& out) {
    const uint32_t bits = f.BitCount;
    const std::string depth = std::to_string(bits) + " bits per pixel";
    if (kind == THeaderKind::Info && f.Compression == kJpeg) Unsupported("embedded JPEG");
    if (kind == THeaderKind::Info && f.Compression == kPng) Unsupported("embedded PNG");
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Unsupported(depth);
    out.BitCount = int(bits);
    uint32_t c = f.Compression;
    if (kind == THeaderKind::Os2v2 && c == kOs2Huffman) Unsupported("Huffman 1D compression");
    if (kind == THeaderKind::Os2v2 && c == kOs2Rle24) {
        if (bits != 24) Corrupt("24-bit run-length compression with " + depth);
        out.Encoding = TBmpEncoding::Rle24;
        return 0;
    }
    switch (c) {
        case kRgb:
            if (bits <= 8)
                out.Encoding = TBmpEncoding::Indexed;
            else if (bits == 24)
                out.Encoding = TBmpEncoding::Rgb24;
            else {
                out.Encoding = TBmpEncoding::Bitfields;
                const bool five = bits == 16;
                out.Masks[0] = five ? 0x7C00 : 0xFF0000;
                out.Masks[1] = five ? 0x03E0 : 0x00FF00;
                out.Masks[2] = five ? 0x001F : 0x0000FF;
            }
            return 0;
        case kRle8:
        case kRle4: {
            const uint32_t want = c == kRle8 ? 8 : 4;
            if (bits != want) Corrupt(std::to_string(want) + "-bit run-length compression with " + depth);
            out.Encoding = c == kRle8 ? TBmpEncoding::Rle8 : TBmpEncoding::Rle4;
            return 0;
        }
        case kBitfields:
        case kAlphaBitfields:
            if (bits != 16 && bits != 32) Corrupt("bit-field masks with " + depth);
            // The masks follow a 40-byte header or sit inside one of 52 bytes or more; any other
            // header (OS/2's, or a size between the known ones) has no place for them.
            if (kind != THeaderKind::Info)
                Unsupported("bit-field masks with a " + std::to_string(headerSize) + "-byte info header");
            out.Encoding = TBmpEncoding::Bitfields;
            return headerSize == 40 ? (c == kAlphaBitfields ? 16 : 12) : 0;
        default:
            Unsupported("compression " + std::to_string(c));
    }
}

void ReadMasks(const uint8_t* h, uint32_t headerSize, uint32_t compression, size_t trailingMaskBytes, TBmpHeader& out) {
    if (out.Encoding != TBmpEncoding::Bitfields || (compression != kBitfields && compression != kAlphaBitfields))
        return;
    // Masks sit inside the header from 52 bytes on, or right after a 40-byte one.
    const uint8_t* m = h + 40;
    const size_t count = headerSize >= 56 || trailingMaskBytes == 16 ? 4 : 3;
    for (size_t i = 0; i < count; ++i) out.Masks[i] = U32(m + 4 * i);
    const uint32_t limit = out.BitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    uint32_t seen = 0;
    for (uint32_t mask : out.Masks) {
        if (mask & ~limit) Corrupt("bit-field mask wider than the pixel");
        if (!TBmpChannel(mask).Contiguous()) Corrupt("bit-field mask with gaps");
        if (mask & seen) Corrupt("overlapping bit-field masks");
        seen |= mask;
    }
}

// Reads the palette between the headers and the pixel data (start <= DataOffset < file size).
void ReadPalette(const uint8_t* data, size_t start, size_t entrySize, uint32_t colorsUsed, TBmpHeader& out) {
    if (out.BitCount > 8) return;  // a palette beside direct colours is only a display hint
    const size_t full = size_t{1} << out.BitCount;
    size_t entries = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
    // The palette ends where the pixel data begins (old files give no count: the gap tells it).
    entries = std::min(entries, (out.DataOffset - start) / entrySize);
    out.Palette.assign(256, 0xFF000000);
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = data + start + i * entrySize;
        out.Palette[i] = 0xFF000000 | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
}

}  // namespace

TBmpHeader ParseBmpHeader(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 'B' || data[1] != 'M') throw EBmpError(EBmpError::TKind::NotBitmap, "no BM signature");
    if (size < kFileHeaderSize + 4) Corrupt("file of " + std::to_string(size) + " bytes ends inside the headers");
    TBmpHeader out;
    out.DataOffset = U32(data + 10);
    const uint32_t headerSize = U32(data + kFileHeaderSize);
    const THeaderKind kind = KindOf(headerSize);
    if (size - kFileHeaderSize < headerSize) Corrupt("file ends inside the info header");
    const uint8_t* h = data + kFileHeaderSize;

    // Pixels are shown as stored; a profile carried inside the file could mean any other colours.
    if (headerSize == 124 && U32(h + 56) == kProfileEmbedded) Unsupported("embedded colour profile");
    TInfoFields fields = ReadFields(h, headerSize, kind);
    CheckDimensions(fields, out);
    const size_t maskBytes = ChooseEncoding(fields, kind, headerSize, out);
    const size_t paletteStart = kFileHeaderSize + headerSize + maskBytes;
    if (paletteStart > size) Corrupt("file ends inside the bit-field masks");
    ReadMasks(h, headerSize, fields.Compression, maskBytes, out);
    if (out.DataOffset >= size)
        Corrupt("pixel data offset " + std::to_string(out.DataOffset) + " beyond the end of the file");
    const bool runLength =
        out.Encoding == TBmpEncoding::Rle4 || out.Encoding == TBmpEncoding::Rle8 || out.Encoding == TBmpEncoding::Rle24;
    if (runLength && out.TopDown) Corrupt("run-length data stored top-down");
    if (out.DataOffset < paletteStart) Corrupt("pixel data offset inside the headers");
    ReadPalette(data, paletteStart, kind == THeaderKind::Core ? 3 : 4, fields.ColorsUsed, out);
    return out;
}
