// SPDX-License-Identifier: MIT
#pragma once
#include "TestControl.h"
#include "TestGadget.h"
#include "TestRoot.h"

namespace scrollview {

// Registers the test classes (and TTestAbstract, known by name but not
// creatable) so descriptions can create them; safe to call repeatedly.
void RegisterTestClasses();

}  // namespace scrollview
