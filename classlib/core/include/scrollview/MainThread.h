// SPDX-License-Identifier: MIT
#pragma once
#include <scrollview/Export.h>

namespace scrollview {

// The UI thread is the thread that loaded the program (static initialisation runs
// on it). Handlers raised anywhere else are serialised with it by a sync lock.
SCROLLVIEW_API bool IsMainThread();

}  // namespace scrollview
