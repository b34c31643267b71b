// SPDX-License-Identifier: MIT
#include <scrollview/MainThread.h>

#include <thread>

namespace scrollview {

namespace {
// Captured once during static initialisation and const afterwards, so threads read it without a
// lock.
const std::thread::id kMainThread = std::this_thread::get_id();
}

bool IsMainThread() {
    return std::this_thread::get_id() == kMainThread;
}

}  // namespace scrollview
