// SPDX-License-Identifier: MIT
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <memory>
#include <thread>

#include <scrollview/Bitmap.h>
#include <scrollview/Canvas.h>
#include <scrollview/PaintBox.h>
#include "UiFixture.h"

using namespace scrollview;

namespace {

constexpr uint32_t kWindowColour = 0xFFF0F0F0;  // the form's clBtnFace
constexpr uint32_t kRed = 0xFFFF0000;

class PaintBoxTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        FBox = Add<TPaintBox>(20, 20, 40, 30);
        FRed.SetSize(40, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) FRed.Canvas()->ScanLine(y)[x] = kRed;
    }
    void Draw() { FBox->Canvas()->CopyRect(Rect(0, 0, 40, 30), FRed.Canvas(), Rect(0, 0, 40, 30)); }
    // What the window system shows when it next paints the paint box.
    QImage Shown() { return FBox->Widget()->grab().toImage(); }
    uint32_t Shown(int X, int Y) { return Shown().pixel(X, Y); }

    TPaintBox* FBox = nullptr;
    TBitmap FRed;
};

TEST_F(PaintBoxTest, DrawingBeforeTheWindowIsShownIsLost) {
    Draw();
    FForm->Show();
    Pump();
    EXPECT_EQ(Shown(5, 5), kWindowColour);
}

TEST_F(PaintBoxTest, DrawingReachesTheWindowOnceAndIsNotKeptAcrossARepaint) {
    FForm->Show();
    Pump();
    Draw();
    const QImage shown = Shown();
    EXPECT_EQ(shown.pixel(5, 5), kRed);
    EXPECT_EQ(shown.pixel(39, 29), kRed);
    // The window system repaints the area: the paint box has no picture of
    // its own, so the window's colour shows until the next draw.
    EXPECT_EQ(Shown(5, 5), kWindowColour);
    Draw();
    EXPECT_EQ(Shown(5, 5), kRed);
}

// The paint box shows its latest copy straight from the source when it
// paints; what it shows must still be the pixels as they were when drawn.
TEST_F(PaintBoxTest, ShowsThePixelsAsDrawnWhatEverBecomesOfTheSourceBeforeThePaint) {
    FForm->Show();
    Pump();
    const struct {
        const char* Name;
        void (*Change)(std::unique_ptr<TBitmap>&);
    } cases[] = {
        {"drawn on", [](std::unique_ptr<TBitmap>& B) { B->Canvas()->ScanLine(5)[5] = 0xFF0000FF; }},
        {"resized", [](std::unique_ptr<TBitmap>& B) { B->SetSize(10, 10); }},
        {"released", [](std::unique_ptr<TBitmap>& B) { B.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto source = std::make_unique<TBitmap>();
        source->SetSize(40, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) source->Canvas()->ScanLine(y)[x] = kRed;
        FBox->Canvas()->CopyRect(Rect(0, 0, 40, 30), source->Canvas(), Rect(0, 0, 40, 30));
        c.Change(source);
        const QImage shown = Shown();
        EXPECT_EQ(shown.pixel(5, 5), kRed);
        EXPECT_EQ(shown.pixel(39, 29), kRed);
    }
}

TEST_F(PaintBoxTest, DrawingOffTheUiThreadIsHandedToTheUiThread) {
    FForm->Show();
    Pump();
    std::thread([&] {
        std::lock_guard guard(*FForm->SyncLock());
        Draw();
    }).join();
    Pump();  // the posted present
    EXPECT_EQ(Shown(10, 10), kRed);
}

TEST_F(PaintBoxTest, PaintingWaitsForADrawHoldingTheSyncLock) {
    FForm->Show();
    Pump();
    std::atomic<bool> locked{false}, drawn{false};
    std::thread tick([&] {
        std::lock_guard guard(*FForm->SyncLock());
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Draw();
        drawn = true;
    });
    while (!locked) std::this_thread::yield();
    // Painting now must wait for the tick and then show all of its drawing.
    const uint32_t shown = Shown(10, 10);
    EXPECT_TRUE(drawn.load());
    EXPECT_EQ(shown, kRed);
    tick.join();
}

}  // namespace
