// SPDX-License-Identifier: MIT
#pragma once

namespace scrollview {

// Private to the UI part of the class library: the message box shown with the
// window system, installed as MessageBoxA's handler when the application
// starts.

// Installs the box (once; later calls do nothing).
void InstallSystemMessageBox();

}  // namespace scrollview
