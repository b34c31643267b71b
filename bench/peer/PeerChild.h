// SPDX-License-Identifier: MIT
#pragma once
// The child side of the peer benchmark: one timer and one workload per
// process, its figures printed as "name value" lines on stdout.
#include <string>

#include "PeerRecorder.h"

namespace peer {

// Starts the named timer (see MakePeerTimer) on the workload, measures
// `Seconds` of it once every timer runs and prints the figures. A timer that
// cannot run it prints one line "skipped: REASON". Returns the exit status.
int RunTimerChild(const std::string& Name, const TWorkload& Work, double Seconds);

// Prints callback_ns: the CPU time of one TRecorder::Tick, the whole work of
// every timer's callback, in a tight loop over `Timers` timers in turn (so
// that with many timers each call touches its own timer's record, as it
// does when the timers fire).
int RunCallbackChild(size_t Timers);

}  // namespace peer
