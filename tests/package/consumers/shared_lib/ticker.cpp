// SPDX-License-Identifier: MIT
// A shared library whose one function counts ticks of a periodic event.
#include <scrollview/TimeService.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
void Count(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
    reinterpret_cast<std::atomic<int>*>(user)->fetch_add(1);
}
}  // namespace

extern "C" int CountTicks(uint32_t periodMs, int wanted) {
    std::atomic<int> ticks{0};
    // The event holds the address of a local counter, so it must be killed before this function
    // returns.
    const uint32_t id = timeSetEvent(periodMs, 1, Count, reinterpret_cast<uintptr_t>(&ticks), TIME_PERIODIC);
    if (id == 0) return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Ticks run on until the kill, so the result can exceed wanted; after five seconds it can fall
    // short.
    while (ticks < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timeKillEvent(id);
    return ticks;
}
