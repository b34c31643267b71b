// SPDX-License-Identifier: MIT
#include <scrollview/Application.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QWidget>
#include <fstream>

#include <scrollview/Form.h>
#include <scrollview/MessageBox.h>
#include "internal/SystemMessageBox.h"
#include "internal/WindowDestroyFilter.h"
#include "internal/WindowSystem.h"

namespace scrollview {

namespace {

// Qt keeps references to argc and argv for the application's lifetime.
int gArgc = 1;
char gProgramName[256] = "scrollview";
char* gArgv[] = {gProgramName, nullptr};

std::string ExecutableName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? std::string(gProgramName) : name;
}

// Ends the message loop when the main form's window is closed (by the user,
// the window manager, or Close). A form's window accepts every close request.
class TMainWindowClosed : public QObject {
public:
    explicit TMainWindowClosed(TApplication& AApplication) : FApplication(AApplication) {}

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Close) FApplication.Terminate();
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    TApplication& FApplication;
};

}  // namespace

TApplication* Application = new TApplication;

TApplication::TApplication() : TComponent(nullptr), FTitle(ExecutableName()) {}

TApplication::~TApplication() {
    TearDown();
}

void TApplication::TearDown() {
    DestroyComponents();
    WatchWindowSystemThroughTeardown();
    FApp.reset();
    FDestroyFilter.reset();
    StopWatchingWindowSystem();
}

void TApplication::Initialize() {
    InstallSystemMessageBox();
    if (FApp || QCoreApplication::instance()) return;
    PrepareWindowSystem(FTitle);
    FApp = std::make_unique<QApplication>(gArgc, gArgv);
    ReleaseXProbe();
    WatchXConnection(FTitle);
    FApp->setQuitOnLastWindowClosed(false);
    FDestroyFilter = std::make_unique<TWindowDestroyFilter>();
    FApp->installNativeEventFilter(FDestroyFilter.get());
}

void TApplication::Created(TForm* Form) {
    if (!FMainForm) FMainForm = Form;
    try {
        Form->AfterConstruction();
    } catch (const Exception& e) {
        ShowException(e);
    }
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == kOpRemove && AComponent == FMainForm) FMainForm = nullptr;
}

void TApplication::Run() {
    if (FMainForm) {
        // Dropped with the filter when Run returns, or with the window if the
        // form goes first.
        TMainWindowClosed closed(*this);
        FMainForm->Widget()->installEventFilter(&closed);
        FMainForm->Show();
        WindowSystemStarted();
        QApplication::exec();
    }
    TearDown();
}

void TApplication::Terminate() {
    QCoreApplication::quit();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::ShowException(const Exception& E) {
    MessageBoxA(nullptr, E.Message().c_str(), FTitle.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace scrollview
