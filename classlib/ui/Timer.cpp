// SPDX-License-Identifier: MIT
#include <scrollview/Timer.h>

#include <QTimer>
#include <algorithm>
#include <mutex>

#include <scrollview/ClassInfo.h>

TTimer::TTimer(TComponent* owner) : TComponent(owner), timer_(std::make_unique<QTimer>()) {
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool value) {
    enabled_ = value;
    Update();
}

void TTimer::SetInterval(unsigned value) {
    interval_ = value;
    Update();
}

unsigned TTimer::EffectiveInterval() const {
    return enabled_ && interval_ > 0 ? std::max(interval_, kMinimumInterval) : 0;
}

void TTimer::Update() {
    const unsigned period = EffectiveInterval();
    if (period == 0)
        timer_->stop();
    else
        timer_->start(static_cast<int>(std::min<unsigned>(period, 0x7FFFFFFF)));
}

void TTimer::Tick() {
    auto guard = LockIfAny(SyncLock());
    RaiseNotifyEvent(onTimer_, this);
}

const TClassInfo& TTimer::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TTimer>("TTimer", &TComponent::StaticClass())
            .Creatable()
            .Prop("Enabled", &TTimer::Enabled, &TTimer::SetEnabled, {.Default = false})
            .Prop("Interval", &TTimer::Interval, &TTimer::SetInterval, {.Default = int64_t{1000}})
            .Prop("OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer)
            .Build();
    return info;
}
