// SPDX-License-Identifier: MIT
#pragma once
#include <memory>
#include <string>

#include <scrollview/Component.h>
#include <scrollview/Exception.h>

class QApplication;

namespace scrollview {

class TForm;
class TWindowDestroyFilter;

// The application object: owns the forms, runs the UI thread's message loop.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the window system: X where a display is reachable, else Wayland;
    // QT_QPA_PLATFORM set by the user (offscreen for tests) decides instead.
    // With no window system to reach it says which it tried in one line on
    // stderr and ends the program with status 1.
    void Initialize();

    // Creates a form owned by the application and stores it in `Reference`
    // before its OnCreate runs; the first form created becomes the main form.
    // An exception raised by OnCreate is shown in the standard error box, and
    // creation goes on.
    template <class T>
    void CreateForm(T*& Reference) {
        T* form = new T(this);
        Reference = form;
        Created(form);
    }

    TForm* MainForm() const { return FMainForm; }
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& Title) { FTitle = Title; }

    // Shows the main form and runs the message loop until the main form's
    // window is closed (or Terminate is called); then releases the forms it owns.
    void Run();
    void Terminate();
    // Handles pending events once and returns.
    void ProcessMessages();

    // The standard error box: the exception's message, captioned with the title.
    void ShowException(const Exception& E);

protected:
    // A form going away stops being the main form.
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void Created(TForm* Form);
    // Releases the forms, then Qt, the X connection watched throughout.
    void TearDown();

    std::unique_ptr<QApplication> FApp;
    std::unique_ptr<TWindowDestroyFilter> FDestroyFilter;
    TForm* FMainForm = nullptr;
    std::string FTitle;
};

// The program's one application object.
extern TApplication* Application;

}  // namespace scrollview
