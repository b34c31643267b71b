// SPDX-License-Identifier: MIT
#include <scrollview/MessageBox.h>

#include <cstdio>
#include <mutex>

namespace {

std::mutex gHandlerMutex;
TMessageBoxHandler gHandler;

}  // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
    std::lock_guard lock(gHandlerMutex);
    std::swap(gHandler, handler);
    return handler;
}

int WriteMessageBoxToStderr(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return IDOK;
}

int MessageBoxA(void* /*owner*/, const char* text, const char* caption, unsigned style) {
    TMessageBoxHandler handler;
    {
        std::lock_guard lock(gHandlerMutex);
        handler = gHandler;
    }
    const std::string t = text ? text : "";
    const std::string c = caption ? caption : "";
    return handler ? handler(t, c, style) : WriteMessageBoxToStderr(t, c);
}
