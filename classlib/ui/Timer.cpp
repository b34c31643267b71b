// SPDX-License-Identifier: MIT
#include <scrollview/Timer.h>

#include <QTimer>
#include <algorithm>
#include <mutex>

#include <scrollview/ClassInfo.h>

namespace scrollview {

// Raises OnTimer periodically through a QTimer. The setters store their value and call Update,
// which starts or stops the QTimer according to EffectiveInterval; each timeout then reaches Tick,
// which raises the event under the lock taken from SyncLock.
TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FTimer(std::make_unique<QTimer>()) {
    FTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Tick(); });
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool Value) {
    FEnabled = Value;
    Update();
}

void TTimer::SetInterval(unsigned Value) {
    FInterval = Value;
    Update();
}

// 0 means stopped, whether the timer is disabled or its interval is zero.
unsigned TTimer::EffectiveInterval() const {
    return FEnabled && FInterval > 0 ? std::max(FInterval, kMinimumInterval) : 0;
}

// Starting a running QTimer restarts its count, so setting even an unchanged value begins a full
// new period. The cap keeps the cast to int from going negative.
void TTimer::Update() {
    const unsigned period = EffectiveInterval();
    if (period == 0)
        FTimer->stop();
    else
        FTimer->start(static_cast<int>(std::min<unsigned>(period, 0x7FFFFFFF)));
}

void TTimer::Tick() {
    auto guard = LockIfAny(SyncLock());
    RaiseNotifyEvent(FOnTimer, this);
}

const TClassInfo& TTimer::StaticClass() {
    static const TClassInfo kInfo =
        TClassBuilder<TTimer>("TTimer", &TComponent::StaticClass())
            .Creatable()
            .Prop("Enabled", &TTimer::Enabled, &TTimer::SetEnabled, {.Default = false})
            .Prop("Interval", &TTimer::Interval, &TTimer::SetInterval, {.Default = int64_t{1000}})
            .Prop("OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer)
            .Build();
    return kInfo;
}

}  // namespace scrollview
