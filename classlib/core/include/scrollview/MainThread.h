// SPDX-License-Identifier: MIT
#pragma once

namespace scrollview {

// The UI thread is the thread that loaded the program (static initialisation runs
// on it). Handlers raised anywhere else are serialised with it by a sync lock.
bool IsMainThread();

}  // namespace scrollview
