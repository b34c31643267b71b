// SPDX-License-Identifier: MIT
// The message box the application installs: shown on the UI thread when asked
// for from another thread, and the stderr line once the UI has gone. The cases
// run in order in one process, from before the application starts to after it
// ends.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include <scrollview/Application.h>
#include <scrollview/MessageBox.h>

using namespace scrollview;

namespace {

TEST(SystemMessageBox, CalledOffTheUiThreadTheBoxRunsOnTheUiThreadAndTheCallerWaits) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application->Initialize();
    auto* app = QCoreApplication::instance();
    ASSERT_NE(app, nullptr);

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
        onUiThread = box->thread() == app->thread();
        callerWaited = !returned;
        box->button(QMessageBox::Ok)->click();
        poll.stop();
        QTimer::singleShot(0, app, &QCoreApplication::quit);
    });
    poll.start(10);
    QTimer::singleShot(20000, app, [&] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "no box came up";
    caller.join();
    EXPECT_EQ(seenTitle, "TMMTimer Error");
    EXPECT_EQ(seenText, "fails to create timer event");
    EXPECT_TRUE(onUiThread);
    EXPECT_TRUE(callerWaited);
    EXPECT_EQ(result, IDOK);
}

TEST(SystemMessageBox, ABoxAskedForWhileTheUiGoesAwayCountsAsDismissed) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    std::atomic<bool> asking{false};
    int result = 0;
    testing::internal::CaptureStderr();
    std::thread caller([&] {
        asking = true;
        result = MessageBoxA(nullptr, "fails to create timer event", "TMMTimer Error", MB_OK);
    });
    while (!asking) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the request is posted, never answered
    Application->Run();  // no main form: the loop does not run, and the UI goes away
    caller.join();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("TMMTimer Error: fails to create timer event\n"),
              std::string::npos);
    EXPECT_EQ(result, IDOK);
}

TEST(SystemMessageBox, WithTheUiGoneTheBoxIsTheStderrLine) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: text\n");
}

}  // namespace
