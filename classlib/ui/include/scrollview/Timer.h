// SPDX-License-Identifier: MIT
#pragma once
#include <memory>

#include <scrollview/Component.h>
#include <scrollview/NotifyEvent.h>

class QTimer;

namespace scrollview {

// The message-driven timer: ticks are events of the UI thread's loop. A tick
// that falls due while the previous one is still waiting is not queued again,
// and it never ticks faster than every 10 ms. Off by default. Each tick holds
// the owner's sync lock, so it never overlaps a handler raised on the owner
// from another thread.
class TTimer : public TComponent {
public:
    static constexpr unsigned kMinimumInterval = 10;

    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned Value);
    TNotifyEvent OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent Event) { FOnTimer = Event; }

    // The period the timer actually runs at, in ms (0 when it does not run).
    unsigned EffectiveInterval() const;

    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

private:
    void Update();
    void Tick();

    bool FEnabled = false;
    unsigned FInterval = 1000;
    TNotifyEvent FOnTimer;
    std::unique_ptr<QTimer> FTimer;
};

}  // namespace scrollview
