// SPDX-License-Identifier: MIT
// Releasing controls while a handler raised off the UI thread draws on them:
// the release waits for the handler, and nothing of the control goes first.
// Also run under ThreadSanitizer.
#include <atomic>
#include <thread>

#include <scrollview/Bitmap.h>
#include <scrollview/Canvas.h>
#include <scrollview/NotifyEvent.h>
#include <scrollview/PaintBox.h>
#include "UiFixture.h"

using namespace scrollview;

namespace {

// A component on the form whose handler, raised off the UI thread, draws many
// full copies into the paint box.
class TDrawer : public TComponent {
public:
    using TComponent::TComponent;
    void Draw(TObject*) {
        Started = true;
        for (int i = 0; i < 200; ++i)
            Box->Canvas()->CopyRect(Rect(0, 0, 800, 356), Picture.Canvas(), Rect(0, 0, 800, 356));
        Finished = true;
    }
    TPaintBox* Box = nullptr;
    TBitmap Picture;
    std::atomic<bool> Started{false}, Finished{false};
};

using ReleaseRace = UiTest;

TEST_F(ReleaseRace, FreeingAPaintBoxWaitsForTheHandlerDrawingOnIt) {
    FForm->SetBounds(10, 10, 900, 400);
    FForm->Show();
    Pump();
    auto* drawer = new TDrawer(FForm);
    drawer->Picture.SetSize(800, 356);
    drawer->Box = Add<TPaintBox>(0, 0, 800, 356);
    std::thread tick([&] { RaiseNotifyEvent(MakeNotifyEvent<&TDrawer::Draw>(drawer), nullptr); });
    while (!drawer->Started) std::this_thread::yield();
    drawer->Box->Free();
    EXPECT_TRUE(drawer->Finished) << "the box went while the handler was still drawing";
    tick.join();
}

// The form's own window outlives a handler raised on the form off the UI
// thread: the form's release waits for it.
struct TTickFlags {
    std::atomic<bool> Started{false}, Finished{false};
};

class TSlowForm : public TForm {
public:
    TSlowForm(TTickFlags& Flags) : TForm(nullptr), FFlags(Flags) {}
    void Tick(TObject*) {
        FFlags.Started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FFlags.Finished = true;
    }

private:
    TTickFlags& FFlags;
};

TEST(ReleaseRaceForm, ReleasingAFormWaitsForAHandlerRaisedOnIt) {
    TTickFlags flags;
    auto* slow = new TSlowForm(flags);
    std::thread tick([&] { RaiseNotifyEvent(MakeNotifyEvent<&TSlowForm::Tick>(slow), nullptr); });
    while (!flags.Started) std::this_thread::yield();
    slow->Free();
    EXPECT_TRUE(flags.Finished) << "the form went while a handler raised on it still ran";
    tick.join();
}

}  // namespace
