// SPDX-License-Identifier: MIT
// The program with the real timer service: both timers driving one view from
// two threads, started, stopped and closed in every order.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include <scrollview/Application.h>
#include <scrollview/MainThread.h>
#include "BmpWriter.h"
#include "Form1Fixture.h"
#include "ScopedCurrentDir.h"

using namespace scrollview;

namespace {

// Sits between a timer and the window's tick handler and counts the ticks
// that pass, by thread. Owned by the form, so it shares the form's lock.
class TTickCounter : public TComponent {
public:
    using TComponent::TComponent;
    std::atomic<int> UiTicks{0}, ServiceTicks{0};
    void Count(TObject* Sender) {
        (IsMainThread() ? UiTicks : ServiceTicks).fetch_add(1, std::memory_order_relaxed);
        Form1->Timer1Timer(Sender);
    }
};

void PumpFor(int Ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// A picture wide enough that the view does not wrap during a test, so the
// left edge counts the ticks.
std::vector<uint8_t> WidePicture() {
    return EncodeBmp24(8000, 356, [](int X, int) { return uint32_t(X) * 2654435761u; });
}

class ThreadStressTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/stress-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FDir = pattern;
        WriteFile((FDir / "BG.bmp").string(), WidePicture());
    }
    void TearDown() override {
        if (Form1) Form1->Free();
        Form1 = nullptr;
        std::filesystem::remove_all(FDir);
    }
    TTickCounter* Open() {
        {
            TScopedCurrentDir inDir(FDir);
            Application->CreateForm(Form1);
        }
        Form1->Show();
        auto* counter = new TTickCounter(Form1);
        Form1->Timer1->SetOnTimer(MakeNotifyEvent<&TTickCounter::Count>(counter));
        Form1->MMTimer1->SetOnTimer(MakeNotifyEvent<&TTickCounter::Count>(counter));
        return counter;
    }
    void Click(int Radio) {
        (Radio == 1 ? Form1->RadioButton1 : Form1->RadioButton2)->SetChecked(true);
        Form1->Button1->Click();
    }

    TRecordingMessageBox FBoxes;

private:
    std::filesystem::path FDir;
};

TEST_F(ThreadStressTest, BothTimersAtOnceCountEveryDeliveredTickExactlyOnce) {
    TTickCounter* counter = Open();
    for (int round = 0; round < 20; ++round) {
        Click(1);
        Click(2);
        PumpFor(30);
        Click(2);
        Click(1);
        PumpFor(5);
    }
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_FALSE(Form1->MMTimer1->Enabled());
    PumpFor(20);
    std::lock_guard guard(*Form1->SyncLock());
    const int ticks = counter->UiTicks + counter->ServiceTicks;
    EXPECT_GT(counter->UiTicks, 0);
    EXPECT_GT(counter->ServiceTicks, 0);
    EXPECT_EQ(Form1->SourceRect.Left, ticks) << "a tick was lost or overlapped another";
    EXPECT_EQ(Form1->Label1->Caption(), "SourceRect.Left = " + std::to_string(ticks));
}

TEST_F(ThreadStressTest, MultimediaTicksKeepComingWhileTheUiThreadIsBusy) {
    TTickCounter* counter = Open();
    Click(2);
    PumpFor(30);
    const int before = counter->ServiceTicks;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the UI thread does other work
    const int during = counter->ServiceTicks - before;
    EXPECT_GE(during, 10) << "30 ticks were due at 10 ms";
    PumpFor(30);  // the view catches up
    Click(2);
    std::lock_guard guard(*Form1->SyncLock());
    EXPECT_EQ(Form1->SourceRect.Left, counter->ServiceTicks.load());
}

TEST_F(ThreadStressTest, AModalBoxOnTheUiThreadDoesNotStopTheTicks) {
    TTickCounter* counter = Open();
    Click(2);
    // A box that stays up for 200 ms, running its own loop as a modal box does.
    TMessageBoxHandler previous = SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) {
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
        return IDOK;
    });
    const int before = counter->ServiceTicks;
    MessageBoxA(nullptr, "busy", "TMMTimer Error", MB_OK);
    SetMessageBoxHandler(previous);
    EXPECT_GE(counter->ServiceTicks - before, 5);
    Click(2);
}

TEST_F(ThreadStressTest, ClosingTheWindowWhileBothTimersRunNeverDeadlocks) {
    for (int cycle = 0; cycle < 25; ++cycle) {
        Open();
        Click(1);
        Click(2);
        PumpFor(cycle % 5 * 4);
        Form1->Free();  // OnDestroy releases the multimedia timer first
        Form1 = nullptr;
    }
    EXPECT_TRUE(FBoxes.Entries().empty());
}

}  // namespace
