// SPDX-License-Identifier: MIT
#pragma once
// Private to the UI part of the class library: where a form's UI thread and
// the handlers raised on it from other threads meet.
#include <QObject>
#include <vector>

#include <scrollview/SyncLock.h>
#include "UiThread.h"

namespace scrollview {

class TControl;

// A form owns one; its controls reach it through their owner
// (TControl::HandOverQueue). It holds
// - the sync lock: a handler raised on the form off the UI thread holds it for
//   its whole run, and the UI thread holds it while it paints, applies the
//   changes handed over, runs a TTimer tick, or releases a control, so the two
//   never touch a control at once;
// - the controls changed off the UI thread since the UI thread last showed
//   their changes;
// - one posted event to the UI thread per burst of such changes, however many
//   controls and ticks the burst has, so all of them reach the screen together,
//   in one repaint.
// Created on the UI thread, which receives the posted event; a pending event
// dies with it.
class THandOver : public QObject {
public:
    THandOver() = default;
    THandOver(const THandOver&) = delete;
    THandOver& operator=(const THandOver&) = delete;

    TSyncLock& Lock() { return FLock; }

    // Asks for `AControl`'s ApplyHandOver on the UI thread. The caller holds
    // Lock().
    void Queue(TControl* AControl);
    // Drops a queued `AControl` (it is being released). The caller holds Lock().
    void Forget(TControl* AControl);

protected:
    bool event(QEvent* AEvent) override;

private:
    // On the UI thread: each queued control shows its changes, under the lock.
    void Apply();

    TSyncLock FLock;
    std::vector<TControl*> FQueued;  // guarded by FLock
    TCoalescedPost FPost;            // lock-free: posts from any thread, taken on the UI thread
};

}  // namespace scrollview
