// SPDX-License-Identifier: MIT
#include <scrollview/BmpRle.h>

#include <string>

#include <scrollview/BmpError.h>

namespace scrollview {

namespace {

// Expands run-length compressed pixel data into 32-bit pixels. Run handles one code at a time: a
// nonzero byte repeats a colour or a pair of colours, while a zero byte leads to an end mark, a
// move or a run of literal pixels. Input passes through Next and output through Target, so the
// bounds checks for both sit there, and FX and FY carry the position from code to code. Pixels
// skipped by a move or an early end keep what the caller's buffer held.
[[noreturn]] void Corrupt(const std::string& Reason) {
    throw EBmpError(EBmpError::TKind::kCorrupt, "run-length data: " + Reason);
}

class TRleDecoder {
public:
    // Size must be no less than H.DataOffset, since Next finds the end by comparing for equality
    // with FEnd.
    TRleDecoder(const TBmpHeader& H, const uint8_t* Data, size_t Size, uint32_t* Pixels)
        : FHeader(H), FPos(Data + H.DataOffset), FEnd(Data + Size), FPixels(Pixels) {}

    void Run() {
        for (;;) {
            const uint8_t count = Next();
            if (count > 0) {
                EncodedRun(count);
                continue;
            }
            const uint8_t code = Next();
            switch (code) {
                case 0:
                    FX = 0;
                    ++FY;
                    break;  // end of line
                case 1:
                    return;  // end of picture
                case 2:
                    Delta();
                    break;
                default:
                    AbsoluteRun(code);
                    break;
            }
        }
    }

private:
    uint8_t Next() {
        if (FPos == FEnd) Corrupt("ends without an end-of-picture code");
        return *FPos++;
    }

    uint32_t NextRgb() {
        const uint32_t b = Next(), g = Next(), r = Next();
        return 0xFF000000u | r << 16 | g << 8 | b;
    }

    // Where the next `Count` pixels of the current row go, after checking they fit.
    uint32_t* Target(unsigned Count) {
        // FY may equal Height after the last end-of-line code or a move; that becomes an error
        // only once pixels follow.
        if (FY >= FHeader.Height) Corrupt("pixels after the last row");
        if (FX + int(Count) > FHeader.Width) Corrupt("run past the end of row " + std::to_string(FY));
        // Rows arrive bottom first but are laid out top first: with Height 4, FY 1 goes to row 2.
        uint32_t* row = FPixels + size_t(FHeader.Height - 1 - FY) * FHeader.Width;
        uint32_t* out = row + FX;
        FX += int(Count);
        return out;
    }

    void EncodedRun(unsigned Count) {
        const uint32_t* palette = FHeader.Palette.data();
        if (FHeader.Encoding == TBmpEncoding::kRle24) {
            const uint32_t colour = NextRgb();
            uint32_t* out = Target(Count);
            for (unsigned i = 0; i < Count; ++i) out[i] = colour;
            return;
        }
        const uint8_t value = Next();
        uint32_t* out = Target(Count);
        if (FHeader.Encoding == TBmpEncoding::kRle8) {
            for (unsigned i = 0; i < Count; ++i) out[i] = palette[value];
        } else {
            // The two nibbles alternate, high one first: value 0x1A gives palette entries 1, 10, 1
            // and so on.
            for (unsigned i = 0; i < Count; ++i) out[i] = palette[i % 2 ? value & 0x0F : value >> 4];
        }
    }

    void AbsoluteRun(unsigned Count) {
        uint32_t* out = Target(Count);
        const uint8_t* start = FPos;
        const uint32_t* palette = FHeader.Palette.data();
        switch (FHeader.Encoding) {
            case TBmpEncoding::kRle24:
                for (unsigned i = 0; i < Count; ++i) out[i] = NextRgb();
                break;
            case TBmpEncoding::kRle8:
                for (unsigned i = 0; i < Count; ++i) out[i] = palette[Next()];
                break;
            default:
                for (unsigned i = 0; i < Count; i += 2) {
                    const uint8_t pair = Next();
                    out[i] = palette[pair >> 4];
                    // With an odd count the last low nibble is filler and must not be written, as
                    // it lies outside the range Target checked.
                    if (i + 1 < Count) out[i + 1] = palette[pair & 0x0F];
                }
                break;
        }
        // Five 4-bit pixels take 3 bytes, so one more is skipped to keep the next code aligned.
        if ((FPos - start) % 2) Next();  // absolute runs are padded to a 16-bit boundary
    }

    void Delta() {
        const int dx = Next(), dy = Next();
        FX += dx;
        FY += dy;
        // Standing just past the last column or row is allowed, because an end code may follow;
        // Target rejects pixels there.
        if (FX > FHeader.Width || FY > FHeader.Height) Corrupt("delta moves outside the picture");
    }

    const TBmpHeader& FHeader;
    const uint8_t* FPos;
    const uint8_t* FEnd;
    uint32_t* FPixels;
    int FX = 0;
    int FY = 0;  // rows counted from the bottom of the picture
};

}  // namespace

void DecodeBmpRle(const TBmpHeader& Header, const uint8_t* Data, size_t Size, uint32_t* Pixels) {
    TRleDecoder(Header, Data, Size, Pixels).Run();
}

}  // namespace scrollview
