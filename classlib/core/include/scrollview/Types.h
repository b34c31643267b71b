// SPDX-License-Identifier: MIT
#pragma once
#include <scrollview/Export.h>

namespace scrollview {

// Root of every class of the library; deleting through a base pointer is safe.
class SCROLLVIEW_API TObject {
public:
    virtual ~TObject() = default;
};

}  // namespace scrollview
