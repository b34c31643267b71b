// Runs a TMMTimer at 10 ms on the real timer service for about 200 ms and
// prints how many ticks arrived; exits 0 when there was at least one.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "TMMTimerUnit.h"

namespace {
class TTickCounter : public TObject {
public:
    void Count(TObject*) { Ticks.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int> Ticks{0};
};
}  // namespace

int main() {
    TTickCounter counter;
    auto* timer = new TMMTimer(nullptr);
    timer->SetInterval(10);
    timer->SetOnTimer(MakeNotifyEvent<&TTickCounter::Count>(&counter));
    timer->SetEnabled(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    timer->Free();  // no tick runs after this returns

    const int ticks = counter.Ticks.load();
    std::printf("ticks: %d\n", ticks);
    return ticks > 0 ? 0 : 1;
}
