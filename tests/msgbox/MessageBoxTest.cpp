// The real message box: on stderr with no UI, on the UI thread when called
// from another thread, and replaceable by a recorder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "MessageBox.h"
#include "RecordingMessageBox.h"

namespace {

TEST(MessageBoxTest, WithNoUiWritesCaptionAndTextAsOneLineToStderr) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    testing::internal::CaptureStderr();
    const int result = MessageBoxA(nullptr, "fails to create timer event", "TMMTimer Error", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TMMTimer Error: fails to create timer event\n");
    EXPECT_EQ(result, IDOK);
}

TEST(MessageBoxTest, ARecorderReplacesTheBoxAndRestoresItWhenGone) {
    {
        TRecordingMessageBox boxes;
        testing::internal::CaptureStderr();
        MessageBoxA(nullptr, "text", "caption", MB_OK);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(boxes.Entries(), (std::vector<TRecordingMessageBox::TEntry>{{"text", "caption", MB_OK}}));
    }
    testing::internal::CaptureStderr();
    MessageBoxA(nullptr, "text", "caption", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: text\n");
}

TEST(MessageBoxTest, CalledOffTheUiThreadTheBoxRunsOnTheUiThreadAndTheCallerWaits) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "msgbox_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    std::atomic<bool> returned{false};
    int result = 0;
    std::thread caller([&] {
        result = MessageBoxA(nullptr, "fails to create timer event", "TMMTimer Error", MB_OK);
        returned = true;
    });
    // Plays the user: finds the box on the UI thread, checks it, dismisses it.
    QString seenTitle, seenText;
    bool onUiThread = false, callerWaited = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seenTitle = box->windowTitle();
        seenText = box->text();
        onUiThread = box->thread() == app.thread();
        callerWaited = !returned;
        box->button(QMessageBox::Ok)->click();
        poll.stop();
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    poll.start(10);
    QTimer::singleShot(20000, &app, [&] { app.exit(1); });
    EXPECT_EQ(app.exec(), 0) << "no box came up";
    caller.join();
    EXPECT_EQ(seenTitle, "TMMTimer Error");
    EXPECT_EQ(seenText, "fails to create timer event");
    EXPECT_TRUE(onUiThread);
    EXPECT_TRUE(callerWaited);
    EXPECT_EQ(result, IDOK);
}

TEST(MessageBoxTest, ABoxAskedForWhileTheUiGoesAwayCountsAsDismissed) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "msgbox_tests";
    char* argv[] = {name, nullptr};
    std::atomic<bool> asking{false};
    int result = 0;
    std::thread caller;
    testing::internal::CaptureStderr();
    {
        QApplication app(argc, argv);
        caller = std::thread([&] {
            asking = true;
            result = MessageBoxA(nullptr, "fails to create timer event", "TMMTimer Error", MB_OK);
        });
        while (!asking) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the request is posted, never answered
    }
    caller.join();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("TMMTimer Error: fails to create timer event\n"), std::string::npos);
    EXPECT_EQ(result, IDOK);
}

}  // namespace
