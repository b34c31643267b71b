// SPDX-License-Identifier: MIT
#include <QWidget>

#include "Form1Fixture.h"

namespace {

// Checks the window as it stands right after creation, before a click or a tick. Both tests call
// Create with a 1600 x 356 picture and then only read state. The first compares geometry,
// captions, focus order and event bindings; the second reads the multimedia timer's settings and
// the calls logged by the fake service, which the fixture installs before the form exists.
TEST_F(Form1Test, TheWindowAndItsControlsStandWhereTheDescriptionPutsThem) {
    Create(TestPicture(1600, 356));
    EXPECT_EQ(Form1->Name(), "Form1");
    EXPECT_EQ(Form1->Caption(), "Form1");
    EXPECT_EQ((std::vector<int>{Form1->Left(), Form1->Top(), Form1->Width(), Form1->Height()}),
              (std::vector<int>{455, 127, 894, 501}));
    EXPECT_EQ(Form1->Color(), clBtnFace);
    EXPECT_EQ(Form1->FontName(), "MS Sans Serif");
    EXPECT_EQ(Form1->FontHeight(), -11);
    EXPECT_TRUE(Form1->DoubleBuffered()) << "switched on by FormCreate";

    struct TExpected {
        TControl* Control;
        int Left, Top, Width, Height;
        const char* Caption;
    };
    for (const TExpected& e :
         {TExpected{Form1->Image1, 36, 16, 800, 356, ""}, TExpected{Form1->Button1, 52, 404, 75, 25, "Button1"},
          TExpected{Form1->RadioButton1, 164, 396, 113, 17, "Timer"},
          TExpected{Form1->RadioButton2, 164, 424, 113, 17, "MMTimer"}}) {
        // The assertion ends the test here on a null control, before the lines below dereference
        // it.
        ASSERT_NE(e.Control, nullptr);
        EXPECT_EQ(e.Control->Parent(), Form1);
        EXPECT_EQ((std::vector<int>{e.Control->Left(), e.Control->Top(), e.Control->Width(), e.Control->Height()}),
                  (std::vector<int>{e.Left, e.Top, e.Width, e.Height}))
            << e.Control->Name();
        EXPECT_EQ(e.Control->Caption(), e.Caption) << e.Control->Name();
    }
    // The label is compared by position alone, so it stays out of the table, which also checks
    // sizes.
    EXPECT_EQ(Form1->Label1->Left(), 388);
    EXPECT_EQ(Form1->Label1->Top(), 408);
    EXPECT_EQ((std::vector<int>{Form1->Button1->TabOrder(), Form1->RadioButton1->TabOrder(),
                                Form1->RadioButton2->TabOrder()}),
              (std::vector<int>{0, 1, 2}));
    // The tab order numbers above are the components' own; this follows the Qt widgets, which
    // decide where the Tab key really goes.
    EXPECT_EQ(Form1->Button1->Widget()->nextInFocusChain(), Form1->RadioButton1->Widget());
    EXPECT_EQ(Form1->RadioButton1->Widget()->nextInFocusChain(), Form1->RadioButton2->Widget());
    EXPECT_FALSE(Form1->RadioButton1->Checked());
    EXPECT_FALSE(Form1->RadioButton2->Checked());

    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_EQ(Form1->Timer1->Interval(), 1u);
    EXPECT_EQ(Form1->Timer1->OnTimer(), MakeNotifyEvent<&TForm1::Timer1Timer>(Form1));
    EXPECT_EQ(Form1->Button1->OnClick(), MakeNotifyEvent<&TForm1::Button1Click>(Form1));
    EXPECT_EQ(Form1->OnCreate(), MakeNotifyEvent<&TForm1::FormCreate>(Form1));
    EXPECT_EQ(Form1->OnDestroy(), MakeNotifyEvent<&TForm1::FormDestroy>(Form1));
}

TEST_F(Form1Test, TheMultimediaTimerIsSetUpOffAtTenMillisecondsWithOneMillisecondResolution) {
    Create(TestPicture(1600, 356));
    ASSERT_NE(Form1->MMTimer1, nullptr);
    EXPECT_EQ(Form1->MMTimer1->Owner(), Form1);
    EXPECT_FALSE(Form1->MMTimer1->Enabled());
    EXPECT_EQ(Form1->MMTimer1->Interval(), 10u);
    EXPECT_EQ(Form1->MMTimer1->Resolution(), 1u);
    EXPECT_EQ(Form1->MMTimer1->OnTimer(), MakeNotifyEvent<&TForm1::Timer1Timer>(Form1));
    // The log runs from the fixture's construction, so it holds what creating the form did: the 5
    // ms period is requested and given back, and the 1 ms period stays held until the form closes.
    // Comparing the whole log also shows that no timeSetEvent is made while the timer is off.
    EXPECT_EQ(FFake.Calls(), (std::vector<TTimeCall>{{"timeGetDevCaps", {8, 0}},
                                                     {"timeBeginPeriod", {5, 0}},
                                                     {"timeEndPeriod", {5, 0}},
                                                     {"timeBeginPeriod", {1, 0}}}));
}

}  // namespace
