// SPDX-License-Identifier: MIT
#include "Form1Fixture.h"

namespace {

// One step of a user's session: choose a radio button (1 or 2, 0 for none),
// then click the push button, then what should hold.
struct Step {
    int choose;
    const char* caption;
    bool timer1On;
    bool mmTimerOn;
};

struct SessionCase {
    const char* name;
    std::vector<Step> steps;
};

class TimerControlTest : public Form1Test, public ::testing::WithParamInterface<SessionCase> {
protected:
    void Choose(int radio) {
        if (radio == 1) Form1->RadioButton1->SetChecked(true);
        if (radio == 2) Form1->RadioButton2->SetChecked(true);
    }
};

TEST_P(TimerControlTest, ButtonWorksOnTheTimerChosenAtThatMoment) {
    Create(TestPicture(1600, 356));
    int step = 0;
    for (const Step& s : GetParam().steps) {
        ++step;
        Choose(s.choose);
        Form1->Button1->Click();
        EXPECT_EQ(Form1->Button1->Caption(), s.caption) << "step " << step;
        EXPECT_EQ(Form1->Timer1->Enabled(), s.timer1On) << "step " << step;
        EXPECT_EQ(Form1->MMTimer1->Enabled(), s.mmTimerOn) << "step " << step;
        EXPECT_EQ(fake.LiveEvents().size(), s.mmTimerOn ? 1u : 0u) << "step " << step;
    }
    EXPECT_TRUE(boxes.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, TimerControlTest,
    ::testing::Values(SessionCase{"NeitherChosen", {{0, "Button1", false, false}, {0, "Button1", false, false}}},
                      SessionCase{"TimerStartStop", {{1, "STOP", true, false}, {1, "START", false, false}}},
                      SessionCase{"MMTimerStartStop", {{2, "STOP", false, true}, {2, "START", false, false}}},
                      SessionCase{"BothRunThenEachStops",
                                  {{1, "STOP", true, false},
                                   {2, "STOP", true, true},
                                   {2, "START", true, false},
                                   {1, "START", false, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Form1Test, MMTimerClickedTwiceMakesOneEventAndKillsIt) {
    Create(TestPicture(1600, 356));
    fake.ClearCalls();
    Form1->RadioButton2->SetChecked(true);
    Form1->Button1->Click();
    ASSERT_EQ(fake.LiveEvents().size(), 1u);
    const uint32_t id = fake.LiveEvents()[0].Id;
    fake.AdvanceBy(30);
    EXPECT_EQ(Form1->SourceRect.Left, 3) << "three ticks of 10 ms";
    Form1->Button1->Click();
    EXPECT_EQ(fake.Calls(),
              (std::vector<TTimeCall>{{"timeSetEvent", {10, 1, TIME_PERIODIC, id}}, {"timeKillEvent", {id, 0}}}));
    fake.AdvanceBy(30);
    EXPECT_EQ(Form1->SourceRect.Left, 3) << "no tick after the stop";
}

TEST_F(Form1Test, AFailedEventCreationIsReportedAndTheNextClickLeavesTheTimerReady) {
    Create(TestPicture(1600, 356));
    Form1->RadioButton2->SetChecked(true);
    fake.FailNext("timeSetEvent");
    Form1->Button1->Click();
    EXPECT_EQ(boxes.Entries(),
              (std::vector<TRecordingMessageBox::TEntry>{{"fails to create timer event", "TMMTimer Error", MB_OK}}));
    EXPECT_EQ(Form1->Button1->Caption(), "STOP");
    EXPECT_TRUE(Form1->MMTimer1->Enabled());
    EXPECT_TRUE(fake.LiveEvents().empty());

    Form1->Button1->Click();
    EXPECT_EQ(Form1->Button1->Caption(), "START");
    EXPECT_FALSE(Form1->MMTimer1->Enabled());
    Form1->Button1->Click();
    EXPECT_EQ(Form1->Button1->Caption(), "STOP");
    EXPECT_EQ(fake.LiveEvents().size(), 1u) << "tries again";
}

TEST_F(Form1Test, ClosingWhileTheMultimediaTimerRunsKillsItsEventAndGivesBackItsResolution) {
    Create(TestPicture(1600, 356));
    Form1->RadioButton2->SetChecked(true);
    Form1->Button1->Click();
    const uint32_t id = fake.LiveEvents().at(0).Id;
    fake.ClearCalls();
    Form1->Free();
    Form1 = nullptr;
    EXPECT_EQ(fake.Calls(), (std::vector<TTimeCall>{{"timeKillEvent", {id, 0}}, {"timeEndPeriod", {1, 0}}}));
    EXPECT_EQ(fake.PeriodRequests(1), 0u);
    EXPECT_EQ(fake.PeriodRequests(5), 0u);
    fake.AdvanceBy(50);  // nothing left to tick
}

}  // namespace
