// SPDX-License-Identifier: MIT
// TMMTimer on a form, as a program reusing it would place it: stopping or
// releasing it from UI-thread code that holds the form's sync lock (a message
// timer's tick) returns promptly, and no tick runs its handler afterwards.
// Real service, offscreen UI; also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <scrollview/Application.h>
#include <scrollview/Form.h>
#include <scrollview/TMMTimerUnit.h>
#include <scrollview/Timer.h>

using namespace scrollview;

namespace {

// The form's handler component: a fast tick for the multimedia timer and a
// slow one for the message timer, whose 20th tick stops the fast timer.
class THandler : public TComponent {
public:
    using TComponent::TComponent;
    void FastTick(TObject*) {
        FastTicks.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    void SlowTick(TObject*) {
        if (++SlowTicks != 20) return;
        // Long enough under the lock for a fast tick to be waiting for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Stop();
        TicksAtStop = FastTicks.load();
        Stopped = true;
    }
    std::function<void()> Stop;
    std::atomic<int> FastTicks{0};
    int SlowTicks = 0;
    int TicksAtStop = -1;
    bool Stopped = false;
};

bool PumpUntil(const std::function<bool()>& Done, int Ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!Done() && std::chrono::steady_clock::now() < end) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Done();
}

// A multimedia timer on the form at 1 ms, ticking the handler's FastTick.
TMMTimer* AddFastTimer(TForm* Form, THandler* Handler) {
    auto* fast = new TMMTimer(Form);
    fast->SetResolution(1);
    fast->SetInterval(1);
    fast->SetOnTimer(MakeNotifyEvent<&THandler::FastTick>(Handler));
    return fast;
}

struct TStopCase {
    const char* Name;
    void (*Stop)(TMMTimer*& Timer);
};

TEST(TimerOnForm, StoppingFromAMessageTimerTickReturnsAndNoTickRunsAfter) {
    const TStopCase cases[] = {
        {"Enabled written false", [](TMMTimer*& T) { T->SetEnabled(false); }},
        {"released", [](TMMTimer*& T) { std::exchange(T, nullptr)->Free(); }},
    };
    for (const TStopCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* form = new TForm(nullptr);
        auto* handler = new THandler(form);
        TMMTimer* fast = AddFastTimer(form, handler);
        auto* slow = new TTimer(form);
        slow->SetInterval(10);
        slow->SetOnTimer(MakeNotifyEvent<&THandler::SlowTick>(handler));
        handler->Stop = [&] { c.Stop(fast); };

        fast->SetEnabled(true);
        slow->SetEnabled(true);
        // A hang shows as the pump's time running out with the stop never done.
        ASSERT_TRUE(PumpUntil([&] { return handler->Stopped; }, 10000)) << "the stop did not return";
        slow->SetEnabled(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_GT(handler->TicksAtStop, 0) << "the multimedia timer never ticked";
        EXPECT_EQ(handler->FastTicks.load(), handler->TicksAtStop) << "a tick ran its handler after the stop";
        form->Free();
    }
}

// After a stop that made a waiting tick give up, starting again ticks as usual.
TEST(TimerOnForm, ATimerStoppedUnderTheLockStartsAgain) {
    auto* form = new TForm(nullptr);
    auto* handler = new THandler(form);
    TMMTimer* fast = AddFastTimer(form, handler);
    fast->SetEnabled(true);
    {
        std::lock_guard guard(*form->SyncLock());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a tick now waits for the lock
        fast->SetEnabled(false);
    }
    const int atStop = handler->FastTicks.load();
    fast->SetEnabled(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fast->SetEnabled(false);
    EXPECT_GT(handler->FastTicks.load(), atStop);
    form->Free();
}

}  // namespace
