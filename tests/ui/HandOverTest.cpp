// SPDX-License-Identifier: MIT
// Changes made to controls off the UI thread, under the form's sync lock, and
// how they reach the UI thread: together, once per burst, and never for a
// control released meanwhile. Also run under ThreadSanitizer.
#include <QEvent>
#include <QWidget>
#include <mutex>
#include <thread>

#include <scrollview/Bitmap.h>
#include <scrollview/Canvas.h>
#include <scrollview/Label.h>
#include <scrollview/PaintBox.h>
#include "UiFixture.h"
#include "internal/UiThread.h"

using namespace scrollview;

namespace {

// Counts the hand-over events the UI thread delivers, to any object.
class THandOverCounter : public QObject {
public:
    THandOverCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~THandOverCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int Delivered = 0;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        if (AEvent->type() == kHandOverEvent) ++Delivered;
        return QObject::eventFilter(AWatched, AEvent);
    }
};

class HandOverTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        FBox = Add<TPaintBox>(0, 40, 40, 30);
        FLabel1 = Add<TLabel>(0, 0, 32, 13);
        FLabel2 = Add<TLabel>(0, 20, 32, 13);
        FLabel1->SetCaption("before");
        FLabel2->SetCaption("before");
        FPicture.SetSize(40, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) FPicture.Canvas()->ScanLine(y)[x] = 0xFFFF0000;
        FForm->Show();
        Pump();
    }
    // Runs `Change` on another thread holding the sync lock, as a handler
    // raised off the UI thread does.
    void OffTheUiThread(const std::function<void()>& Change) {
        std::thread([&] {
            std::lock_guard guard(*FForm->SyncLock());
            Change();
        }).join();
    }
    void Draw() { FBox->Canvas()->CopyRect(Rect(0, 0, 40, 30), FPicture.Canvas(), Rect(0, 0, 40, 30)); }

    TPaintBox* FBox = nullptr;
    TLabel* FLabel1 = nullptr;
    TLabel* FLabel2 = nullptr;
    TBitmap FPicture;
};

TEST_F(HandOverTest, EveryChangeOfABurstReachesTheScreenThroughOneEvent) {
    THandOverCounter counter;
    for (int tick = 1; tick <= 3; ++tick)
        OffTheUiThread([&] {
            Draw();
            FLabel1->SetCaption("one " + std::to_string(tick));
            FLabel2->SetCaption("two " + std::to_string(tick));
        });
    EXPECT_EQ(FLabel1->ShownText(), "before") << "shown off the UI thread";
    Pump();
    EXPECT_EQ(counter.Delivered, 1);
    EXPECT_EQ(FLabel1->ShownText(), "one 3");
    EXPECT_EQ(FLabel2->ShownText(), "two 3");
    EXPECT_EQ(FBox->Widget()->grab().toImage().pixel(5, 5), 0xFFFF0000u);

    // A change after the burst was taken is handed over again.
    OffTheUiThread([&] { FLabel1->SetCaption("later"); });
    Pump();
    EXPECT_EQ(counter.Delivered, 2);
    EXPECT_EQ(FLabel1->ShownText(), "later");
}

TEST_F(HandOverTest, AControlReleasedWithAChangePendingIsDroppedFromTheHandOver) {
    OffTheUiThread([&] {
        FLabel1->SetCaption("gone");
        FLabel2->SetCaption("after");
        Draw();
    });
    FLabel1->Free();  // applying its change now would use freed memory (ASan)
    FBox->Free();
    Pump();
    EXPECT_EQ(FLabel2->ShownText(), "after");
}

}  // namespace
