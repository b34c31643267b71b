// SPDX-License-Identifier: MIT
// A TMMTimer's four published properties survive a write and a read of the
// form description of the root that owns it.
#include <gtest/gtest.h>

#include <string>

#include <scrollview/FormReader.h>
#include <scrollview/FormWriter.h>
#include <scrollview/TMMTimerUnit.h>
#include "FakeTimeService.h"
#include "RecordingMessageBox.h"
#include "TimerHost.h"

using namespace scrollview;

namespace {

struct THostDeleter {
    void operator()(TTimerHost* Host) const { Host->Free(); }
};
using THostPtr = std::unique_ptr<TTimerHost, THostDeleter>;

TEST(TimerStreaming, WritesAllFourPropertiesAndReadsThemBack) {
    TFakeTimeService fake;  // no real event may start
    TRecordingMessageBox boxes;

    THostPtr source(new TTimerHost);
    source->SetName("Host1");
    auto* timer = new TMMTimer(source.get());
    timer->SetName("MMTimer1");
    timer->SetEnabled(false);
    timer->SetResolution(1);
    timer->SetInterval(10);
    timer->SetOnTimer(MakeNotifyEvent<&TTimerHost::TimerTick>(source.get()));

    // No property has a default, so Enabled = False is written too.
    const std::string text = WriteComponent(*source);
    EXPECT_EQ(text,
              "object Host1: TTimerHost\n"
              "  object MMTimer1: TMMTimer\n"
              "    Enabled = False\n"
              "    Resolution = 1\n"
              "    Interval = 10\n"
              "    OnTimer = TimerTick\n"
              "  end\n"
              "end\n");

    RegisterMMTimerClass();
    THostPtr copy(new TTimerHost);
    fake.ClearCalls();
    ReadComponent(*copy, text, "Host1.txt");

    ASSERT_NE(copy->MMTimer1, nullptr);
    EXPECT_EQ(copy->MMTimer1->Owner(), copy.get());
    EXPECT_FALSE(copy->MMTimer1->Enabled());
    EXPECT_EQ(copy->MMTimer1->Resolution(), 1u);
    EXPECT_EQ(copy->MMTimer1->Interval(), 10u);
    EXPECT_EQ(copy->MMTimer1->OnTimer(), MakeNotifyEvent<&TTimerHost::TimerTick>(copy.get()));
    EXPECT_EQ(WriteComponent(*copy), text);

    // Reading went through the accessors and started no event.
    EXPECT_EQ(fake.Calls(), (std::vector<TTimeCall>{{"timeGetDevCaps", {8, 0}},
                                                    {"timeBeginPeriod", {5, 0}},
                                                    {"timeKillEvent", {0, TIMERR_NOCANDO}},
                                                    {"timeEndPeriod", {5, 0}},
                                                    {"timeBeginPeriod", {1, 0}}}))
        << fake.CallsText();
    EXPECT_TRUE(boxes.Entries().empty());
}

}  // namespace
