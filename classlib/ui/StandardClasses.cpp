#include "StandardClasses.h"

#include <mutex>

#include "Button.h"
#include "ClassInfo.h"
#include "Label.h"
#include "PaintBox.h"
#include "RadioButton.h"
#include "Timer.h"

void RegisterStandardClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterClass(TLabel::StaticClass());
        RegisterClass(TButton::StaticClass());
        RegisterClass(TRadioButton::StaticClass());
        RegisterClass(TPaintBox::StaticClass());
        RegisterClass(TTimer::StaticClass());
    });
}
