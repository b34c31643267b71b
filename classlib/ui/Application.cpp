// SPDX-License-Identifier: MIT
#include <scrollview/Application.h>

#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <scrollview/Form.h>
#include <scrollview/MessageBox.h>
#include "internal/SystemMessageBox.h"
#include "internal/WindowDestroyFilter.h"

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

// Qt aborts the process when it cannot reach the X display it would use.
// Says which display in one line instead, and ends the program with status 1.
void RequireReachableDisplay(const std::string& Program) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool chosen = platform && *platform;
    if (chosen && std::strncmp(platform, "xcb", 3) != 0) return;  // offscreen, wayland, ...
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!chosen && wayland && *wayland) return;  // Qt may take Wayland
    const char* display = std::getenv("DISPLAY");
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (reachable) return;
    if (display && *display)
        std::fprintf(stderr, "%s: cannot connect to the X display \"%s\"\n", Program.c_str(), display);
    else
        std::fprintf(stderr, "%s: no display to open the window on: DISPLAY is not set\n", Program.c_str());
    std::exit(1);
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
    DestroyComponents();
    FApp.reset();
    FDestroyFilter.reset();
}

void TApplication::Initialize() {
    InstallSystemMessageBox();
    if (FApp || QCoreApplication::instance()) return;
    RequireReachableDisplay(FTitle);
    FApp = std::make_unique<QApplication>(gArgc, gArgv);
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
        QApplication::exec();
    }
    DestroyComponents();
    FApp.reset();
    FDestroyFilter.reset();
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
