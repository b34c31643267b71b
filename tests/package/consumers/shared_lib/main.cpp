// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstdio>

// Exits with 0 only if at least the ten ticks asked for arrive.
extern "C" int CountTicks(uint32_t periodMs, int wanted);

int main() {
    const int ticks = CountTicks(5, 10);
    std::printf("ticks: %d\n", ticks);
    return ticks >= 10 ? 0 : 1;
}
