#include <scrollview/Application.h>

#include <QApplication>
#include <QEventLoop>
#include <fstream>

#include <scrollview/Form.h>
#include <scrollview/MessageBox.h>
#include <scrollview/StandardClasses.h>
#include "internal/SystemMessageBox.h"
#include "internal/WindowDestroyFilter.h"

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

}  // namespace

TApplication* Application = new TApplication;

TApplication::TApplication() : TComponent(nullptr), title_(ExecutableName()) {}

TApplication::~TApplication() {
    DestroyComponents();
    app_.reset();
    destroyFilter_.reset();
}

void TApplication::Initialize() {
    RegisterStandardClasses();
    InstallSystemMessageBox();
    if (app_ || QCoreApplication::instance()) return;
    app_ = std::make_unique<QApplication>(gArgc, gArgv);
    app_->setQuitOnLastWindowClosed(false);
    destroyFilter_ = std::make_unique<TWindowDestroyFilter>();
    app_->installNativeEventFilter(destroyFilter_.get());
}

void TApplication::Created(TForm* form) {
    if (!mainForm_) mainForm_ = form;
    try {
        form->AfterConstruction();
    } catch (const Exception& e) {
        ShowException(e);
    }
}

void TApplication::FormReleased(TForm* form) {
    if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::Run() {
    if (mainForm_) {
        mainForm_->Show();
        QApplication::exec();
    }
    DestroyComponents();
    mainForm_ = nullptr;
    app_.reset();
    destroyFilter_.reset();
}

void TApplication::Terminate() {
    QCoreApplication::quit();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::ShowException(const Exception& e) {
    MessageBoxA(nullptr, e.Message().c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}
