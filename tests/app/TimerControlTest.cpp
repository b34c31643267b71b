// SPDX-License-Identifier: MIT
#include "Form1Fixture.h"

namespace {

// One step of a user's session: choose a radio button (1 or 2, 0 for none),
// then click the push button, then what should hold.
struct TStep {
    int Choose;
    const char* Caption;
    bool Timer1On;
    bool MmTimerOn;
};

// Steps share one window, so each starts from the state the previous one left.
struct TSessionCase {
    const char* Name;
    std::vector<TStep> Steps;
};

class TimerControlTest : public Form1Test, public ::testing::WithParamInterface<TSessionCase> {
protected:
    // With 0 the earlier choice stays in force; at the start of a session that means neither
    // button is checked.
    void Choose(int Radio) {
        if (Radio == 1) Form1->RadioButton1->SetChecked(true);
        if (Radio == 2) Form1->RadioButton2->SetChecked(true);
    }
};

TEST_P(TimerControlTest, ButtonWorksOnTheTimerChosenAtThatMoment) {
    Create(TestPicture(1600, 356));
    int step = 0;
    for (const TStep& s : GetParam().Steps) {
        ++step;
        Choose(s.Choose);
        Form1->Button1->Click();
        EXPECT_EQ(Form1->Button1->Caption(), s.Caption) << "step " << step;
        EXPECT_EQ(Form1->Timer1->Enabled(), s.Timer1On) << "step " << step;
        EXPECT_EQ(Form1->MMTimer1->Enabled(), s.MmTimerOn) << "step " << step;
        // Enabled is the component's own view; the service must agree by holding one event while
        // the multimedia timer runs and none otherwise. Timer1 adds nothing to this count.
        EXPECT_EQ(FFake.LiveEvents().size(), s.MmTimerOn ? 1u : 0u) << "step " << step;
    }
    EXPECT_TRUE(FBoxes.Entries().empty());
}

// The caption follows the timer just clicked, not whether something still runs: in the last
// session step 3 shows START while Timer1 is still on.
INSTANTIATE_TEST_SUITE_P(
    Sessions, TimerControlTest,
    ::testing::Values(TSessionCase{"NeitherChosen", {{0, "Button1", false, false}, {0, "Button1", false, false}}},
                      TSessionCase{"TimerStartStop", {{1, "STOP", true, false}, {1, "START", false, false}}},
                      TSessionCase{"MMTimerStartStop", {{2, "STOP", false, true}, {2, "START", false, false}}},
                      TSessionCase{"BothRunThenEachStops",
                                   {{1, "STOP", true, false},
                                    {2, "STOP", true, true},
                                    {2, "START", true, false},
                                    {1, "START", false, false}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Form1Test, MMTimerClickedTwiceMakesOneEventAndKillsIt) {
    Create(TestPicture(1600, 356));
    // Drops the calls logged during creation, so the comparison below sees only the start and the
    // stop.
    FFake.ClearCalls();
    Form1->RadioButton2->SetChecked(true);
    Form1->Button1->Click();
    ASSERT_EQ(FFake.LiveEvents().size(), 1u);
    // Read the id while the event is live; after the stop it is no longer listed.
    const uint32_t id = FFake.LiveEvents()[0].Id;
    // The clock stops at 10, 20 and 30 ms on the way, and each tick moves the view by one pixel.
    FFake.AdvanceBy(30);
    EXPECT_EQ(Form1->SourceRect.Left, 3) << "three ticks of 10 ms";
    Form1->Button1->Click();
    EXPECT_EQ(FFake.Calls(),
              (std::vector<TTimeCall>{{"timeSetEvent", {10, 1, TIME_PERIODIC, id}}, {"timeKillEvent", {id, 0}}}));
    FFake.AdvanceBy(30);
    EXPECT_EQ(Form1->SourceRect.Left, 3) << "no tick after the stop";
}

// A failed start leaves the timer enabled without an event. The second click is therefore a stop,
// and only the third asks the service again; it succeeds because FailNext covers a single call.
TEST_F(Form1Test, AFailedEventCreationIsReportedAndTheNextClickLeavesTheTimerReady) {
    Create(TestPicture(1600, 356));
    Form1->RadioButton2->SetChecked(true);
    FFake.FailNext("timeSetEvent");
    Form1->Button1->Click();
    EXPECT_EQ(FBoxes.Entries(),
              (std::vector<TRecordingMessageBox::TEntry>{{"fails to create timer event", "TMMTimer Error", MB_OK}}));
    EXPECT_EQ(Form1->Button1->Caption(), "STOP");
    EXPECT_TRUE(Form1->MMTimer1->Enabled());
    EXPECT_TRUE(FFake.LiveEvents().empty());

    Form1->Button1->Click();
    EXPECT_EQ(Form1->Button1->Caption(), "START");
    EXPECT_FALSE(Form1->MMTimer1->Enabled());
    Form1->Button1->Click();
    EXPECT_EQ(Form1->Button1->Caption(), "STOP");
    EXPECT_EQ(FFake.LiveEvents().size(), 1u) << "tries again";
}

TEST_F(Form1Test, ClosingWhileTheMultimediaTimerRunsKillsItsEventAndGivesBackItsResolution) {
    Create(TestPicture(1600, 356));
    Form1->RadioButton2->SetChecked(true);
    Form1->Button1->Click();
    const uint32_t id = FFake.LiveEvents().at(0).Id;
    FFake.ClearCalls();
    Form1->Free();
    // TearDown frees a non-null Form1, so clearing it prevents a second Free.
    Form1 = nullptr;
    // Order matters in this comparison: the event is killed before the 1 ms period is given back.
    EXPECT_EQ(FFake.Calls(), (std::vector<TTimeCall>{{"timeKillEvent", {id, 0}}, {"timeEndPeriod", {1, 0}}}));
    EXPECT_EQ(FFake.PeriodRequests(1), 0u);
    EXPECT_EQ(FFake.PeriodRequests(5), 0u);
    // An event that was still live would call into the freed form here.
    FFake.AdvanceBy(50);  // nothing left to tick
}

}  // namespace
