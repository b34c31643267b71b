// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <vector>

#include <scrollview/ClassInfo.h>

namespace scrollview {

// Colours as the form description writes them: 0x00BBGGRR for plain colours,
// or a system colour (high byte 0xFF, low byte the system colour index).
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = static_cast<int32_t>(0xFF000008);
constexpr TColor clBtnFace = static_cast<int32_t>(0xFF00000F);
constexpr TColor clWindow = static_cast<int32_t>(0xFF000005);

// 0xFFRRGGBB as the screen shows it (system colours take a fixed look).
uint32_t ColorToRgb(TColor Color);

// The identifiers accepted for a colour property.
const std::vector<TIdent>& ColorIdents();

// Font character sets by name; only the default one matters here.
constexpr int DEFAULT_CHARSET = 1;
const std::vector<TIdent>& CharsetIdents();

}  // namespace scrollview
