// SPDX-License-Identifier: MIT
#pragma once

namespace scrollview {

// Root of every class of the library; deleting through a base pointer is safe.
class TObject {
public:
    virtual ~TObject() = default;
};

}  // namespace scrollview
