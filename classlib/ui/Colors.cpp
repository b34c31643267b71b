// SPDX-License-Identifier: MIT
#include <scrollview/Colors.h>

namespace scrollview {

// Turns a TColor into an opaque 0xAARRGGBB pixel and supplies the colour and charset names used by
// the form's properties. A top byte of 0xFF marks a system colour, picked by the low byte alone,
// with grey for an unlisted one.
uint32_t ColorToRgb(TColor Color) {
    const uint32_t c = static_cast<uint32_t>(Color);
    if ((c & 0xFF000000u) == 0xFF000000u) {
        switch (c & 0xFF) {
            case 0x05:
                return 0xFFFFFFFF;  // window background
            case 0x08:
                return 0xFF000000;  // window text
            case 0x0F:
                return 0xFFF0F0F0;  // button face
            default:
                return 0xFFC0C0C0;
        }
    }
    // Red is in the low byte, so 0x00112233 becomes 0xFF332211.
    const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

const std::vector<TIdent>& ColorIdents() {
    static const std::vector<TIdent> kIdents = {
        {"clBlack", clBlack},     {"clWhite", clWhite},   {"clWindowText", clWindowText},
        {"clBtnFace", clBtnFace}, {"clWindow", clWindow},
    };
    return kIdents;
}

const std::vector<TIdent>& CharsetIdents() {
    static const std::vector<TIdent> kIdents = {{"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", DEFAULT_CHARSET}};
    return kIdents;
}

}  // namespace scrollview
