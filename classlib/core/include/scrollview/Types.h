// SPDX-License-Identifier: MIT
#pragma once

// Root of every class of the library; deleting through a base pointer is safe.
class TObject {
public:
    virtual ~TObject() = default;
};
