// SPDX-License-Identifier: MIT
#pragma once
// The timers the peer benchmark runs, each in a child process of its own.
#include <memory>
#include <string>

#include "PeerRecorder.h"

namespace peer {

// Starts one workload's timers on a thread that then ticks them until the
// process ends. Each timer i is started so that its grid points fall at
// about Origin + i * period / count + k * period, as close as the timer's
// interface lets us say; it sets each timer's BaseNs to the grid it was
// actually given, and the recorder's origin.
class TPeerTimer {
public:
    virtual ~TPeerTimer() = default;
    // Returns once every timer runs: "" then, or why this timer cannot run
    // the workload (the run is then reported as skipped).
    virtual std::string Start(TRecorder& Rec, const TWorkload& Work) = 0;
};

// One maker per timer; clock_nanosleep runs one timer only.
std::unique_ptr<TPeerTimer> MakeOursTimer();
std::unique_ptr<TPeerTimer> MakeLibuvTimer();
std::unique_ptr<TPeerTimer> MakeAsioTimer();
std::unique_ptr<TPeerTimer> MakeGlibTimer();
std::unique_ptr<TPeerTimer> MakeSdlTimer();
std::unique_ptr<TPeerTimer> MakeTimerfdTimer();
std::unique_ptr<TPeerTimer> MakeNanosleepTimer();

}  // namespace peer
