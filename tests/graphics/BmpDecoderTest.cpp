// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>

#include <scrollview/BmpDecoder.h>
#include <scrollview/BmpError.h>
#include <scrollview/BmpHeader.h>
#include "BmpWriter.h"

using namespace scrollview;

namespace {

TBmpImage Decode(const std::vector<uint8_t>& File) {
    return DecodeBmp(File.data(), File.size());
}

TEST(BmpDecoder, BottomUpAndTopDownRowsLandTopRowFirst) {
    // Two rows of one 24-bit pixel, each row padded to 4 bytes: stored blue then red.
    TBmpLayout layout{.Width = 1, .Height = 2, .Pixels = {0xFF, 0, 0, 0, 0, 0, 0xFF, 0}};
    // A positive height stores the bottom row first, so the blue row read first ends up last.
    EXPECT_EQ(Decode(BuildBmp(layout)).Pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFF0000FF}));
    // A negative height marks the same bytes as stored top row first, which swaps the result.
    layout.Height = -2;
    EXPECT_EQ(Decode(BuildBmp(layout)).Pixels, (std::vector<uint32_t>{0xFF0000FF, 0xFFFF0000}));
}

TEST(BmpDecoder, WidensChannelsByScalingNotShifting) {
    // 16-bit 5-5-5 pixels: full red, blue 1, blue 16, all channels full.
    TBmpLayout layout{
        .Width = 4, .Height = 1, .BitCount = 16, .Pixels = {0x00, 0x7C, 0x01, 0x00, 0x10, 0x00, 0xFF, 0x7F}};
    // Five bits scale by 255 / 31 with rounding: 1 gives 8.2 -> 8, 16 gives 131.6 -> 132 (0x84)
    // and 31 gives 255. A shift by 3 would give 128 for 16 and only 248 for a full channel.
    EXPECT_EQ(Decode(BuildBmp(layout)).Pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFF000008, 0xFF000084, 0xFFFFFFFF}));

    // 32-bit 10-10-10-2 with alpha narrows 10 bits with rounding: 512 * 255 / 1023 = 127.6 -> 128.
    TBmpLayout wide{.HeaderSize = 124,
                    .Width = 1,
                    .Height = 1,
                    .BitCount = 32,
                    .Compression = 3,
                    .Masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
                    .Pixels = {0x00, 0x00, 0x00, 0x60}};
    // The bytes read as the little-endian value 0x60000000. The top two bits are 01, so alpha is
    // 1; the next ten are 1000000000, so red is 512; green and blue are 0.
    const TBmpImage image = Decode(BuildBmp(wide));
    EXPECT_TRUE(image.HasAlpha);
    EXPECT_EQ(image.Pixels[0], 0x55800000u);  // alpha 1 of 3 -> 85, red 512 -> 128
}

TEST(BmpDecoder, AlphaOnlyFromAnAlphaMask) {
    // The fourth byte of a plain 32-bit pixel is not alpha.
    TBmpLayout plain{.Width = 1, .Height = 1, .BitCount = 32, .Pixels = {1, 2, 3, 0}};
    const TBmpImage image = Decode(BuildBmp(plain));
    EXPECT_FALSE(image.HasAlpha);
    // The stored order is blue, green, red, hence 0x030201. Alpha is filled in as 0xFF although
    // the fourth byte is 0.
    EXPECT_EQ(image.Pixels[0], 0xFF030201u);

    TBmpLayout withAlpha{.Width = 1,
                         .Height = 1,
                         .BitCount = 32,
                         .Compression = 6,
                         .Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                         .Pixels = {1, 2, 3, 0x40}};
    const TBmpImage alpha = Decode(BuildBmp(withAlpha));
    EXPECT_TRUE(alpha.HasAlpha);
    // The colours stay 3, 2, 1 beside an alpha of 0x40, so they are not multiplied by alpha.
    EXPECT_EQ(alpha.Pixels[0], 0x40030201u);
}

TEST(BmpDecoder, IndexedPixelsAndMissingPaletteEntries) {
    // 2-bit pixels 0 1 2 3 against a palette of three colours: index 3 reads opaque black.
    TBmpLayout layout{.Width = 4,
                      .Height = 1,
                      .BitCount = 2,
                      .ColorsUsed = 3,
                      .Palette = {0x112233, 0x445566, 0x778899},
                      .Pixels = {0x1B, 0, 0, 0}};
    // The leftmost pixel sits in the highest bits: 0x1B is 00 01 10 11, which gives the indices 0,
    // 1, 2, 3.
    EXPECT_EQ(Decode(BuildBmp(layout)).Pixels, (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF778899, 0xFF000000}));

    // An OS/2 core header with 3-byte palette entries, 1-bit pixels.
    TBmpLayout core{.HeaderSize = 12,
                    .Width = 3,
                    .Height = 1,
                    .BitCount = 1,
                    .Palette = {0x000000, 0xFFFFFF},
                    .Pixels = {0xA0, 0, 0, 0}};
    // 0xA0 starts with the bits 1 0 1, so the row is white, black, white; the remaining bits lie
    // beyond the width of 3 and are ignored.
    EXPECT_EQ(Decode(BuildBmp(core)).Pixels, (std::vector<uint32_t>{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}));
}

TEST(BmpDecoder, RunLengthSkippedPixelsAreOpaqueBlack) {
    // 8-bit RLE, 3 x 2: bottom row "run of 2 of colour 1", end of line; then delta (1,0) on the top
    // row, a run of 1 of colour 2, end of picture.
    TBmpLayout layout{.Width = 3,
                      .Height = 2,
                      .BitCount = 8,
                      .Compression = 1,
                      .ColorsUsed = 3,
                      .Palette = {0x000000, 0x0000FF, 0x00FF00},
                      .Pixels = {2, 1, 0, 0, 0, 2, 1, 0, 1, 2, 0, 1}};
    // The picture is encoded from the bottom row up but compared top row first. The top row has
    // only its middle pixel drawn, by the run after the delta; the bottom row lacks its third
    // pixel.
    EXPECT_EQ(Decode(BuildBmp(layout)).Pixels,
              (std::vector<uint32_t>{0xFF000000, 0xFF00FF00, 0xFF000000, 0xFF0000FF, 0xFF0000FF, 0xFF000000}));

    // 4-bit RLE: encoded run of 3 alternating colours 1 and 2, then an absolute run 2 1 2.
    TBmpLayout rle4{.Width = 3,
                    .Height = 2,
                    .BitCount = 4,
                    .Compression = 2,
                    .ColorsUsed = 3,
                    .Palette = {0x000000, 0x0000FF, 0x00FF00},
                    .Pixels = {3, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1}};
    // The run of 3 takes the two halves of 0x12 in turn: 1, 2, 1. The absolute run takes 2, 1, 2
    // from 0x21 0x20 and ignores the last half byte; its two bytes are an even number, so no
    // padding byte follows.
    EXPECT_EQ(Decode(BuildBmp(rle4)).Pixels,
              (std::vector<uint32_t>{0xFF00FF00, 0xFF0000FF, 0xFF00FF00, 0xFF0000FF, 0xFF00FF00, 0xFF0000FF}));
}

// One bad file and the kind of error it must give. Name appears in the trace of a failure, so it
// should say what is wrong with the file.
struct TRefusal {
    const char* Name;
    std::vector<uint8_t> File;
    EBmpError::TKind Kind;
};

// Layout is taken by value, so each case changes its own copy and the valid layout it starts from
// stays as it was. Change is a plain function pointer, so the lambdas passed in cannot capture
// anything.
std::vector<uint8_t> With(TBmpLayout Layout, void (*Change)(TBmpLayout&)) {
    Change(Layout);
    return BuildBmp(Layout);
}

std::vector<TRefusal> Refusals() {
    const TBmpLayout ok{.Width = 1, .Height = 1, .Pixels = {0, 0, 0, 0}};
    // A valid start for the run-length cases: a run of 2 of colour 0 fills the single row, then 0,
    // 1 ends the picture.
    const TBmpLayout rle{.Width = 2,
                         .Height = 1,
                         .BitCount = 8,
                         .Compression = 1,
                         .ColorsUsed = 1,
                         .Palette = {0xFFFFFF},
                         .Pixels = {2, 0, 0, 1}};
    std::vector<uint8_t> truncatedHeader = BuildBmp(ok);
    // 30 bytes hold the 14-byte file header and 16 bytes of the info header, so the file ends
    // partway through it.
    truncatedHeader.resize(30);
    std::vector<uint8_t> badOffset = BuildBmp(ok);
    // The four bytes at 10 hold the pixel data offset; 100000 lies far past the end of this tiny
    // file.
    Put(badOffset, 10, 100000, 4);
    return {
        {"no signature", {'B', 'A', 0, 0}, EBmpError::TKind::kNotBitmap},
        {"empty input", {}, EBmpError::TKind::kNotBitmap},
        {"ends inside info header", truncatedHeader, EBmpError::TKind::kCorrupt},
        {"pixel data offset beyond the file", badOffset, EBmpError::TKind::kCorrupt},
        {"header size 66",
         With(ok,
              [](TBmpLayout& S) {
                  S.HeaderSize = 66;
                  // The extra bytes make the file long enough that the header size, not a lack of
                  // data, decides the refusal.
                  S.Pixels.resize(40);
              }),
         EBmpError::TKind::kUnsupported},
        {"zero width", With(ok, [](TBmpLayout& S) { S.Width = 0; }), EBmpError::TKind::kCorrupt},
        {"negative width", With(ok, [](TBmpLayout& S) { S.Width = -1; }), EBmpError::TKind::kCorrupt},
        {"zero height", With(ok, [](TBmpLayout& S) { S.Height = 0; }), EBmpError::TKind::kCorrupt},
        {"height INT32_MIN", With(ok, [](TBmpLayout& S) { S.Height = INT32_MIN; }), EBmpError::TKind::kUnsupported},
        {"wider than the cap", With(ok, [](TBmpLayout& S) { S.Width = kMaxBmpDimension + 1; }),
         EBmpError::TKind::kUnsupported},
        // A kilobyte of run-length data may declare any size: the decoded size is what is bounded.
        {"16384 x 16384 decodes to 1 GiB", With(rle, [](TBmpLayout& S) { S.Width = S.Height = 16384; }),
         EBmpError::TKind::kUnsupported},
        {"one row over 256 MiB",
         With(rle,
              [](TBmpLayout& S) {
                  S.Width = 16384;
                  // 4096 rows of 16384 pixels at 4 bytes each are exactly 256 MiB, so row 4097
                  // goes over by 65536 bytes. Both sides are within the limit for a single
                  // dimension.
                  S.Height = 4097;
              }),
         EBmpError::TKind::kUnsupported},
        {"two planes", With(ok, [](TBmpLayout& S) { S.Planes = 2; }), EBmpError::TKind::kCorrupt},
        {"3 bits per pixel", With(ok, [](TBmpLayout& S) { S.BitCount = 3; }), EBmpError::TKind::kUnsupported},
        {"64 bits per pixel",
         With(ok,
              [](TBmpLayout& S) {
                  S.BitCount = 64;
                  // One pixel of 64 bits needs 8 bytes; with fewer, the file could be refused as
                  // truncated instead.
                  S.Pixels.resize(8);
              }),
         EBmpError::TKind::kUnsupported},
        {"embedded JPEG", With(ok, [](TBmpLayout& S) { S.Compression = 4; }), EBmpError::TKind::kUnsupported},
        {"RLE8 with 4 bits",
         With(ok,
              [](TBmpLayout& S) {
                  S.BitCount = 4;
                  // Compression 1 is run-length coding for 8-bit pixels, so it contradicts the bit
                  // count of 4. That makes the file corrupt, not merely unsupported.
                  S.Compression = 1;
              }),
         EBmpError::TKind::kCorrupt},
        {"pixel data truncated", With(ok, [](TBmpLayout& S) { S.Height = 2; }), EBmpError::TKind::kCorrupt},
        {"mask with gaps",
         With(ok,
              [](TBmpLayout& S) {
                  S.BitCount = 32;
                  S.Compression = 3;
                  // The ones in a mask must be adjacent; 0x0F0F has two groups with four zeros
                  // between them.
                  S.Masks = {0x0F0F, 0, 0};
              }),
         EBmpError::TKind::kCorrupt},
        {"overlapping masks",
         With(ok,
              [](TBmpLayout& S) {
                  S.BitCount = 32;
                  S.Compression = 3;
                  // Each mask is well formed by itself, but both claim bits 4 to 7.
                  S.Masks = {0xFF, 0xFF0, 0};
              }),
         EBmpError::TKind::kCorrupt},
        {"16-bit mask wider than the pixel",
         With(ok,
              [](TBmpLayout& S) {
                  S.BitCount = 16;
                  S.Compression = 3;
                  // The mask covers bits 16 to 20, while a 16-bit pixel has only bits 0 to 15.
                  S.Masks = {0x1F0000, 0, 0};
              }),
         EBmpError::TKind::kCorrupt},
        {"RLE run past the row",
         With(rle,
              [](TBmpLayout& S) {
                  // A run does not wrap to the next row: 3 pixels from column 0 do not fit a width
                  // of 2.
                  S.Pixels = {3, 0, 0, 1};
              }),
         EBmpError::TKind::kCorrupt},
        {"RLE absolute run past the row", With(rle, [](TBmpLayout& S) { S.Pixels = {0, 3, 0, 0, 0, 0, 0, 1}; }),
         EBmpError::TKind::kCorrupt},
        {"RLE pixels after the last row", With(rle, [](TBmpLayout& S) { S.Pixels = {0, 0, 1, 0, 0, 1}; }),
         EBmpError::TKind::kCorrupt},
        {"RLE delta outside the picture", With(rle, [](TBmpLayout& S) { S.Pixels = {0, 2, 5, 0, 0, 1}; }),
         EBmpError::TKind::kCorrupt},
        {"RLE without end of picture",
         With(rle,
              [](TBmpLayout& S) {
                  // The run fills the whole picture, yet the file is refused because the 0, 1
                  // marker that ends it is absent.
                  S.Pixels = {2, 0};
              }),
         EBmpError::TKind::kCorrupt},
        {"RLE stored top-down", With(rle, [](TBmpLayout& S) { S.Height = -1; }), EBmpError::TKind::kCorrupt},
    };
}

TEST(BmpDecoder, RefusesBadFilesWithAReason) {
    for (const TRefusal& r : Refusals()) {
        SCOPED_TRACE(r.Name);
        try {
            Decode(r.File);
            // This does not leave the loop, so one file that decodes by mistake does not hide the
            // results of the cases after it.
            ADD_FAILURE() << "decoded";
        } catch (const EBmpError& e) {
            EXPECT_EQ(e.Kind(), r.Kind) << e.Reason();
            EXPECT_FALSE(e.Reason().empty());
        }
    }
}

TEST(BmpDecoder, DecodedSizeCapNamesTheSize) {
    // One row over the limit, in bytes: in MiB it would read as the limit itself.
    TBmpLayout huge{.Width = 16384, .Height = 4097, .BitCount = 8, .Compression = 1, .Pixels = {0, 1}};
    try {
        Decode(BuildBmp(huge));
        ADD_FAILURE() << "decoded";
    } catch (const EBmpError& e) {
        // 16384 x 4097 x 4 = 268500992. The run-length data is nothing but the end marker, so the
        // refusal comes from the declared size and not from the amount of data.
        EXPECT_EQ(e.Reason(), "16384 x 4097 pixels decode to 268500992 bytes, more than 268435456 (256 MiB)");
    }
    // A panorama wider than 16384 columns, at the view's height, still decodes.
    huge.Width = 20000;
    huge.Height = 356;
    // 20000 x 356 x 4 = 28480000 bytes is well below the limit. The data still draws nothing, but
    // the result has its full size, as skipped pixels are filled in.
    EXPECT_EQ(Decode(BuildBmp(huge)).Pixels.size(), size_t{20000} * 356);
}

// Bit-field masks live after a 40-byte header or inside one of 52 bytes or more; every other
// header size with bit-field compression is refused, and no header makes the parser read beyond
// the header or the file (checked under ASan, also for every prefix of each file).
TEST(BmpDecoder, BitFieldMasksOnlyWhereTheHeaderHoldsThem) {
    // 3 is bit fields and 6 is bit fields with alpha; after a 40-byte header they differ in
    // whether a fourth mask follows.
    for (uint32_t compression : {3u, 6u}) {
        for (uint32_t size = 40; size <= 124; ++size) {
            SCOPED_TRACE("header " + std::to_string(size) + ", compression " + std::to_string(compression));
            const TBmpLayout layout{.HeaderSize = size,
                                    .Width = 1,
                                    .Height = 1,
                                    .BitCount = 32,
                                    .Compression = compression,
                                    .Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                    .Pixels = {1, 2, 3, 4}};
            const std::vector<uint8_t> file = BuildBmp(layout);
            const bool known = size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
            if (known) {
                // Alpha only where the file has a place for an alpha mask.
                const bool alpha = size >= 56 || (size == 40 && compression == 6);
                // At 40 bytes with compression 3 there is no alpha mask, and a 52-byte header has
                // room for three masks only, so the fourth pixel byte is dropped and the pixel is
                // opaque. From 56 bytes on the header has an alpha mask, which counts even with
                // compression 3.
                EXPECT_EQ(Decode(file).Pixels, std::vector<uint32_t>{alpha ? 0x04030201u : 0xFF030201u});
            } else {
                EXPECT_THROW(Decode(file), EBmpError);
            }
            // The loop stops before the full size. Even the longest prefix must fail, because a
            // 32-bit pixel has no padding and its last byte is part of the pixel.
            for (size_t n = 0; n < file.size(); ++n) {
                // Each prefix is copied into a vector of its own size, so that ASan sees a read at
                // n as out of bounds; a shorter length over the full buffer would hide it.
                std::vector<uint8_t> cut(file.begin(), file.begin() + n);
                // At n = 0 the vector is empty and its data pointer may be null, so the decoder
                // has to check the size before it reads a byte.
                EXPECT_THROW(DecodeBmp(cut.data(), cut.size()), EBmpError) << n;
            }
        }
    }
}

TEST(BmpDecoder, FuzzFindingsAreRefused) {
    // A 44-byte header with alpha bit fields whose masks would lie past the file's end.
    const std::vector<uint8_t> overRead = {0x42, 0x4d, 0x46, 0x7f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46, 0x00, 0x00,
                                           0x00, 0x2c, 0x00, 0x00, 0x00, 0x7f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,
                                           0x01, 0x00, 0x20, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x7f, 0x00, 0x00, 0x13,
                                           0x0b, 0x00, 0x00, 0x13, 0x0b, 0x00, 0x84, 0xfa, 0x00, 0x7b, 0x73, 0x00, 0x8c,
                                           0xff, 0x94, 0x00, 0xff, 0x73, 0x9c, 0x00, 0xff, 0x9c, 0xa5, 0x00};
    try {
        Decode(overRead);
        ADD_FAILURE() << "decoded";
    } catch (const EBmpError& e) {
        // The exact text pins down which check refused the file; a bare throw could come from some
        // other one.
        EXPECT_EQ(e.Reason(), "bit-field masks with a 44-byte info header");
    }
}

TEST(BmpDecoder, DecodesEveryPrefixOfAFileOrRefusesIt) {
    // Cutting a valid run-length file anywhere must never read past the cut (checked under ASan).
    TBmpLayout layout{.Width = 3,
                      .Height = 2,
                      .BitCount = 8,
                      .Compression = 1,
                      .ColorsUsed = 2,
                      .Palette = {0x000000, 0xFFFFFF},
                      .Pixels = {3, 1, 0, 0, 0, 3, 1, 2, 1, 0, 0, 1}};
    const std::vector<uint8_t> file = BuildBmp(layout);
    // The uncut file must decode to 3 x 2 = 6 pixels first; otherwise the refusals below would say
    // nothing about the cuts.
    ASSERT_EQ(Decode(file).Pixels.size(), 6u);
    for (size_t n = 0; n < file.size(); ++n) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + n);
        // The last two bytes are the 0, 1 marker that ends the picture. Every shorter prefix lacks
        // at least its second byte, so none may decode, not even one that already holds all six
        // pixels.
        EXPECT_THROW(DecodeBmp(cut.data(), cut.size()), EBmpError) << n;
    }
}

}  // namespace
