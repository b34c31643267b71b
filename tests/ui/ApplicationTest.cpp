// SPDX-License-Identifier: MIT
#include <QTimer>

#include <scrollview/Application.h>
#include <scrollview/ClassInfo.h>
#include <scrollview/Form.h>
#include "RecordingMessageBox.h"
#include "UiFixture.h"

using namespace scrollview;

namespace {

// A form whose creation handler fails, as a form does when a picture it
// loads is missing.
class TFailingForm : public TForm {
public:
    explicit TFailingForm(TComponent* AOwner) : TForm(AOwner) {
        // Attached in the constructor because the tests get the form's pointer from CreateForm,
        // and by then OnCreate has already run.
        SetOnCreate(MakeNotifyEvent<&TFailingForm::FormCreate>(this));
        SetOnDestroy(MakeNotifyEvent<&TFailingForm::FormDestroy>(this));
    }
    void FormCreate(TObject*) {
        // Recorded before the throw, so Steps shows that the handler was entered, and how often.
        Steps.push_back("create");
        throw EInvalidGraphic("Cannot open file \"BG.bmp\": No such file or directory");
    }
    void FormDestroy(TObject*) {
        if (DestroyLog) DestroyLog->push_back(Caption());
    }
    std::vector<std::string> Steps;
    // Points to a vector outside the form, since the form is gone when the log is read. While
    // null, nothing is logged.
    std::vector<std::string>* DestroyLog = nullptr;
};

TEST(ApplicationTest, AnExceptionInOnCreateIsShownAndCreationGoesOn) {
    TRecordingMessageBox boxes;
    TApplication app;
    TFailingForm* first = nullptr;
    TFailingForm* second = nullptr;
    app.CreateForm(first);
    // A second failing form shows that the first exception stopped neither the application nor
    // later creations; hence one box for each.
    app.CreateForm(second);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Steps, std::vector<std::string>{"create"});
    EXPECT_EQ(app.MainForm(), first) << "the first form created is the main form";
    ASSERT_EQ(boxes.Entries().size(), 2u);
    EXPECT_EQ(boxes.Entries()[0].Text, "Cannot open file \"BG.bmp\": No such file or directory");
    EXPECT_EQ(boxes.Entries()[0].Caption, app.Title());
    EXPECT_EQ(first->Owner(), &app);
}

TEST(ApplicationTest, ReleasingTheApplicationRunsEachFormsOnDestroyBeforeItsControlsGo) {
    // Declared outside the block so that it outlives the application, whose destruction fills it.
    std::vector<std::string> log;
    {
        TRecordingMessageBox boxes;
        TApplication app;
        TFailingForm* form = nullptr;
        app.CreateForm(form);
        form->DestroyLog = &log;
        // FormDestroy logs the caption, so finding this text afterwards proves the form still had
        // its properties when OnDestroy ran.
        form->SetCaption("still whole");
    }
    EXPECT_EQ(log, std::vector<std::string>{"still whole"});
}

TEST(ApplicationTest, AReleasedMainFormIsForgottenAndTheNextFormCreatedTakesItsPlace) {
    TApplication app;
    TForm* first = nullptr;
    app.CreateForm(first);
    first->Free();
    EXPECT_EQ(app.MainForm(), nullptr);
    TForm* second = nullptr;
    TForm* other = nullptr;
    app.CreateForm(second);
    app.CreateForm(other);
    EXPECT_EQ(app.MainForm(), second);
    // The pointer is dangling from here on; only MainForm() is asked again.
    other->Free();
    EXPECT_EQ(app.MainForm(), second) << "only the main form's release forgets it";
}

TEST(ApplicationTest, RunEndsWhenTheMainFormsWindowClosesAndNotBefore) {
    TApplication app;
    TForm* main = nullptr;
    TForm* other = nullptr;
    app.CreateForm(main);
    app.CreateForm(other);
    bool ranOnAfterOtherClosed = false;
    // Queued now but run only once Run has started the event loop.
    QTimer::singleShot(0, [&] {
        other->Show();
        other->Close();
        // The 10 ms give the loop a chance to end wrongly after the other form closes. If it did,
        // this timer would not fire before Run returned and the flag would stay false.
        QTimer::singleShot(10, [&] {
            ranOnAfterOtherClosed = true;
            main->Close();
        });
    });
    app.Run();  // a loop that does not end hangs here until the watchdog aborts
    EXPECT_TRUE(ranOnAfterOtherClosed) << "closing a form that is not the main form ended the loop";
    // The main form is released by now, so main and other must not be used after Run.
    EXPECT_EQ(app.MainForm(), nullptr);
    EXPECT_EQ(app.ComponentCount(), 0) << "Run releases the forms when the loop ends";
}

}  // namespace
