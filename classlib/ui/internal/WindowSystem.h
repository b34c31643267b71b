// SPDX-License-Identifier: MIT
#pragma once
// Private to the UI part of the class library: which window system the
// program opens its window on, checked before Qt starts (Qt aborts the
// process when none of the platforms it tries can be reached), the density
// the X desktop asks for, and the end of the X connection while the program
// runs.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scrollview {

// What the environment says about the window systems (unset variables are
// nullopt; set but empty ones count as unset).
struct TWindowSystemEnv {
    std::optional<std::string> Platform;        // QT_QPA_PLATFORM
    std::optional<std::string> Display;         // DISPLAY
    std::optional<std::string> WaylandDisplay;  // WAYLAND_DISPLAY
    std::optional<std::string> RuntimeDir;      // XDG_RUNTIME_DIR
};

// How a window system is reached; replaced in tests.
struct TWindowSystemProbe {
    // Nothing when the X display answers; else why not, as the server said
    // it (empty when it said nothing: no server, no such screen).
    std::function<std::optional<std::string>(const std::string& Display)> XRefusal;
    std::function<bool(const std::string& SocketPath)> WaylandReachable;
    std::function<bool(const std::string& Platform)> PluginInstalled;  // "xcb", "wayland", "offscreen", ...
};

// The outcome: Error (one line, without the program's name) when no window
// system can be reached; else Platform, the Qt platform to ask for, or empty
// to leave Qt's choice (QT_QPA_PLATFORM set by the user) as it is, and OnX,
// whether the window opens on X (the first platform Qt can use is xcb).
struct TWindowSystemChoice {
    std::string Platform;
    std::string Error;
    bool OnX = false;
};

// With QT_QPA_PLATFORM set, Qt tries its platforms in order (an empty entry
// names none and is passed over; names are read whatever their case): the
// choice is an error when none can be used, a window system (xcb,
// wayland*) because it cannot be reached, any other because Qt has no
// plugin of its name; else Platform is the list from the first usable
// entry on, or empty when that is the first. Without it X comes first
// (through XWayland too, the window then opens at its place), then Wayland,
// as named by WAYLAND_DISPLAY.
TWindowSystemChoice ChooseWindowSystem(const TWindowSystemEnv& Env, const TWindowSystemProbe& Probe);

// The socket a Wayland client connects to: WAYLAND_DISPLAY (wayland-0 when
// unset) as an absolute path, or inside XDG_RUNTIME_DIR; nullopt for a
// relative name with no XDG_RUNTIME_DIR.
std::optional<std::string> WaylandSocketPath(const std::optional<std::string>& WaylandDisplay,
                                             const std::optional<std::string>& RuntimeDir);

// True when a plain AF_UNIX stream connect to the path succeeds.
bool CanConnectUnixSocket(const std::string& Path);

// True when one of the folders holds Qt's platform plugin of that name
// (libqxcb.so, libqoffscreen.so, libqwayland-egl.so ...; for "wayland" any
// of the Wayland ones).
bool HasPlatformPlugin(const std::vector<std::string>& PlatformPluginDirs, const std::string& Platform);

// The density the desktop asks for in the X resources (RESOURCE_MANAGER):
// Xft.dpi as Xlib's resource lookup finds it (Xft.dpi before Xft*dpi before
// *dpi, any blanks after the colon), or nullopt.
std::optional<double> XftDpi(std::string_view Resources);

// Chooses the window system from the process's environment and asks Qt for
// it; with none reachable prints "Program: <why>" on stderr and ends the
// process with status 1. On X, hands the desktop's density to Qt. Call
// before the QApplication is built. Until WindowSystemStarted, a platform
// that Qt cannot start (a fatal message of Qt's) ends the process the same
// way, instead of Qt's abort.
void PrepareWindowSystem(const std::string& Program);
void WindowSystemStarted();

// Closes the connection to the X display that PrepareWindowSystem kept open
// so that the server never saw its last client go; call once Qt has
// connected (the QApplication is built). Does nothing when none is open.
void ReleaseXProbe();

// Once the QApplication runs on X: a connection to the X display that breaks
// (the server killed the client, or ended) ends the program with one line of
// its own and status 1, instead of Qt's message; so does a broken Wayland
// connection, watched from PrepareWindowSystem on. Once the program's own
// work is done, WatchWindowSystemThroughTeardown: a connection that breaks
// while the QApplication goes then ends the program at once with status 0,
// without Qt's message. StopWatchingWindowSystem after the QApplication has
// gone: Qt's messages then go where they went before.
void WatchXConnection(const std::string& Program);
void WatchWindowSystemThroughTeardown();
void StopWatchingWindowSystem();
// Asks the watched X server for a reply; when none comes because the
// connection broke, ends the program as a broken connection does. A server
// that ends (XWayland when its compositor goes) destroys the program's window
// before it closes the connection: the window's end alone does not tell.
void EndIfXConnectionBroken();

}  // namespace scrollview
