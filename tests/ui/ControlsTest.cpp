// SPDX-License-Identifier: MIT
#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QWidget>
#include <thread>

#include <scrollview/Button.h>
#include <scrollview/Label.h>
#include <scrollview/RadioButton.h>
#include "UiFixture.h"

using namespace scrollview;

namespace {

using ControlsTest = UiTest;

TEST_F(ControlsTest, FormPlacesItselfAndItsControls) {
    FForm->SetBounds(455, 127, 894, 501);
    FForm->SetCaption("Form1");
    TButton* button = Add<TButton>(52, 404, 75, 25);
    EXPECT_EQ(FForm->Widget()->pos(), QPoint(455, 127));
    EXPECT_EQ(FForm->Widget()->size(), QSize(894, 501));
    EXPECT_EQ(FForm->Widget()->windowTitle(), "Form1");
    // The geometry is relative to the form's widget, the button's parent, so the form's own
    // position of 455, 127 does not enter into it.
    EXPECT_EQ(button->Widget()->geometry(), QRect(52, 404, 75, 25));
    EXPECT_EQ(button->Widget()->parentWidget(), FForm->Widget());
    EXPECT_EQ(FForm->Widget()->palette().color(QPalette::Window), QColor(240, 240, 240));
}

TEST_F(ControlsTest, RadioButtonsWithOneParentExcludeEachOther) {
    auto* a = Add<TRadioButton>(0, 0, 100, 17);
    auto* b = Add<TRadioButton>(0, 20, 100, 17);
    EXPECT_FALSE(a->Checked());
    EXPECT_FALSE(b->Checked());
    a->SetChecked(true);
    EXPECT_TRUE(a->Checked());
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    // A Qt auto-exclusive button ignores setChecked(false) while it is the checked one; SetChecked
    // must still clear it, leaving none of the group checked.
    b->SetChecked(false);
    EXPECT_FALSE(b->Checked());
}

TEST_F(ControlsTest, ButtonClickRaisesOnClickWithTheButtonAsSender) {
    struct TSink : TComponent {
        using TComponent::TComponent;
        // Stays null unless the handler runs, so the last check covers both that the event was
        // raised and who sent it.
        TObject* Sender = nullptr;
        void Clicked(TObject* S) { Sender = S; }
    } sink(nullptr);
    auto* button = Add<TButton>(0, 0, 75, 25);
    button->SetOnClick(MakeNotifyEvent<&TSink::Clicked>(&sink));
    // Goes through Qt's own click path, as a user's click would, instead of calling the handler
    // directly. The cast relies on the button's widget being a QAbstractButton.
    static_cast<QAbstractButton*>(button->Widget())->click();
    EXPECT_EQ(sink.Sender, button);
}

TEST_F(ControlsTest, LabelSizesItselfToItsText) {
    auto* label = Add<TLabel>(388, 408, 32, 13);
    label->SetCaption("SourceRect.Left = 1234");
    const QFontMetrics metrics(label->Widget()->font());
    // The width of 32 given at creation is replaced by the text's advance in the label's own font,
    // while Left stays at 388.
    EXPECT_EQ(label->Width(), metrics.horizontalAdvance("SourceRect.Left = 1234"));
    EXPECT_EQ(label->Widget()->width(), label->Width());
    EXPECT_EQ(label->Left(), 388);
    EXPECT_EQ(label->ShownText(), "SourceRect.Left = 1234");
}

TEST_F(ControlsTest, LabelCaptionWrittenOffTheUiThreadReachesTheScreenOnTheUiThread) {
    auto* label = Add<TLabel>(0, 0, 32, 13);
    label->SetCaption("before");
    std::thread([&] {
        // A thread other than the UI thread holds the form's SyncLock while it writes a caption.
        std::lock_guard guard(*FForm->SyncLock());
        label->SetCaption("after");
    }).join();
    EXPECT_EQ(label->Caption(), "after");
    // The caption changes at once but the shown text lags behind: nothing has run the UI thread's
    // events since the write. Pump does, and only then do the text and the width follow.
    EXPECT_EQ(label->ShownText(), "before");
    Pump();
    EXPECT_EQ(label->ShownText(), "after");
    EXPECT_EQ(label->Width(), QFontMetrics(label->Widget()->font()).horizontalAdvance("after"));
}

TEST_F(ControlsTest, TheFormsFontResolvesToAnInstalledFont) {
    // Without an installed font every character shows as a box and nothing
    // else warns; fail here instead.
    ASSERT_FALSE(QFontDatabase::families().isEmpty()) << "no font installed";
    // QFontInfo describes the font Qt actually matched, whereas the QFont itself would only repeat
    // what was asked for.
    const QFontInfo info(FForm->Widget()->font());
    EXPECT_FALSE(info.family().isEmpty());
    EXPECT_EQ(info.pixelSize(), 11);
    const QFontMetrics metrics(FForm->Widget()->font());
    EXPECT_TRUE(metrics.inFont(QChar('S')));
    // Six characters must take more than 10 pixels, which catches a font that reports no usable
    // widths.
    EXPECT_GT(metrics.horizontalAdvance("Label1"), 10);
}

}  // namespace
