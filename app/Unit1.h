// SPDX-License-Identifier: MIT
#pragma once
#include <scrollview/Bitmap.h>
#include <scrollview/Button.h>
#include <scrollview/Form.h>
#include <scrollview/Label.h>
#include <scrollview/PaintBox.h>
#include <scrollview/RadioButton.h>
#include <scrollview/Rect.h>
#include <scrollview/TMMTimerUnit.h>
#include <scrollview/Timer.h>

using namespace scrollview;

// The main window: a fixed 800 x 356 view scrolling through the background
// picture, driven by the message timer, the multimedia timer, or both.
class TForm1 : public TForm {
public:
    // Published: bound by name from the form description.
    TButton* Button1 = nullptr;
    TLabel* Label1 = nullptr;
    TTimer* Timer1 = nullptr;
    TRadioButton* RadioButton1 = nullptr;
    TRadioButton* RadioButton2 = nullptr;
    TPaintBox* Image1 = nullptr;
    void FormCreate(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void Button1Click(TObject* Sender);
    void FormDestroy(TObject* Sender);

    // Set at run time.
    TMMTimer* MMTimer1 = nullptr;
    TBitmap* BGBitmap = nullptr;
    TRect SourceRect{};
    TRect DestRect{};

    explicit TForm1(TComponent* Owner);

    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

private:
    void TimerSetUp();
    void ScrollerSetUp();
    void PresentView();
    void TimerRelease();
    void PictureRelease();
};

extern TForm1* Form1;
