// SPDX-License-Identifier: MIT
// The bare timer service: a 5 ms periodic event counts 20 ticks on the
// service's own thread, then is killed. No UI, no Qt, only the five functions.
#include <scrollview/TimeService.h>
#include <scrollview/Version.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Runs on the service thread, once per period.
void OnTick(uint32_t /*timerId*/, uint32_t /*msg*/, uintptr_t User, uintptr_t, uintptr_t) {
    reinterpret_cast<std::atomic<int>*>(User)->fetch_add(1);
}

}  // namespace

int main() {
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof(caps)) != TIMERR_NOERROR) return 1;
    std::printf("scrollview timer service %s, periods %u..%u ms\n", SCROLLVIEW_VERSION, caps.wPeriodMin,
                caps.wPeriodMax);

    timeBeginPeriod(1);
    std::atomic<int> ticks{0};
    const uint32_t id = timeSetEvent(5, 1, OnTick, reinterpret_cast<uintptr_t>(&ticks), TIME_PERIODIC);
    if (id == 0) {
        std::fprintf(stderr, "timeSetEvent failed\n");
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ticks < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timeKillEvent(id);  // once it returns, OnTick is not running and will not run
    timeEndPeriod(1);
    std::printf("ticks: %d\n", ticks.load());
    return ticks >= 20 ? 0 : 1;
}
