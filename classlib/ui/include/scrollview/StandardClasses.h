// SPDX-License-Identifier: MIT
#pragma once

namespace scrollview {

// Makes the standard controls creatable by class name (idempotent, thread-safe).
void RegisterStandardClasses();

}  // namespace scrollview
