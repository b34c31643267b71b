// SPDX-License-Identifier: MIT
#include <scrollview/Application.h>
#include <scrollview/ClassInfo.h>
#include <scrollview/Form.h>
#include "RecordingMessageBox.h"
#include "UiFixture.h"

namespace {

// A form whose creation handler fails, as a form does when a picture it
// loads is missing.
class TFailingForm : public TForm {
public:
    explicit TFailingForm(TComponent* owner) : TForm(owner) {
        SetOnCreate(MakeNotifyEvent<&TFailingForm::FormCreate>(this));
        SetOnDestroy(MakeNotifyEvent<&TFailingForm::FormDestroy>(this));
    }
    void FormCreate(TObject*) {
        steps.push_back("create");
        throw EInvalidGraphic("Cannot open file \"BG.bmp\": No such file or directory");
    }
    void FormDestroy(TObject*) {
        if (destroyLog) destroyLog->push_back(Caption());
    }
    std::vector<std::string> steps;
    std::vector<std::string>* destroyLog = nullptr;
};

TEST(ApplicationTest, AnExceptionInOnCreateIsShownAndCreationGoesOn) {
    TRecordingMessageBox boxes;
    TApplication app;
    TFailingForm* first = nullptr;
    TFailingForm* second = nullptr;
    app.CreateForm(first);
    app.CreateForm(second);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->steps, std::vector<std::string>{"create"});
    EXPECT_EQ(app.MainForm(), first) << "the first form created is the main form";
    ASSERT_EQ(boxes.Entries().size(), 2u);
    EXPECT_EQ(boxes.Entries()[0].Text, "Cannot open file \"BG.bmp\": No such file or directory");
    EXPECT_EQ(boxes.Entries()[0].Caption, app.Title());
    EXPECT_EQ(first->Owner(), &app);
}

TEST(ApplicationTest, ReleasingTheApplicationRunsEachFormsOnDestroyBeforeItsControlsGo) {
    std::vector<std::string> log;
    {
        TRecordingMessageBox boxes;
        TApplication app;
        TFailingForm* form = nullptr;
        app.CreateForm(form);
        form->destroyLog = &log;
        form->SetCaption("still whole");
    }
    EXPECT_EQ(log, std::vector<std::string>{"still whole"});
}

}  // namespace
