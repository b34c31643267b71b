// SPDX-License-Identifier: MIT
// TMMTimer driven by small scripts against the fake timer service (device
// range 1..100 ms): each case states the exact service calls, the message
// boxes shown and the state the component ends in.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <scrollview/TMMTimerUnit.h>
#include "FakeTimeService.h"
#include "RecordingMessageBox.h"
#include "TimerHost.h"

using namespace scrollview;

// Readable failure output for the recorded boxes.
void PrintTo(const TRecordingMessageBox::TEntry& Box, std::ostream* Out) {
    *Out << '"' << Box.Caption << ": " << Box.Text << "\" style " << Box.Style;
}

namespace {

// Result recorded for a call the fake turns down: a period outside its range, a kill of an id with
// no live event, or a call armed with FailNext. A failed timeSetEvent shows as id 0 instead.
constexpr uint64_t kRefused = TIMERR_NOCANDO;
// Box texts are compared whole, so the trailing comma belongs to the expected message. These
// strings must stay above kCases, which copies them during static initialization.
const std::string kDeviceRange = "fails to return the timer device capabilities,";
const std::string kBadResolution = "resolution specified in FResolution is out of range";
const std::string kNoEvent = "fails to create timer event";

// The fake service, the recording box and a host that owns the timer. The
// fake refuses the default Interval 1000 (above its range), so scripts that
// start an event set an Interval first.
struct TScene {
    TFakeTimeService Fake;
    TRecordingMessageBox Boxes;
    TTimerHost* Host = new TTimerHost;
    TMMTimer* Timer = nullptr;
    std::vector<TObject*> ReleasedHostSenders;

    // Frees the host only if no step did; a timer still alive goes with its owner. This body runs
    // before the members are destroyed, so the timer's last service calls still find Fake and
    // Boxes alive.
    ~TScene() {
        if (Host) Host->Free();
    }
    const std::vector<TObject*>& Senders() const { return Host ? Host->Senders : ReleasedHostSenders; }
};

using TStep = std::function<void(TScene&)>;

// A step factory only packs an action: the steps are built with kCases, before any scene exists,
// and reach Timer and Host through S when the test runs them. Create must come before a step that
// uses Timer.
TStep Create() {
    return [](TScene& S) { S.Timer = new TMMTimer(S.Host); };
}
TStep Destroy() {
    return [](TScene& S) {
        S.Timer->Free();
        // The test takes a null Timer to mean released, and a script may go on with steps such as
        // Advance that need only the fake.
        S.Timer = nullptr;
    };
}
// True starts an event unless one is held, so a repeat makes no call after a success but tries
// again after a failed start. False goes to timeKillEvent even while the timer is off, with id 0.
TStep Enable(bool Value) {
    return [Value](TScene& S) { S.Timer->SetEnabled(Value); };
}
// The cases expect an End with the old value and then a Begin with the clamped new one, even while
// an event runs.
TStep SetResolution(uint32_t Value) {
    return [Value](TScene& S) { S.Timer->SetResolution(Value); };
}
TStep SetInterval(uint32_t Value) {
    return [Value](TScene& S) { S.Timer->SetInterval(Value); };
}
// Arms a single failure of the named call; later calls of that name are judged normally again. The
// step keeps the bare pointer, so pass a string literal.
TStep FailNext(const char* Op) {
    return [Op](TScene& S) { S.Fake.FailNext(Op); };
}
TStep Bind() {
    return [](TScene& S) { S.Timer->SetOnTimer(MakeNotifyEvent<&TTimerHost::TimerTick>(S.Host)); };
}
TStep Unbind() {
    return [](TScene& S) { S.Timer->SetOnTimer({}); };
}
// Fires a live event once per period: with a period of 10 ms, Advance(30) gives three ticks, and a
// TickEvent(1) after it makes four.
TStep Advance(uint32_t Ms) {
    return [Ms](TScene& S) { S.Fake.AdvanceBy(Ms); };
}
// One callback of a live event outside its schedule.
TStep TickEvent(uint32_t Id) {
    return [Id](TScene& S) { ASSERT_TRUE(S.Fake.Tick(Id)) << "no live event " << Id; };
}
TStep FreeHost() {
    return [](TScene& S) {
        // The senders are copied before Free destroys their list. The host takes the timer along,
        // so both pointers are cleared; a stale Host would be freed again in ~TScene.
        S.ReleasedHostSenders = S.Host->Senders;
        S.Host->Free();
        S.Host = nullptr;
        S.Timer = nullptr;
    };
}

TTimeCall Caps(uint64_t Result = 0) {
    return {"timeGetDevCaps", {8, Result}};
}
TTimeCall Begin(uint64_t Ms, uint64_t Result = 0) {
    return {"timeBeginPeriod", {Ms, Result}};
}
TTimeCall End(uint64_t Ms, uint64_t Result = 0) {
    return {"timeEndPeriod", {Ms, Result}};
}
// The last number is the id handed back: 0 for a failed start, otherwise counted up from 1 and not
// reused, so a second start after a kill expects id 2.
TTimeCall SetEvent(uint64_t Delay, uint64_t Resolution, uint64_t Id) {
    return {"timeSetEvent", {Delay, Resolution, TIME_PERIODIC, Id}};
}
// Kill(0, kRefused) is the trace of stopping a timer that holds no event; the cases expect no
// message box for it.
TTimeCall Kill(uint64_t Id, uint64_t Result = 0) {
    return {"timeKillEvent", {Id, Result}};
}

struct TState {
    bool Enabled;
    uint32_t Resolution;
    uint32_t Interval;
    // Counted in the fake, not asked of the component, which lets a case state Enabled true with
    // no event behind it after a failed start.
    size_t LiveEvents;
};

// The cases use designated initializers, so they must name the fields in this order, and a field
// left out takes its default: no boxes, no live component, no ticks.
struct TCase {
    const char* Name;
    std::vector<TStep> Script;
    std::vector<TTimeCall> Calls;
    std::vector<std::string> Boxes = {};  // texts, each with the caption "TMMTimer Error" and MB_OK
    std::optional<TState> Final = {};     // none when the script releases the component
    size_t Ticks = 0;                     // OnTimer calls, each with Sender nullptr
};

// Two cases are worth tracing. After a failed timeGetDevCaps the range is 0 to 0: creation still
// begins 5, but 50 and 0 both become 0, and the four refused calls on period 0 give one box each.
// In WritesWhileRunningApplyOnNextStart, Interval 20 makes no call and Resolution 2 swaps the
// period at once, yet event 1 runs on until Enable(false) kills it; the next start uses 20 and 2.
const std::vector<TCase> kCases = {
    {.Name = "CreateThenDestroy",
     .Script = {Create(), Destroy()},
     .Calls = {Caps(), Begin(5), Kill(0, kRefused), End(5)}},
    {.Name = "CreatedOffWithDefaults",
     .Script = {Create()},
     .Calls = {Caps(), Begin(5)},
     .Final = TState{false, 5, 1000, 0}},
    {.Name = "DeviceCapsFailureReported",
     .Script = {FailNext("timeGetDevCaps"), Create()},
     .Calls = {Caps(kRefused), Begin(5)},
     .Boxes = {kDeviceRange},
     .Final = TState{false, 5, 1000, 0}},
    {.Name = "DeviceCapsFailureMakesEveryResolutionZero",
     .Script = {FailNext("timeGetDevCaps"), Create(), SetResolution(50), SetResolution(0), Destroy()},
     .Calls = {Caps(kRefused), Begin(5), End(5), Begin(0, kRefused), End(0, kRefused), Begin(0, kRefused),
               Kill(0, kRefused), End(0, kRefused)},
     .Boxes = {kDeviceRange, kBadResolution, kBadResolution, kBadResolution, kBadResolution}},
    {.Name = "BeginFailsAtCreationNextEndUsesRefusedValue",
     .Script = {FailNext("timeBeginPeriod"), Create(), SetResolution(20)},
     .Calls = {Caps(), Begin(5, kRefused), End(5, kRefused), Begin(20)},
     .Boxes = {kBadResolution, kBadResolution},
     .Final = TState{false, 20, 1000, 0}},
    {.Name = "BeginFailsInWriteKeepsRefusedValue",
     .Script = {Create(), FailNext("timeBeginPeriod"), SetResolution(20)},
     .Calls = {Caps(), Begin(5), End(5), Begin(20, kRefused)},
     .Boxes = {kBadResolution},
     .Final = TState{false, 20, 1000, 0}},
    {.Name = "BeginFailsInWriteNextEndUsesRefusedValue",
     .Script = {Create(), FailNext("timeBeginPeriod"), SetResolution(20), SetResolution(30)},
     .Calls = {Caps(), Begin(5), End(5), Begin(20, kRefused), End(20, kRefused), Begin(30)},
     .Boxes = {kBadResolution, kBadResolution},
     .Final = TState{false, 30, 1000, 0}},
    {.Name = "EndFailsInWriteGoesOn",
     .Script = {Create(), FailNext("timeEndPeriod"), SetResolution(10)},
     .Calls = {Caps(), Begin(5), End(5, kRefused), Begin(10)},
     .Boxes = {kBadResolution},
     .Final = TState{false, 10, 1000, 0}},
    {.Name = "EndFailsAtDestructionGoesOn",
     .Script = {Create(), SetInterval(10), Enable(true), FailNext("timeEndPeriod"), Destroy()},
     .Calls = {Caps(), Begin(5), SetEvent(10, 5, 1), Kill(1), End(5, kRefused)},
     .Boxes = {kBadResolution}},
    {.Name = "SetEventFailsEnabledWithoutEvent",
     .Script = {Create(), FailNext("timeSetEvent"), Enable(true)},
     .Calls = {Caps(), Begin(5), SetEvent(1000, 5, 0)},
     .Boxes = {kNoEvent},
     .Final = TState{true, 5, 1000, 0}},
    {.Name = "SetEventFailureThenTrueTriesAgain",
     .Script = {Create(), SetInterval(10), FailNext("timeSetEvent"), Enable(true), Enable(true)},
     .Calls = {Caps(), Begin(5), SetEvent(10, 5, 0), SetEvent(10, 5, 1)},
     .Boxes = {kNoEvent},
     .Final = TState{true, 5, 10, 1}},
    {.Name = "SetEventFailureThenFalseKillsZero",
     .Script = {Create(), FailNext("timeSetEvent"), Enable(true), Enable(false)},
     .Calls = {Caps(), Begin(5), SetEvent(1000, 5, 0), Kill(0, kRefused)},
     .Boxes = {kNoEvent},
     .Final = TState{false, 5, 1000, 0}},
    {.Name = "ResolutionZeroClampsToMin",
     .Script = {Create(), SetResolution(0)},
     .Calls = {Caps(), Begin(5), End(5), Begin(1)},
     .Final = TState{false, 1, 1000, 0}},
    {.Name = "ResolutionAtMinKept",
     .Script = {Create(), SetResolution(1)},
     .Calls = {Caps(), Begin(5), End(5), Begin(1)},
     .Final = TState{false, 1, 1000, 0}},
    {.Name = "ResolutionInRangeKept",
     .Script = {Create(), SetResolution(50)},
     .Calls = {Caps(), Begin(5), End(5), Begin(50)},
     .Final = TState{false, 50, 1000, 0}},
    {.Name = "ResolutionAboveMaxClampsToMax",
     .Script = {Create(), SetResolution(500)},
     .Calls = {Caps(), Begin(5), End(5), Begin(100)},
     .Final = TState{false, 100, 1000, 0}},
    {.Name = "EnabledTrueTwiceMakesOneEvent",
     .Script = {Create(), SetInterval(10), Enable(true), Enable(true)},
     .Calls = {Caps(), Begin(5), SetEvent(10, 5, 1)},
     .Final = TState{true, 5, 10, 1}},
    {.Name = "EnabledFalseWhileOffKillsZero",
     .Script = {Create(), Enable(false)},
     .Calls = {Caps(), Begin(5), Kill(0, kRefused)},
     .Final = TState{false, 5, 1000, 0}},
    {.Name = "EnabledFalseKillsRunningEvent",
     .Script = {Create(), SetInterval(10), Enable(true), Enable(false)},
     .Calls = {Caps(), Begin(5), SetEvent(10, 5, 1), Kill(1)},
     .Final = TState{false, 5, 10, 0}},
    {.Name = "WritesWhileRunningApplyOnNextStart",
     .Script = {Create(), SetInterval(10), Enable(true), SetInterval(20), SetResolution(2), Enable(false),
                Enable(true)},
     .Calls = {Caps(), Begin(5), SetEvent(10, 5, 1), End(5), Begin(2), Kill(1), SetEvent(20, 2, 2)},
     .Final = TState{true, 2, 20, 1}},
    {.Name = "RunningEventKeepsItsPeriod",
     .Script = {Create(), Bind(), SetInterval(10), Enable(true), SetInterval(20), Advance(40)},
     .Calls = {Caps(), Begin(5), SetEvent(10, 5, 1)},
     .Final = TState{true, 5, 20, 1},
     .Ticks = 4},
    {.Name = "TickRaisesOnTimerWithNoSender",
     .Script = {Create(), Bind(), SetInterval(10), Enable(true), Advance(30), TickEvent(1)},
     .Calls = {Caps(), Begin(5), SetEvent(10, 5, 1)},
     .Final = TState{true, 5, 10, 1},
     .Ticks = 4},
    {.Name = "UnboundTickDoesNothing",
     .Script = {Create(), Bind(), SetInterval(10), Enable(true), Advance(10), Enable(false), Unbind(), Enable(true),
                Advance(30), TickEvent(2)},
     .Calls = {Caps(), Begin(5), SetEvent(10, 5, 1), Kill(1), SetEvent(10, 5, 2)},
     .Final = TState{true, 5, 10, 1},
     .Ticks = 1},
    {.Name = "DestroyKillsRunningEvent",
     .Script = {Create(), Bind(), SetInterval(10), Enable(true), Advance(10), Destroy(), Advance(30)},
     .Calls = {Caps(), Begin(5), SetEvent(10, 5, 1), Kill(1), End(5)},
     .Ticks = 1},
    {.Name = "OwnerReleaseReleasesTimer",
     .Script = {Create(), Bind(), SetInterval(10), Enable(true), Advance(10), FreeHost(), Advance(30)},
     .Calls = {Caps(), Begin(5), SetEvent(10, 5, 1), Kill(1), End(5)},
     .Ticks = 1},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name for the parameter
// instead of a dump of the struct.
void PrintTo(const TCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class TimerScriptTest : public testing::TestWithParam<TCase> {};

TEST_P(TimerScriptTest, MakesExactlyTheseCallsAndReports) {
    const TCase& c = GetParam();
    TScene s;
    for (const TStep& step : c.Script) {
        step(s);
        // An ASSERT inside a step returns only from its lambda, so the loop has to stop the script
        // itself.
        if (HasFatalFailure()) return;
    }

    EXPECT_EQ(s.Fake.Calls(), c.Calls) << "calls made:\n" << s.Fake.CallsText();

    std::vector<TRecordingMessageBox::TEntry> boxes;
    for (const std::string& text : c.Boxes) boxes.push_back({text, "TMMTimer Error", MB_OK});
    EXPECT_EQ(s.Boxes.Entries(), boxes);

    // One null per expected tick, so this checks the number of ticks and their Sender together;
    // with Ticks 0 the list must be empty.
    EXPECT_EQ(s.Senders(), std::vector<TObject*>(c.Ticks, nullptr));

    if (c.Final) {
        // Fatal, since the lines below dereference Timer.
        ASSERT_NE(s.Timer, nullptr) << "the case expects a live component";
        EXPECT_EQ(s.Timer->Enabled(), c.Final->Enabled);
        EXPECT_EQ(s.Timer->Resolution(), c.Final->Resolution);
        EXPECT_EQ(s.Timer->Interval(), c.Final->Interval);
        EXPECT_EQ(s.Fake.LiveEvents().size(), c.Final->LiveEvents);
    } else {
        ASSERT_EQ(s.Timer, nullptr) << "the case expects the component released";
        EXPECT_TRUE(s.Fake.LiveEvents().empty());
    }
    // The owner's list holds the component exactly while it lives.
    if (s.Host) {
        EXPECT_EQ(s.Host->ComponentCount(), s.Timer ? 1 : 0);
    }
}

// The case name becomes the last part of the test's full name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Fake, TimerScriptTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

}  // namespace
