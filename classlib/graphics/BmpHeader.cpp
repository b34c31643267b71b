// SPDX-License-Identifier: MIT
#include <scrollview/BmpHeader.h>

#include <algorithm>
#include <string>

#include <scrollview/BmpChannel.h>
#include <scrollview/BmpError.h>

namespace scrollview {

namespace {

// Turns the first bytes of a BMP file into a TBmpHeader, or throws EBmpError. ParseBmpHeader
// checks the signature, picks the header layout with KindOf and reads the fields, which then go
// through the dimension check, the choice of encoding, the masks and the palette. The order
// matters: ChooseEncoding sets the bit count and encoding that ReadMasks and ReadPalette rely on,
// and the mask byte count it returns fixes where the palette starts. ReadFields and ReadMasks read
// through raw pointers without length checks, so ParseBmpHeader compares sizes before calling
// them.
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

// The kind settles the field layout in ReadFields, what compression values 3 and 4 mean, and
// whether palette entries take 3 bytes (kCore) or 4.
enum class THeaderKind { kCore, kOs2v2, kInfo };

[[noreturn]] void Corrupt(const std::string& Reason) {
    throw EBmpError(EBmpError::TKind::kCorrupt, Reason);
}
[[noreturn]] void Unsupported(const std::string& Reason) {
    throw EBmpError(EBmpError::TKind::kUnsupported, Reason);
}

uint16_t U16(const uint8_t* P) {
    return uint16_t(P[0] | P[1] << 8);
}
uint32_t U32(const uint8_t* P) {
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// The info header's fields; a short OS/2 version 2 header leaves the missing ones zero.
struct TInfoFields {
    int64_t Width = 0, Height = 0;
    uint32_t Planes = 0, BitCount = 0, Compression = 0, ColorsUsed = 0;
};

THeaderKind KindOf(uint32_t HeaderSize) {
    switch (HeaderSize) {
        case 12:
            return THeaderKind::kCore;
        case 40:
        case 52:
        case 56:
        case 108:
        case 124:
            return THeaderKind::kInfo;
        default:
            // The sizes listed above never get here, so 40, 52 and 56 count as info headers though
            // they also fit this test; 16, 48 or 64 are taken as OS/2 version 2.
            if (HeaderSize >= 16 && HeaderSize <= 64 && HeaderSize % 4 == 0) return THeaderKind::kOs2v2;
            Unsupported("info header of " + std::to_string(HeaderSize) + " bytes");
    }
}

TInfoFields ReadFields(const uint8_t* H, uint32_t HeaderSize, THeaderKind Kind) {
    TInfoFields f;
    if (Kind == THeaderKind::kCore) {
        // These 16-bit fields are unsigned, so a picture with this header never comes out
        // top-down. Compression and ColorsUsed stay 0, which later means plain pixels and a full
        // palette.
        f.Width = U16(H + 4);
        f.Height = U16(H + 6);
        f.Planes = U16(H + 8);
        f.BitCount = U16(H + 10);
        return f;
    }
    // The cast to int32_t restores the sign: a stored height of 0xFFFFFFFE becomes -2, which
    // CheckDimensions turns into two rows stored top-down.
    f.Width = int32_t(U32(H + 4));
    f.Height = int32_t(U32(H + 8));
    f.Planes = U16(H + 12);
    f.BitCount = U16(H + 14);
    if (HeaderSize >= 20) f.Compression = U32(H + 16);
    if (HeaderSize >= 36) f.ColorsUsed = U32(H + 32);
    return f;
}

void CheckDimensions(TInfoFields& F, TBmpHeader& Out) {
    if (F.Width <= 0) Corrupt("width " + std::to_string(F.Width));
    if (F.Height == 0) Corrupt("height 0");
    Out.TopDown = F.Height < 0;
    if (F.Height < 0) F.Height = -F.Height;
    if (F.Width > kMaxBmpDimension || F.Height > kMaxBmpDimension)
        Unsupported(std::to_string(F.Width) + " x " + std::to_string(F.Height) + " pixels is larger than " +
                    std::to_string(kMaxBmpDimension) + " x " + std::to_string(kMaxBmpDimension));
    const uint64_t decoded = BmpDecodedBytes(F.Width, F.Height);
    if (decoded > kMaxBmpDecodedBytes)
        // In bytes: a picture just over the limit would read as the limit in MiB.
        Unsupported(std::to_string(F.Width) + " x " + std::to_string(F.Height) + " pixels decode to " +
                    std::to_string(decoded) + " bytes, more than " + std::to_string(kMaxBmpDecodedBytes) + " (" +
                    std::to_string(kMaxBmpDecodedBytes >> 20) + " MiB)");
    Out.Width = int(F.Width);
    Out.Height = int(F.Height);
    if (F.Planes != 1) Corrupt(std::to_string(F.Planes) + " colour planes");
}

// Decides the encoding from compression and bit count; returns how many mask bytes follow a
// 40-byte header.
size_t ChooseEncoding(const TInfoFields& F, THeaderKind Kind, uint32_t HeaderSize, TBmpHeader& Out) {
    const uint32_t bits = F.BitCount;
    const std::string depth = std::to_string(bits) + " bits per pixel";
    // Tested before the bit count because such files may give a bit count of 0, which would
    // otherwise be reported as a bad depth.
    if (Kind == THeaderKind::kInfo && F.Compression == kJpeg) Unsupported("embedded JPEG");
    if (Kind == THeaderKind::kInfo && F.Compression == kPng) Unsupported("embedded PNG");
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Unsupported(depth);
    Out.BitCount = int(bits);
    uint32_t c = F.Compression;
    // Values 3 and 4 are settled here for OS/2 headers; in the switch below, 3 would be taken for
    // bit-field masks and 4 refused as unknown.
    if (Kind == THeaderKind::kOs2v2 && c == kOs2Huffman) Unsupported("Huffman 1D compression");
    if (Kind == THeaderKind::kOs2v2 && c == kOs2Rle24) {
        if (bits != 24) Corrupt("24-bit run-length compression with " + depth);
        Out.Encoding = TBmpEncoding::kRle24;
        return 0;
    }
    switch (c) {
        case kRgb:
            if (bits <= 8)
                Out.Encoding = TBmpEncoding::kIndexed;
            else if (bits == 24)
                Out.Encoding = TBmpEncoding::kRgb24;
            else {
                // Uncompressed 16 and 32-bit pixels share the bit-field path, with fixed masks of
                // 5 or 8 bits per channel. No alpha mask is set here.
                Out.Encoding = TBmpEncoding::kBitfields;
                const bool five = bits == 16;
                Out.Masks[0] = five ? 0x7C00 : 0xFF0000;
                Out.Masks[1] = five ? 0x03E0 : 0x00FF00;
                Out.Masks[2] = five ? 0x001F : 0x0000FF;
            }
            return 0;
        case kRle8:
        case kRle4: {
            const uint32_t want = c == kRle8 ? 8 : 4;
            if (bits != want) Corrupt(std::to_string(want) + "-bit run-length compression with " + depth);
            Out.Encoding = c == kRle8 ? TBmpEncoding::kRle8 : TBmpEncoding::kRle4;
            return 0;
        }
        case kBitfields:
        case kAlphaBitfields:
            if (bits != 16 && bits != 32) Corrupt("bit-field masks with " + depth);
            // The masks follow a 40-byte header or sit inside one of 52 bytes or more; any other
            // header (OS/2's, or a size between the known ones) has no place for them.
            if (Kind != THeaderKind::kInfo)
                Unsupported("bit-field masks with a " + std::to_string(HeaderSize) + "-byte info header");
            Out.Encoding = TBmpEncoding::kBitfields;
            return HeaderSize == 40 ? (c == kAlphaBitfields ? 16 : 12) : 0;
        default:
            Unsupported("compression " + std::to_string(c));
    }
}

void ReadMasks(const uint8_t* H, uint32_t HeaderSize, uint32_t Compression, size_t TrailingMaskBytes, TBmpHeader& Out) {
    // Plain 16 and 32-bit pixels also have the kBitfields encoding, so the compression value is
    // tested too; otherwise palette or pixel bytes would overwrite their fixed masks.
    if (Out.Encoding != TBmpEncoding::kBitfields || (Compression != kBitfields && Compression != kAlphaBitfields))
        return;
    // Masks sit inside the header from 52 bytes on, or right after a 40-byte one.
    const uint8_t* m = H + 40;
    // Headers of 56 bytes or more have room for a fourth mask, alpha; a 52-byte header or 12
    // trailing bytes hold three.
    const size_t count = HeaderSize >= 56 || TrailingMaskBytes == 16 ? 4 : 3;
    for (size_t i = 0; i < count; ++i) Out.Masks[i] = U32(m + 4 * i);
    const uint32_t limit = Out.BitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    uint32_t seen = 0;
    // Covers the whole array, also when only three masks were read. A zero mask passes, as it has
    // no bits to clash and Contiguous accepts it. Mask 5 fails, since 6 & 5 is 4, not 0.
    for (uint32_t mask : Out.Masks) {
        if (mask & ~limit) Corrupt("bit-field mask wider than the pixel");
        if (!TBmpChannel(mask).Contiguous()) Corrupt("bit-field mask with gaps");
        if (mask & seen) Corrupt("overlapping bit-field masks");
        seen |= mask;
    }
}

// Reads the palette between the headers and the pixel data (start <= DataOffset < file size), as
// far as the `Available` bytes at `Data` hold it.
void ReadPalette(const uint8_t* Data, size_t Available, size_t Start, size_t EntrySize, uint32_t ColorsUsed,
                 TBmpHeader& Out) {
    if (Out.BitCount > 8) return;  // a palette beside direct colours is only a display hint
    const size_t full = size_t{1} << Out.BitCount;
    // A count of 0, or one above the full size, means the full palette. The gap then limits it:
    // with Start 54 and DataOffset 118, 64 / 4 leaves 16 entries. The caller has checked that
    // Start lies beyond neither bound, so the subtraction cannot wrap.
    size_t entries = ColorsUsed == 0 || ColorsUsed > full ? full : ColorsUsed;
    // The palette ends where the pixel data begins (old files give no count: the gap tells it).
    entries = std::min(entries, (std::min<uint64_t>(Out.DataOffset, Available) - Start) / EntrySize);
    // All 256 slots are filled, opaque black where the file gives no colour, so the decoders can
    // look up any byte value without a range check.
    Out.Palette.assign(256, 0xFF000000);
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = Data + Start + i * EntrySize;
        Out.Palette[i] = 0xFF000000 | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
}

}  // namespace

TBmpHeader ParseBmpHeader(const uint8_t* Data, size_t Size) {
    return ParseBmpHeader(Data, Size, Size);
}

// Available may be less than FileSize when only the start of the file is in memory. Headers and
// masks must lie within those bytes, while the pixel offset is held against the full file size.
TBmpHeader ParseBmpHeader(const uint8_t* Data, size_t Available, uint64_t FileSize) {
    const size_t size = std::min<uint64_t>(Available, FileSize);  // the bytes there are to read
    if (size < 2 || Data[0] != 'B' || Data[1] != 'M') throw EBmpError(EBmpError::TKind::kNotBitmap, "no BM signature");
    // The 4 extra bytes are the info header's size field, read just below. This test also keeps
    // the later subtraction of kFileHeaderSize from wrapping.
    if (size < kFileHeaderSize + 4) Corrupt("file of " + std::to_string(size) + " bytes ends inside the headers");
    TBmpHeader out;
    out.DataOffset = U32(Data + 10);
    const uint32_t headerSize = U32(Data + kFileHeaderSize);
    const THeaderKind kind = KindOf(headerSize);
    if (size - kFileHeaderSize < headerSize) Corrupt("file ends inside the info header");
    const uint8_t* h = Data + kFileHeaderSize;

    // Pixels are shown as stored; a profile carried inside the file could mean any other colours.
    if (headerSize == 124 && U32(h + 56) == kProfileEmbedded) Unsupported("embedded colour profile");
    TInfoFields fields = ReadFields(h, headerSize, kind);
    CheckDimensions(fields, out);
    const size_t maskBytes = ChooseEncoding(fields, kind, headerSize, out);
    const size_t paletteStart = kFileHeaderSize + headerSize + maskBytes;
    // Has to come before ReadMasks, which reads these bytes unchecked. A 40-byte header with three
    // masks gives 14 + 40 + 12 = 66.
    if (paletteStart > size) Corrupt("file ends inside the bit-field masks");
    ReadMasks(h, headerSize, fields.Compression, maskBytes, out);
    if (out.DataOffset >= FileSize)
        Corrupt("pixel data offset " + std::to_string(out.DataOffset) + " beyond the end of the file");
    if (IsRunLength(out.Encoding) && out.TopDown) Corrupt("run-length data stored top-down");
    if (out.DataOffset < paletteStart) Corrupt("pixel data offset inside the headers");
    ReadPalette(Data, size, paletteStart, kind == THeaderKind::kCore ? 3 : 4, fields.ColorsUsed, out);
    return out;
}

}  // namespace scrollview
