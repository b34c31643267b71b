// SPDX-License-Identifier: MIT
#include "TimerHost.h"

// Builds the class description on first use, registering the field and the tick method by name;
// later calls return the same object.
const TClassInfo& TTimerHost::StaticClass() {
    static const TClassInfo kInfo = TClassBuilder<TTimerHost>("TTimerHost", &TComponent::StaticClass())
                                        .Field("MMTimer1", &TTimerHost::MMTimer1)
                                        .Method<&TTimerHost::TimerTick>("TimerTick")
                                        .Build();
    return kInfo;
}
