// SPDX-License-Identifier: MIT
#include <scrollview/ProcessFence.h>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace scrollview {

namespace {

long Membarrier(int Command) {
    return syscall(__NR_membarrier, Command, 0, 0);
}

}  // namespace

bool EnableProcessFence() {
    return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
           Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
}

void ProcessFence() {
    // Once registered it fails only for a command the kernel does not know.
    Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
}

}  // namespace scrollview
