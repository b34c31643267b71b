// SPDX-License-Identifier: MIT
#include "internal/HandOver.h"

#include <QEvent>
#include <algorithm>
#include <mutex>

#include <scrollview/Control.h>

namespace scrollview {

void THandOver::Queue(TControl* AControl) {
    if (std::find(FQueued.begin(), FQueued.end(), AControl) == FQueued.end()) FQueued.push_back(AControl);
    FPost.Post(this, kHandOverEvent);
}

void THandOver::Forget(TControl* AControl) {
    std::erase(FQueued, AControl);
}

bool THandOver::event(QEvent* AEvent) {
    FPost.Received();
    if (AEvent->type() != kHandOverEvent) return QObject::event(AEvent);
    // Taken before the queue is read: a change queued from here on posts again.
    FPost.Taken();
    Apply();
    return true;
}

void THandOver::Apply() {
    std::lock_guard guard(FLock);
    for (TControl* control : FQueued) control->ApplyHandOver();
    FQueued.clear();
}

}  // namespace scrollview
