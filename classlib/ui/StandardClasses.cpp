// SPDX-License-Identifier: MIT
#include <scrollview/StandardClasses.h>

#include <mutex>

#include <scrollview/Button.h>
#include <scrollview/ClassInfo.h>
#include <scrollview/Label.h>
#include <scrollview/PaintBox.h>
#include <scrollview/RadioButton.h>
#include <scrollview/Timer.h>

namespace scrollview {

// Passes the class descriptions of the stock components to RegisterClass. The once_flag lets this
// be called repeatedly or from several threads: later calls register nothing, and one arriving
// during the first waits for it.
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

}  // namespace scrollview
