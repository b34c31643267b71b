// SPDX-License-Identifier: MIT
#pragma once
#include <memory>

#include <scrollview/Component.h>
#include <scrollview/NotifyEvent.h>

class QTimer;

// The message-driven timer: ticks are events of the UI thread's loop. A tick
// that falls due while the previous one is still waiting is not queued again,
// and it never ticks faster than every 10 ms. Off by default. Each tick holds
// the owner's sync lock, so it never overlaps a handler raised on the owner
// from another thread.
class TTimer : public TComponent {
public:
    static constexpr unsigned kMinimumInterval = 10;

    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned value);
    TNotifyEvent OnTimer() const { return onTimer_; }
    void SetOnTimer(TNotifyEvent event) { onTimer_ = event; }

    // The period the timer actually runs at, in ms (0 when it does not run).
    unsigned EffectiveInterval() const;

    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

private:
    void Update();
    void Tick();

    bool enabled_ = false;
    unsigned interval_ = 1000;
    TNotifyEvent onTimer_;
    std::unique_ptr<QTimer> timer_;
};
