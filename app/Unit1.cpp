// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include <scrollview/Canvas.h>
#include <scrollview/ClassInfo.h>
#include <scrollview/Format.h>

using namespace scrollview;

// Scrolls a wide background picture through a fixed view by moving a source rectangle one pixel
// per timer tick and copying that part to the screen. FormCreate builds the multimedia timer,
// loads BG.bmp and draws the first view; after that Timer1Timer moves SourceRect and PresentView
// draws it. Button1Click starts and stops the timer chosen by the radio buttons. SourceRect is the
// scroll state that the ticks share.
extern const char kUnit1Form[];

TForm1* Form1 = nullptr;

namespace {
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 356;
}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
    InitInheritedComponent(kUnit1Form, "Unit1.form");
}

void TForm1::FormCreate(TObject* Sender) {
    SetDoubleBuffered(true);
    TimerSetUp();
    ScrollerSetUp();
}

void TForm1::FormDestroy(TObject* Sender) {
    // A tick reads BGBitmap, so the multimedia timer must be gone before the picture is deleted.
    TimerRelease();
    PictureRelease();
}

void TForm1::TimerSetUp() {
    MMTimer1 = new TMMTimer(this);
    MMTimer1->SetOnTimer(MakeNotifyEvent<&TForm1::Timer1Timer>(this));
    MMTimer1->SetResolution(1);
    MMTimer1->SetInterval(10);
}

void TForm1::ScrollerSetUp() {
    BGBitmap = new TBitmap;
    BGBitmap->LoadFromFile("BG.bmp");
    SourceRect = Rect(0, 0, kViewWidth, kViewHeight);
    DestRect = Rect(0, 0, kViewWidth, kViewHeight);
    PresentView();
}

void TForm1::PresentView() {
    Image1->Canvas()->CopyRect(DestRect, BGBitmap->Canvas(), SourceRect);
    Label1->SetCaption(Format("SourceRect.Left = %d", SourceRect.Left));
}

void TForm1::Timer1Timer(TObject* Sender) {
    const int W = BGBitmap->Width();
    // Left and Right move together, so the source stays 800 wide. With a picture 2400 wide, Left
    // climbs to 1600, where Right is 2400, and the next tick goes back to 0. A picture no wider
    // than the view stays at 0.
    if (SourceRect.Left < W - kViewWidth) {
        SourceRect.Left += 1;
        SourceRect.Right += 1;
    } else {
        SourceRect.Left = 0;
        SourceRect.Right = kViewWidth;
    }
    PresentView();
}

void TForm1::Button1Click(TObject* Sender) {
    if (RadioButton1->Checked()) {
        // The test is on the selected timer's own state. If the other one is already running, this
        // click starts a second, and both then step the same SourceRect. With neither radio button
        // checked, a click does nothing.
        if (!Timer1->Enabled()) {
            Button1->SetCaption("STOP");
            Timer1->SetEnabled(true);
        } else {
            Button1->SetCaption("START");
            Timer1->SetEnabled(false);
        }
    } else if (RadioButton2->Checked()) {
        if (!MMTimer1->Enabled()) {
            Button1->SetCaption("STOP");
            MMTimer1->SetEnabled(true);
        } else {
            Button1->SetCaption("START");
            MMTimer1->SetEnabled(false);
        }
    }
}

void TForm1::TimerRelease() {
    if (MMTimer1) {
        MMTimer1->Free();
        // Clearing the pointer makes a repeated call do nothing.
        MMTimer1 = nullptr;
    }
}

void TForm1::PictureRelease() {
    delete BGBitmap;
    BGBitmap = nullptr;
}

const TClassInfo& TForm1::StaticClass() {
    // Built once, on the first call. These strings are the names the form description binds by, so
    // renaming a member means keeping both in step. MMTimer1 is not listed because TimerSetUp
    // creates it.
    static const TClassInfo kInfo = TClassBuilder<TForm1>("TForm1", &TForm::StaticClass())
                                        .Field("Button1", &TForm1::Button1)
                                        .Field("Label1", &TForm1::Label1)
                                        .Field("Timer1", &TForm1::Timer1)
                                        .Field("RadioButton1", &TForm1::RadioButton1)
                                        .Field("RadioButton2", &TForm1::RadioButton2)
                                        .Field("Image1", &TForm1::Image1)
                                        .Method<&TForm1::FormCreate>("FormCreate")
                                        .Method<&TForm1::Timer1Timer>("Timer1Timer")
                                        .Method<&TForm1::Button1Click>("Button1Click")
                                        .Method<&TForm1::FormDestroy>("FormDestroy")
                                        .Build();
    return kInfo;
}
