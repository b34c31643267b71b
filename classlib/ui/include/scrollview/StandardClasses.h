// SPDX-License-Identifier: MIT
#pragma once

// Makes the standard controls creatable by class name (idempotent, thread-safe).
void RegisterStandardClasses();
