// SPDX-License-Identifier: MIT
#include <scrollview/ProcessFence.h>

#include <dirent.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace scrollview {

namespace {

long Membarrier(int Command) {
    return syscall(__NR_membarrier, Command, 0, 0);
}

bool OnlyThread() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count == 1;
}

// Registering costs next to nothing while the process has one thread and a
// kernel grace period (10 to 34 ms on a VM) once it has more, which a
// windowed program always has by its first event. A program is nearly
// always alone while it loads: registered here then, the scheduler's own
// registration later finds it done. Loaded into a process that already
// runs threads, it leaves the cost to the first event that needs it.
[[gnu::constructor]] void RegisterWhileAlone() {
    if (OnlyThread()) Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED);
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
