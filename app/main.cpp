// SPDX-License-Identifier: MIT
#include <scrollview/Application.h>
#include "Unit1.h"

using namespace scrollview;

// Creates the main form and runs the application; a caught Exception is shown, and the status is
// still 0.
int main() {
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    }
    return 0;
}
