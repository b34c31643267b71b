// SPDX-License-Identifier: MIT
#pragma once
// One entry of the fake service's call log: the function's name, then its
// numeric arguments in order (pointers left out), then its result.
//
//   {"timeGetDevCaps",  {size, result}}                       timeGetDevCaps(8) -> 0
//   {"timeBeginPeriod", {ms, result}}                         timeBeginPeriod(5) -> 0
//   {"timeEndPeriod",   {ms, result}}                         timeEndPeriod(5) -> 97
//   {"timeSetEvent",    {delay, resolution, kind, id}}        timeSetEvent(10, 1, 1) -> 1
//   {"timeKillEvent",   {id, result}}                         timeKillEvent(0) -> 97
//
// Tests compare whole logs: EXPECT_EQ(fake.Calls(), (std::vector<TTimeCall>{...})).
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace scrollview {

struct TTimeCall {
    std::string Op;
    std::vector<uint64_t> Values;  // arguments, then the result last

    bool operator==(const TTimeCall&) const = default;
    // "name(arg, arg) -> result"
    std::string ToString() const;
};

std::ostream& operator<<(std::ostream& Out, const TTimeCall& Call);

}  // namespace scrollview
