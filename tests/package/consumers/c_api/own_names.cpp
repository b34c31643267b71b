// SPDX-License-Identifier: MIT
// A program with names of its own that the library's C++ API also uses:
// they must not collide at compile time, and in a shared link the library
// must keep calling its own code (a program's TComponent constructor once
// replaced the library's inside TMMTimer).
#define MB_OK 0L
#define MB_ICONERROR 0x10L
#define IDOK 1

class TObject {};
enum { kOpInsert, kOpRemove };
struct Exception {};

int gOwnComponents = 0;
class TComponent {
public:
    explicit TComponent(TComponent* Owner);
    TComponent* FOwner;
};
TComponent::TComponent(TComponent* Owner) : FOwner(Owner) {
    ++gOwnComponents;
}

#include <scrollview/Component.h>
#include <scrollview/MessageBox.h>
#include <scrollview/NotifyFunction.h>
#include <scrollview/TMMTimerUnit.h>
#include <scrollview/TimeService.h>
#include <scrollview/TimerEvent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

int main() {
    TComponent mine(nullptr);
    std::atomic<int> ticks{0};
    auto* timer = new scrollview::TMMTimer(nullptr);
    scrollview::TNotifyFunction onTimer([&](scrollview::TObject*) { ++ticks; });
    timer->SetResolution(1);
    timer->SetInterval(5);
    timer->SetOnTimer(onTimer.Event());
    timer->SetEnabled(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(105));
    timer->Free();
    if (gOwnComponents != 1) {
        std::printf("the program's own TComponent constructor ran %d times\n", gOwnComponents);
        return 1;
    }
    std::printf("ticks: %d\n", ticks.load());
    // The program's macros are its own again after the headers.
    static_assert(sizeof(MB_OK) == sizeof(long) && IDOK == 1);
    return kOpInsert + (MB_OK != 0);
}
