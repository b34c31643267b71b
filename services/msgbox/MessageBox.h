#pragma once
// The system's message box: a modal box with a caption, a text and buttons.
#include <functional>
#include <string>

constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr int IDOK = 1;

// Shows a modal box owned by no window (`owner` is accepted and ignored) and
// returns IDOK when the user has dismissed it. On the UI thread it runs the box
// there; on any other thread it hands the box to the UI thread and waits. With
// no UI running it writes "caption: text" as one line to stderr and returns.
int MessageBoxA(void* owner, const char* text, const char* caption, unsigned style);

// Replaces what MessageBoxA does (tests record instead of showing); an empty
// handler restores the real box. Returns the handler it replaced.
using TMessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, unsigned style)>;
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);
