// SPDX-License-Identifier: MIT
#include "internal/WindowSystem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QString>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace scrollview {

namespace {

std::optional<std::string> Env(const char* Name) {
    const char* value = std::getenv(Name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string Quoted(const std::string& Text) {
    return "\"" + Text + "\"";
}

// Why X cannot be used, or nothing when it can.
std::optional<std::string> XProblem(const TWindowSystemEnv& Env, const TWindowSystemProbe& Probe) {
    if (!Env.Display) return "DISPLAY is not set";
    if (const std::optional<std::string> refusal = Probe.XRefusal(*Env.Display))
        return "cannot connect to the X display " + Quoted(*Env.Display) +
               (refusal->empty() ? "" : ": the server refused: " + *refusal);
    if (!Probe.PluginInstalled("xcb"))
        return "the X display " + Quoted(*Env.Display) + " answers, but Qt's X platform plugin is not installed";
    return std::nullopt;
}

// Why Wayland cannot be used, or nothing when it can. A client with no
// WAYLAND_DISPLAY connects to wayland-0, as libwayland does.
std::optional<std::string> WaylandProblem(const TWindowSystemEnv& Env, const TWindowSystemProbe& Probe,
                                          const std::string& Platform = "wayland") {
    const std::string name = Env.WaylandDisplay.value_or("wayland-0");
    const std::string unset = Env.WaylandDisplay ? "" : " (WAYLAND_DISPLAY is not set)";
    const std::optional<std::string> path = WaylandSocketPath(Env.WaylandDisplay, Env.RuntimeDir);
    if (!path) return "no Wayland display " + Quoted(name) + ": XDG_RUNTIME_DIR is not set";
    if (!Probe.WaylandReachable(*path)) return "cannot connect to the Wayland display " + Quoted(*path) + unset;
    if (!Probe.PluginInstalled(Platform))
        return "the Wayland display " + Quoted(*path) + " is there, but Qt's " +
               (Platform == "wayland" ? "Wayland platform plugin" : "platform plugin " + Quoted(Platform)) +
               " is not installed";
    return std::nullopt;
}

std::string Lowered(std::string Text) {
    for (char& c : Text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return Text;
}

std::vector<std::string> Split(const std::string& Text, char Separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = Text.find(Separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(Text.substr(start, end - start));
    parts.push_back(Text.substr(start));
    return parts;
}

std::string Join(const std::vector<std::string>& Parts, const char* Separator) {
    std::string text;
    for (const std::string& part : Parts) text += (text.empty() ? "" : Separator) + part;
    return text;
}

}  // namespace

TWindowSystemChoice ChooseWindowSystem(const TWindowSystemEnv& Env, const TWindowSystemProbe& Probe) {
    if (Env.Platform) {
        // "wayland;xcb" names platforms to try in turn, "xcb:option" one with
        // options. Qt reads the names whatever their case, and as they stand
        // otherwise (" xcb" names no plugin).
        std::vector<std::string> problems;
        const std::vector<std::string> entries = Split(*Env.Platform, ';');
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string given = entries[i].substr(0, entries[i].find(':'));
            if (given.empty()) continue;  // Qt finds no plugin for it and goes on
            const std::string name = Lowered(given);
            std::optional<std::string> problem;
            if (name == "xcb")
                problem = XProblem(Env, Probe);
            else if (name.rfind("wayland", 0) == 0)
                problem = WaylandProblem(Env, Probe, name);
            else if (!Probe.PluginInstalled(name))
                problem = "Qt has no platform plugin " + Quoted(given);
            if (!problem) {
                // Qt is asked for the rest of the list from here: the entries
                // before could not be used, and Qt would say so at length.
                const std::vector<std::string> rest(entries.begin() + std::ptrdiff_t(i), entries.end());
                return {problems.empty() ? "" : Join(rest, ";"), "", name == "xcb"};
            }
            problems.push_back(*problem);
        }
        const std::string why = problems.empty() ? "it names no platform" : Join(problems, "; ");
        return {"", "no display to open the window on (QT_QPA_PLATFORM=" + *Env.Platform + "): " + why};
    }
    const std::optional<std::string> x = XProblem(Env, Probe);
    if (!x) return {"xcb", "", true};
    const std::optional<std::string> wayland =
        Env.WaylandDisplay ? WaylandProblem(Env, Probe) : std::optional<std::string>("WAYLAND_DISPLAY is not set");
    if (!wayland) return {"wayland", ""};
    return {"", "no display to open the window on: " + *x + "; " + *wayland};
}

std::optional<std::string> WaylandSocketPath(const std::optional<std::string>& WaylandDisplay,
                                             const std::optional<std::string>& RuntimeDir) {
    const std::string name = WaylandDisplay.value_or("wayland-0");
    if (name.front() == '/') return name;
    if (!RuntimeDir) return std::nullopt;
    return *RuntimeDir + "/" + name;
}

bool CanConnectUnixSocket(const std::string& Path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (Path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, Path.c_str(), Path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

bool HasPlatformPlugin(const std::vector<std::string>& PlatformPluginDirs, const std::string& Platform) {
    // Each plugin's file is named after the platform, but for the plain
    // Wayland one, which any of the Wayland plugins stands for.
    const std::string file = "libq" + Platform + ".so";
    const std::string_view waylandPrefix = "libqwayland-", suffix = ".so";
    for (const std::string& dir : PlatformPluginDirs) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            const std::string name = entry.path().filename().string();
            if (name == file) return true;
            if (Platform == "wayland" && name.size() > waylandPrefix.size() + suffix.size() &&
                name.rfind(waylandPrefix, 0) == 0 &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        }
    }
    return false;
}

std::optional<double> XftDpi(std::string_view Resources) {
    // How closely a resource name matches Xft.dpi: a tight binding beats a loose one.
    auto rank = [](std::string_view Name) {
        if (Name == "Xft.dpi") return 3;
        if (Name == "Xft*dpi") return 2;
        if (Name == "*dpi") return 1;
        return 0;
    };
    std::optional<double> dpi;
    int best = 0;
    while (!Resources.empty()) {
        const size_t end = Resources.find('\n');
        std::string_view line = Resources.substr(0, end);
        Resources = end == std::string_view::npos ? std::string_view() : Resources.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        const int r = rank(name);
        if (r == 0 || r < best) continue;
        const std::string value(line.substr(colon + 1));
        char* parsed = nullptr;
        const double number = std::strtod(value.c_str(), &parsed);
        if (parsed == value.c_str() || !(number > 0) || !std::isfinite(number)) continue;
        dpi = number;
        best = r;
    }
    return dpi;
}

namespace {

// The one connection the choice and the density are read on. It stays open
// until Qt has a connection of its own (ReleaseXProbe): an X server whose
// last client leaves resets itself, which costs the next client some 30 ms
// before it is answered (a server started for the program alone, as
// xvfb-run or xinit start it).
xcb_connection_t* gProbe = nullptr;
std::string gProbeDisplay;
int gProbeScreen = 0;

// Runs Call with stderr caught in a memory file and returns what it wrote
// there, on one line, without control characters. xcb_connect writes the
// reason a server refuses a client (no authorisation, say) straight to
// stderr; caught, it goes into the program's one line instead.
std::string CaughtStderrOf(const std::function<void()>& Call) {
    const int caught = memfd_create("x-refusal", MFD_CLOEXEC);
    const int saved = caught < 0 ? -1 : fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0) {
        if (caught >= 0) close(caught);
        Call();
        return "";
    }
    dup2(caught, STDERR_FILENO);
    Call();
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    char buffer[512];
    ssize_t n;
    for (off_t at = 0; (n = pread(caught, buffer, sizeof buffer, at)) > 0 && text.size() < 4096; at += n)
        text.append(buffer, size_t(n));
    close(caught);
    // The server's words, not its control characters, reach the terminal.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

xcb_connection_t* ProbeConnection(const std::string& Display, std::string* Refusal = nullptr) {
    if (gProbe && gProbeDisplay == Display) return gProbe;
    ReleaseXProbe();
    int screenNumber = 0;
    xcb_connection_t* connection = nullptr;
    const std::string said = CaughtStderrOf([&] { connection = xcb_connect(Display.c_str(), &screenNumber); });
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        if (Refusal) *Refusal = said;
        return nullptr;
    }
    gProbe = connection;
    gProbeDisplay = Display;
    gProbeScreen = screenNumber;
    return gProbe;
}

std::optional<std::string> XDisplayRefusal(const std::string& Display) {
    std::string refusal;
    if (ProbeConnection(Display, &refusal)) return std::nullopt;
    return refusal;
}

// The RESOURCE_MANAGER property of the display's default screen: the X
// resources the desktop put there (xrdb), or empty.
std::string XResources(const std::string& Display) {
    xcb_connection_t* connection = ProbeConnection(Display);
    std::string resources;
    if (!connection) return resources;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < gProbeScreen && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return resources;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, screens.data->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 8)
            resources.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                             xcb_get_property_value_length(reply));
        std::free(reply);
    }
    return resources;
}

std::vector<std::string> PlatformPluginDirs() {
    std::vector<std::string> dirs;
    if (const auto dir = Env("QT_QPA_PLATFORM_PLUGIN_PATH")) dirs.push_back(*dir);
    if (const auto path = Env("QT_PLUGIN_PATH"))
        for (const std::string& dir : Split(*path, ':')) dirs.push_back(dir + "/platforms");
    dirs.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
    return dirs;
}

// The form is laid out at 96 pixels per inch. On X, Qt takes the scale factor
// from Xft.dpi only when it is spelt exactly as xrdb writes it; the density
// found the way Xlib finds it goes to Qt as its logical DPI instead, so the
// factor is Xft.dpi / 96 whichever way the desktop wrote it. Left alone when
// the user set one of Qt's own scaling variables.
void UseDesktopDensity(const std::string& Display) {
    for (const char* name : {"QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING", "QT_USE_PHYSICAL_DPI"})
        if (std::getenv(name)) return;
    // The user's screen factors replace the desktop's density, but Qt still
    // applies its own reading of Xft.dpi to a factor of 1.
    if (std::getenv("QT_SCREEN_SCALE_FACTORS")) {
        setenv("QT_FONT_DPI", "96", 1);
        return;
    }
    const std::optional<double> dpi = XftDpi(XResources(Display));
    if (!dpi) return;
    // More than ten times the designed density is no desktop's setting (Qt
    // would make a window larger than any screen, or none at all): the form
    // is drawn at its designed size, which Qt's own reading of the resource
    // must not change either. Nor is the form drawn smaller than designed:
    // Qt keeps the window at a factor of 1 below 96 dpi, but would shrink
    // the text and the radio buttons' circles inside it (to nothing at
    // 1 dpi). Qt takes the density in whole dots per inch.
    constexpr double kDesignedDpi = 96, kMostDpi = 960;
    const bool designed = *dpi > kMostDpi || *dpi < kDesignedDpi;
    setenv("QT_FONT_DPI", designed ? "96" : std::to_string(std::lround(*dpi)).c_str(), 1);
}

// Qt takes QT_SCALE_FACTOR as it stands: at 0 it opens no window at all and
// the program runs on unseen, below 0 it makes a window larger than any
// screen. A number that is not above 0 is reported and left out; what Qt
// cannot read as a number it passes over by itself.
void DropUnusableScaleFactor(const std::string& Program) {
    const std::optional<std::string> factor = Env("QT_SCALE_FACTOR");
    if (!factor) return;
    bool number = false;
    const double value = QByteArray::fromStdString(*factor).toDouble(&number);
    if (!number || (value > 0 && std::isfinite(value))) return;
    std::fprintf(stderr, "%s: QT_SCALE_FACTOR=%s is not a number above 0; the window is drawn without it\n",
                 Program.c_str(), factor->c_str());
    unsetenv("QT_SCALE_FACTOR");
}

std::atomic<xcb_connection_t*> gXConnection{nullptr};
std::string gXDisplay;
std::string gProgram;
QtMessageHandler gPreviousHandler = nullptr;
bool gWatchingMessages = false;
// Set from the choice of the window system until the main window is up: a
// fatal message of Qt's then means its platform could not start.
std::atomic<bool> gStartingUp{false};
// Set once the program's own work is done and Qt is being taken down.
std::atomic<bool> gTearingDown{false};

// Ends the process with one line on stderr (none when Line is empty). Not
// exit(): the timer service's thread may still be calling back. Qt may find
// a broken connection on two threads at once (its event thread and the UI
// thread): the first to get here ends the process, the others wait for it.
[[noreturn]] void EndWith(int Status, const std::string& Line) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;) pause();
    if (!Line.empty()) std::fprintf(stderr, "%s: %s\n", gProgram.c_str(), Line.c_str());
    std::fflush(nullptr);
    std::_Exit(Status);
}

[[noreturn]] void EndOnBrokenXConnection() {
    EndWith(1, "the connection to the X display " + Quoted(gXDisplay) + " was closed");
}

// Qt's Wayland plugin says only that the connection broke, and exits.
[[noreturn]] void EndOnBrokenWaylandConnection() {
    EndWith(1, "the connection to the Wayland display " + Quoted(Env("WAYLAND_DISPLAY").value_or("wayland-0")) +
                   " was closed");
}

bool SaysXConnectionBroke(const QString& Message) {
    return Message.startsWith(QLatin1String("The X11 connection broke"));
}

bool SaysWaylandConnectionBroke(const QString& Message) {
    return Message.startsWith(QLatin1String("The Wayland connection"));
}

// A platform plugin that is there but cannot start (eglfs with no DRM
// device, linuxfb with no framebuffer) ends Qt with a fatal message and an
// abort. Said in the program's one line, as when nothing could be reached,
// with the first line of Qt's reason.
[[noreturn]] void EndOnPlatformThatCannotStart(const QString& Message) {
    const std::string platform = Env("QT_QPA_PLATFORM").value_or("");
    const std::string reason = Message.section(QLatin1Char('\n'), 0, 0).trimmed().toStdString();
    EndWith(1, "no display to open the window on (QT_QPA_PLATFORM=" + platform +
                   "): Qt's platform did not start: " + reason);
}

// Every message of Qt's comes through here first: a fatal one while its
// platform starts, its report of a broken X or Wayland connection (after
// which it exits), and any other while the X connection is broken.
void OnQtMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
    if (Type == QtFatalMsg && gStartingUp.load()) EndOnPlatformThatCannotStart(Message);
    xcb_connection_t* connection = gXConnection.load();
    if (connection && xcb_connection_has_error(connection)) EndOnBrokenXConnection();
    // A connection that breaks while Qt is being taken down (the server
    // ending just after it destroyed the window) ends nothing the program
    // still had to do: it ends as it was going to, with status 0. Qt says
    // so before it exits (the connection itself may be gone by then).
    const bool waylandBroke = SaysWaylandConnectionBroke(Message);
    if (gTearingDown.load() && (waylandBroke || SaysXConnectionBroke(Message))) EndWith(0, "");
    if (waylandBroke) EndOnBrokenWaylandConnection();
    if (gPreviousHandler)
        gPreviousHandler(Type, Context, Message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(Type, Context, Message)));
}

void WatchQtMessages(const std::string& Program) {
    gProgram = Program;
    if (gWatchingMessages) return;
    gPreviousHandler = qInstallMessageHandler(OnQtMessage);
    gWatchingMessages = true;
}

}  // namespace

void ReleaseXProbe() {
    if (!gProbe) return;
    xcb_disconnect(gProbe);
    gProbe = nullptr;
    gProbeDisplay.clear();
}

void PrepareWindowSystem(const std::string& Program) {
    // A write to the window system's socket after its server has gone would
    // end the process by SIGPIPE, silently (status 141); ignored, it fails
    // and the connection reads as broken, which the program reports.
    std::signal(SIGPIPE, SIG_IGN);
    TWindowSystemEnv env{Env("QT_QPA_PLATFORM"), Env("DISPLAY"), Env("WAYLAND_DISPLAY"), Env("XDG_RUNTIME_DIR")};
    const TWindowSystemProbe probe{XDisplayRefusal, CanConnectUnixSocket,
                                   [](const std::string& P) { return HasPlatformPlugin(PlatformPluginDirs(), P); }};
    const TWindowSystemChoice choice = ChooseWindowSystem(env, probe);
    if (!choice.Error.empty()) {
        std::fprintf(stderr, "%s: %s\n", Program.c_str(), choice.Error.c_str());
        std::exit(1);
    }
    if (!choice.Platform.empty()) setenv("QT_QPA_PLATFORM", choice.Platform.c_str(), 1);
    gStartingUp.store(true);
    WatchQtMessages(Program);
    // The factor the screen asks for, unrounded (1.5 at 144 dpi): Qt never
    // scales below 1 and draws the view's picture without smoothing, so each
    // picture column covers one or two device pixels there, in order, and
    // exactly N of them at a whole factor N.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    if (choice.OnX && env.Display) UseDesktopDensity(*env.Display);
    DropUnusableScaleFactor(Program);
}

void WindowSystemStarted() {
    gStartingUp.store(false);
}

void WatchXConnection(const std::string& Program) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    gXDisplay = Env("DISPLAY").value_or(":0");
    gXConnection.store(x11->connection());
    WatchQtMessages(Program);
}

void EndIfXConnectionBroken() {
    xcb_connection_t* connection = gXConnection.load();
    if (!connection) return;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (xcb_connection_has_error(connection)) EndOnBrokenXConnection();
}

void WatchWindowSystemThroughTeardown() {
    gXConnection.store(nullptr);
    if (gWatchingMessages) gTearingDown.store(true);
}

void StopWatchingWindowSystem() {
    gXConnection.store(nullptr);
    gTearingDown.store(false);
    gStartingUp.store(false);
    if (!gWatchingMessages) return;
    qInstallMessageHandler(gPreviousHandler);
    gPreviousHandler = nullptr;
    gWatchingMessages = false;
}

}  // namespace scrollview
