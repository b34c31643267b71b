// SPDX-License-Identifier: MIT
#include <scrollview/MessageBox.h>

#include <cstdio>
#include <mutex>

namespace scrollview {

namespace {

std::mutex gHandlerMutex;  // constant-initialised, with nothing to destroy

// Built at its first use and never destroyed, so that a handler installed by
// another static object's constructor, or a box shown from its destructor,
// meets it alive whatever order a static link gives their initialisers.
TMessageBoxHandler& InstalledHandler() {
    static TMessageBoxHandler* handler = new TMessageBoxHandler;
    return *handler;
}

}  // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler Handler) {
    std::lock_guard lock(gHandlerMutex);
    std::swap(InstalledHandler(), Handler);
    return Handler;
}

int WriteMessageBoxToStderr(const std::string& Text, const std::string& Caption) {
    std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
    return IDOK;
}

int MessageBoxA(void* /*owner*/, const char* Text, const char* Caption, unsigned Style) {
    TMessageBoxHandler handler;
    {
        std::lock_guard lock(gHandlerMutex);
        handler = InstalledHandler();
    }
    const std::string t = Text ? Text : "";
    const std::string c = Caption ? Caption : "";
    return handler ? handler(t, c, Style) : WriteMessageBoxToStderr(t, c);
}

}  // namespace scrollview
