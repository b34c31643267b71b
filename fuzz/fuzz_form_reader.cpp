// SPDX-License-Identifier: MIT
// Feeds arbitrary text to the form reader: it must either build a tree or raise
// EReadError, never crash, hang, leak or recurse without bound. The classes are
// the form-description tests' own (a property of every kind, published fields
// and handlers, one class known by name that cannot be created).
#include <cstddef>
#include <cstdint>
#include <string>

#include <scrollview/Exception.h>
#include <scrollview/FormReader.h>
#include "TestClasses.h"

using namespace scrollview;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool kRegistered = (RegisterTestClasses(), true);
    (void)kRegistered;

    auto* root = new TTestRoot(nullptr);
    try {
        ReadComponent(*root, std::string(reinterpret_cast<const char*>(Data), Size), "fuzz");
    } catch (const EReadError&) {
    }
    root->Free();
    return 0;
}
