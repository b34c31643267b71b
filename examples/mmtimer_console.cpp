// SPDX-License-Identifier: MIT
// TMMTimer in a console program: a component owns the timer and counts its
// ticks, which arrive on the timer service's thread. No UI, no Qt.
#include <scrollview/TMMTimerUnit.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace scrollview;

class TTicker : public TComponent {
public:
    using TComponent::TComponent;
    void Tick(TObject* /*sender: nullptr for a TMMTimer tick*/) { Ticks.fetch_add(1); }
    std::atomic<int> Ticks{0};
};

int main() {
    TTicker ticker(nullptr);
    auto* timer = new TMMTimer(&ticker);  // owned by the ticker, released with it
    timer->SetResolution(1);              // clamped into the device's range
    timer->SetInterval(10);               // ms
    timer->SetOnTimer(MakeNotifyEvent<&TTicker::Tick>(&ticker));
    timer->SetEnabled(true);  // a failure would be reported in a "TMMTimer Error" box (stderr here)

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ticker.Ticks < 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer->SetEnabled(false);  // once it returns, no tick runs Tick
    std::printf("ticks: %d\n", ticker.Ticks.load());
    return ticker.Ticks >= 10 ? 0 : 1;
}
