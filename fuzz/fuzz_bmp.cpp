// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the BMP decoder: it must refuse them or decode them whole, never
// crash, hang, read outside the input or allocate beyond the picture size cap.
#include <cstddef>
#include <cstdint>

#include <scrollview/BmpDecoder.h>
#include <scrollview/BmpError.h>

using namespace scrollview;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    try {
        const TBmpImage image = DecodeBmp(Data, Size);
        if (image.Pixels.size() != size_t(image.Width) * size_t(image.Height)) __builtin_trap();
        volatile uint32_t sink = 0;
        for (uint32_t pixel : image.Pixels) sink = sink ^ pixel;  // every pixel is read: all defined
    } catch (const EBmpError&) {
    }
    return 0;
}
