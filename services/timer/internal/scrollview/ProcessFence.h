// SPDX-License-Identifier: MIT
#pragma once
// A memory barrier run on every thread of the process at once (Linux's
// membarrier, private expedited). A pair of threads that must see each
// other's stores in order (A stores x then loads y, B stores y then loads x)
// can then leave the fence out of the side that runs often and have the side
// that runs rarely call ProcessFence instead: the scheduler's dispatch loop
// and timeKillEvent are such a pair.
namespace scrollview {

// Registers the process for ProcessFence and tries one; false where the
// kernel or a seccomp filter refuses it. Registration survives fork and is
// dropped by exec. A process that has one thread when the library loads is
// registered then, where it is cheap.
bool EnableProcessFence();
// After EnableProcessFence returned true: when this returns, every other
// thread of the process has run a full memory barrier since it was called
// (or is not running and will pass through one before it runs again).
void ProcessFence();

}  // namespace scrollview
