// SPDX-License-Identifier: MIT
#pragma once
#include <vector>

#include <scrollview/ClassInfo.h>
#include <scrollview/Component.h>
#include <scrollview/TMMTimerUnit.h>

using namespace scrollview;

// A root for the component tests: it owns a TMMTimer under the published
// field MMTimer1 and publishes TimerTick, which records each Sender it gets.
// Ticks reach it on the test thread only (the fake service dispatches there).
class TTimerHost : public TComponent {
public:
    explicit TTimerHost(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

    TMMTimer* MMTimer1 = nullptr;

    void TimerTick(TObject* Sender) { Senders.push_back(Sender); }
    std::vector<TObject*> Senders;
};
