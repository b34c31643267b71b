// SPDX-License-Identifier: MIT
#pragma once
// The system's message box: a modal box with a caption, a text and buttons.
// This layer holds only the interface; a program with a UI installs the box
// that shows it (the class library's application does so when it starts).
#include <functional>
#include <string>

#include <scrollview/Export.h>

namespace scrollview {

// A program may have macros of these names (from a compatibility header of
// its own): they are set aside while the constants are declared and are
// back after this header.
#pragma push_macro("MB_OK")
#pragma push_macro("MB_ICONERROR")
#pragma push_macro("IDOK")
#undef MB_OK
#undef MB_ICONERROR
#undef IDOK
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr int IDOK = 1;
#pragma pop_macro("IDOK")
#pragma pop_macro("MB_ICONERROR")
#pragma pop_macro("MB_OK")

// Shows a modal box owned by no window (`Owner` is accepted and ignored)
// through the installed handler and returns what it returns: IDOK once the
// user has dismissed the box. With no handler installed it writes
// "caption: text" as one line to stderr and returns IDOK. Callable from any
// thread; the handler decides where the box runs.
SCROLLVIEW_API int MessageBoxA(void* Owner, const char* Text, const char* Caption, unsigned Style);

// Installs what MessageBoxA does (a UI's box, a test's recorder); an empty
// handler restores the stderr line. Returns the handler it replaced.
using TMessageBoxHandler = std::function<int(const std::string& Text, const std::string& Caption, unsigned Style)>;
SCROLLVIEW_API TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler Handler);

// The stderr line MessageBoxA writes with no handler; a handler that cannot
// show its box (its UI has gone) falls back to it. Returns IDOK.
SCROLLVIEW_API int WriteMessageBoxToStderr(const std::string& Text, const std::string& Caption);

}  // namespace scrollview
