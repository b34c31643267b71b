// SPDX-License-Identifier: MIT
// Its own executable: nothing in it may start a thread or build a scheduler
// before the test reads the registration.
#include <gtest/gtest.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <scrollview/ProcessFence.h>

namespace {

long Membarrier(int Command) {
    return syscall(__NR_membarrier, Command, 0, 0);
}

TEST(ProcessFenceLoad, AProcessAloneWhenTheLibraryLoadsIsRegisteredByThen) {
    // Unregistered, the kernel refuses the expedited barrier with EPERM.
    const long before = Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
    EXPECT_EQ(before, 0) << "errno " << errno;
    // Registering again once threads run finds it done; the fence works.
    std::thread other([] {});
    EXPECT_TRUE(scrollview::EnableProcessFence());
    scrollview::ProcessFence();
    other.join();
}

}  // namespace
