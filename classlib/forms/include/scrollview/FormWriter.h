// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace scrollview {

class TComponent;

// Streams a component and the components it owns in the format ReadComponent
// reads (<scrollview/FormReader.h>): every published property whose value
// differs from its default (properties with no default are always written),
// events by the root's method names.
std::string WriteComponent(const TComponent& Root);

}  // namespace scrollview
