// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "internal/WindowSystem.h"

using namespace scrollview;

namespace {

// A machine where the X displays and Wayland sockets in the sets answer and
// Qt has the platform plugins named.
struct TFakeMachine {
    // Keyed by the whole DISPLAY value, such as ":0".
    std::set<std::string> XDisplays;
    // Full socket paths, such as "/run/user/1/wayland-0", not WAYLAND_DISPLAY names, so a case
    // also checks how the path is put together.
    std::set<std::string> WaylandSockets;
    // A case that gives its own set replaces this one whole: {"xcb"} is a machine without the
    // Wayland plugin. The cases fill the struct by position, so the order of the first three
    // members matters.
    std::set<std::string> Plugins = {"xcb", "wayland"};
    std::map<std::string, std::string> XRefusals;  // what a server that refuses the client says

    // The lambdas hold `this`, so the machine has to outlive the probe it returns.
    TWindowSystemProbe Probe() const {
        return {[this](const std::string& D) -> std::optional<std::string> {
                    // No value means the display answered; any value, whatever its text, means it
                    // did not.
                    if (XDisplays.count(D)) return std::nullopt;
                    // A display in neither collection still gets a value and so counts as dead.
                    // Only one listed in XRefusals brings the server's own words, which the
                    // expected error then quotes after "the server refused:".
                    const auto refusal = XRefusals.find(D);
                    return refusal == XRefusals.end() ? "" : refusal->second;
                },
                [this](const std::string& P) { return WaylandSockets.count(P) > 0; },
                [this](const std::string& P) { return Plugins.count(P) > 0; }};
    }
};

struct TChoiceCase {
    const char* Name;
    // In order: QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR. An entry of {} is a
    // variable that is not set.
    TWindowSystemEnv Env;
    TFakeMachine Machine;
    // In order: Platform, Error, OnX; what a case leaves out keeps its default. Platform is named
    // when Qt has to be told: with "wayland;xcb" and only X answering it is "xcb", but it stays
    // empty when the first platform the user listed is the one that answers.
    TWindowSystemChoice Want;
};

// An unset WAYLAND_DISPLAY is treated in two ways. With no platform asked for, Wayland is passed
// over, even where a socket stands at "/run/user/1/wayland-0" (the dead X display case). Once the
// user names wayland, that default socket is tried, and the error mentions the unset variable in
// brackets.
TEST(WindowSystemTest, ChoosesXFirstThenWaylandAndSaysWhatItTriedWhenNeitherAnswers) {
    const std::string kNone;
    // Errors are compared whole, so the wording and the order of the reasons are fixed too: X
    // before Wayland when the user asked for nothing, otherwise the order of the user's list, as
    // in "wayland-egl;xcb", where the Wayland reason comes first.
    const TChoiceCase kCases[] = {
        {"X and Wayland: X, where the window can stand at its place",
         {{}, ":0", "wayland-0", "/run/user/1"},
         {{":0"}, {"/run/user/1/wayland-0"}},
         {"xcb", kNone, true}},
        {"Wayland alone", {{}, {}, "wayland-0", "/run/user/1"}, {{}, {"/run/user/1/wayland-0"}}, {"wayland", kNone}},
        {"an X display that does not answer, Wayland does",
         {{}, ":5", "/tmp/w/sock", {}},
         {{}, {"/tmp/w/sock"}},
         {"wayland", kNone}},
        {"nothing set",
         {},
         {},
         {kNone, "no display to open the window on: DISPLAY is not set; WAYLAND_DISPLAY is not set"}},
        {"a dead X display, no Wayland",
         {{}, ":97", {}, "/run/user/1"},
         {{}, {"/run/user/1/wayland-0"}},
         {kNone,
          "no display to open the window on: cannot connect to the X display \":97\"; WAYLAND_DISPLAY is not set"}},
        {"a socket that is gone",
         {{}, {}, "/tmp/gone", {}},
         {},
         {kNone,
          "no display to open the window on: DISPLAY is not set; cannot connect to the Wayland display \"/tmp/gone\""}},
        {"a relative WAYLAND_DISPLAY with no XDG_RUNTIME_DIR",
         {{}, {}, "wayland-1", {}},
         {},
         {kNone,
          "no display to open the window on: DISPLAY is not set; no Wayland display \"wayland-1\": XDG_RUNTIME_DIR is "
          "not set"}},
        {"a compositor but no Qt Wayland plugin",
         {{}, {}, "wayland-0", "/run/user/1"},
         {{}, {"/run/user/1/wayland-0"}, {"xcb"}},
         {kNone,
          "no display to open the window on: DISPLAY is not set; the Wayland display \"/run/user/1/wayland-0\" is "
          "there, but Qt's Wayland platform plugin is not installed"}},
        {"an X display but no Qt X plugin: Wayland",
         {{}, ":0", "wayland-0", "/r"},
         {{":0"}, {"/r/wayland-0"}, {"wayland"}},
         {"wayland", kNone}},
        {"an X display but no Qt X plugin, no Wayland",
         {{}, ":0", {}, {}},
         {{":0"}, {}, {"wayland"}},
         {kNone,
          "no display to open the window on: the X display \":0\" answers, but Qt's X platform plugin is not "
          "installed; WAYLAND_DISPLAY is not set"}},
        {"Wayland chosen by the user over a live X display, no compositor",
         {"wayland", ":0", {}, "/run/user/1"},
         {{":0"}, {}},
         {kNone,
          "no display to open the window on (QT_QPA_PLATFORM=wayland): cannot connect to the Wayland display "
          "\"/run/user/1/wayland-0\" (WAYLAND_DISPLAY is not set)"}},
        {"Wayland chosen by the user, compositor there", {"wayland", {}, {}, "/r"}, {{}, {"/r/wayland-0"}}, {}},
        {"X chosen by the user over Wayland",
         {"xcb", ":0", "wayland-0", "/r"},
         {{":0"}, {"/r/wayland-0"}},
         {kNone, kNone, true}},
        {"X chosen with options, not answering",
         {"xcb:nograb", ":3", {}, {}},
         {},
         {kNone,
          "no display to open the window on (QT_QPA_PLATFORM=xcb:nograb): cannot connect to the X display \":3\""}},
        {"a list: the second answers, X, asked for from there on",
         {"wayland;xcb", ":0", "gone", "/r"},
         {{":0"}, {}},
         {"xcb", kNone, true}},
        {"a list: the first answers, Wayland", {"wayland;xcb", ":0", {}, "/r"}, {{":0"}, {"/r/wayland-0"}}, {}},
        {"a list with empty entries: X", {";xcb;", ":0", {}, {}}, {{":0"}}, {kNone, kNone, true}},
        {"a list with empty entries, nothing answers",
         {"xcb;", ":4", {}, {}},
         {},
         {kNone, "no display to open the window on (QT_QPA_PLATFORM=xcb;): cannot connect to the X display \":4\""}},
        {"a list of nothing but empty entries",
         {";", ":0", {}, {}},
         {{":0"}},
         {kNone, "no display to open the window on (QT_QPA_PLATFORM=;): it names no platform"}},
        {"an X server that refuses the client, in its own words",
         {{}, ":8", {}, {}},
         {.XRefusals = {{":8", "Authorization required, but no authorization protocol specified"}}},
         {kNone,
          "no display to open the window on: cannot connect to the X display \":8\": the server refused: "
          "Authorization required, but no authorization protocol specified; WAYLAND_DISPLAY is not set"}},
        {"a list: neither answers",
         {"wayland-egl;xcb", ":1", "/s", {}},
         {},
         {kNone,
          "no display to open the window on (QT_QPA_PLATFORM=wayland-egl;xcb): cannot connect to the Wayland display "
          "\"/s\"; cannot connect to the X display \":1\""}},
        {"a platform that is no window system",
         {"offscreen", {}, {}, {}},
         {.Plugins = {"xcb", "wayland", "offscreen"}},
         {}},
        {"a platform Qt has no plugin for",
         {"bogus", ":0", {}, {}},
         {{":0"}},
         {kNone, "no display to open the window on (QT_QPA_PLATFORM=bogus): Qt has no platform plugin \"bogus\""}},
        {"a name in capitals, as Qt reads it", {"XCB", ":0", {}, {}}, {{":0"}}, {kNone, kNone, true}},
        {"a name with a blank, which Qt finds no plugin for",
         {" xcb", ":0", {}, {}},
         {{":0"}},
         {kNone, "no display to open the window on (QT_QPA_PLATFORM= xcb): Qt has no platform plugin \" xcb\""}},
        {"a list: X not set, then a name Qt has no plugin for",
         {"xcb;bogus", {}, {}, {}},
         {},
         {kNone,
          "no display to open the window on (QT_QPA_PLATFORM=xcb;bogus): DISPLAY is not set; Qt has no platform "
          "plugin \"bogus\""}},
        {"a list: a name Qt has no plugin for, then X", {"bogus;xcb", ":0", {}, {}}, {{":0"}}, {"xcb", kNone, true}},
        {"a Wayland plugin that is not installed, beside the plain one",
         {"wayland-egl", {}, "wayland-0", "/r"},
         {{}, {"/r/wayland-0"}},
         {kNone,
          "no display to open the window on (QT_QPA_PLATFORM=wayland-egl): the Wayland display \"/r/wayland-0\" is "
          "there, but Qt's platform plugin \"wayland-egl\" is not installed"}},
    };
    for (const TChoiceCase& c : kCases) {
        // The probe points into c.Machine, which kCases keeps alive for the whole loop.
        const TWindowSystemChoice got = ChooseWindowSystem(c.Env, c.Machine.Probe());
        // EXPECT rather than ASSERT, so one failing case does not hide those after it; the name
        // tells which row failed.
        EXPECT_EQ(got.Platform, c.Want.Platform) << c.Name;
        EXPECT_EQ(got.Error, c.Want.Error) << c.Name;
        EXPECT_EQ(got.OnX, c.Want.OnX) << c.Name;
    }
}

TEST(WindowSystemTest, TheWaylandSocketIsTheAbsoluteNameOrTheNameInTheRuntimeFolder) {
    // An absolute name is taken as it stands and the runtime folder plays no part.
    EXPECT_EQ(WaylandSocketPath(std::string("/tmp/s"), std::string("/run/user/1")), "/tmp/s");
    EXPECT_EQ(WaylandSocketPath(std::string("wayland-3"), std::string("/run/user/1")), "/run/user/1/wayland-3");
    // With no name given, the socket is "wayland-0" in the runtime folder.
    EXPECT_EQ(WaylandSocketPath(std::nullopt, std::string("/run/user/1")), "/run/user/1/wayland-0");
    // A relative name without a folder gives no path at all, rather than one relative to the
    // current directory.
    EXPECT_EQ(WaylandSocketPath(std::string("wayland-3"), std::nullopt), std::nullopt);
}

// The name must match in full, a tight binding (".") beats a loose one ("*") wherever it stands,
// and the last of equal names wins. A value that is not a positive number counts as no setting.
TEST(WindowSystemTest, XftDpiIsFoundTheWayXlibFindsIt) {
    struct TCase {
        const char* Resources;
        // Compared exactly, which works because the values used, 120.5 included, have exact binary
        // forms.
        std::optional<double> Want;
    };
    const TCase kCases[] = {
        {"Xft.dpi:\t192\n", 192},  // as xrdb writes it
        {"Xft.dpi: 144", 144},     // a blank, no newline at the end
        {"  Xft.dpi :  96  \n", 96},
        {"Xft.dpi:\t120.5\n", 120.5},
        {"Xft*dpi:\t192\n", 192},
        {"*dpi:\t192\n", 192},
        {"*dpi:\t96\nXft.dpi:\t192\n", 192},  // the tight binding wins, in either order
        {"Xft.dpi:\t192\n*dpi:\t96\n", 192},
        {"Xft.dpi:\t96\nXft.dpi:\t144\n", 144},  // the later of two equal names
        {"Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t168\nXft.hinting:\t1\n", 168},
        {"", std::nullopt},
        {"Xft.dpis:\t192\nXft.dpi.x:\t192\nXterm*dpi:\t192\n", std::nullopt},
        {"Xft.dpi:\tlarge\n", std::nullopt},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"Xft.dpi:\t-96\n", std::nullopt},
        {"Xft.dpi\t192\n", std::nullopt},  // no colon
    };
    // The cases have no names, so a failure prints the resource text itself, in quotes to show
    // blanks and the empty string.
    for (const TCase& c : kCases) EXPECT_EQ(XftDpi(c.Resources), c.Want) << '"' << c.Resources << '"';
}

// A fresh folder for one test, removed with all it holds when the object goes, also when an ASSERT
// leaves the test early.
class TTempDir {
public:
    TTempDir() {
        // A writable array, not a pointer to a literal: mkdtemp replaces the X's in place.
        char name[] = "/tmp/window-system-test-XXXXXX";
        FPath = mkdtemp(name);
    }
    ~TTempDir() { std::filesystem::remove_all(FPath); }
    // Only joins the names; it creates nothing.
    std::string Path(const char* Name) const { return FPath + "/" + Name; }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// Makes a socket file at `Path` and returns its descriptor, which the caller must close. The
// socket is bound but not listening, and closing it leaves the file behind; the stale case below
// depends on both.
int BoundSocket(const std::string& Path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the array holds leaves the last zero of `address{}` in place, so
    // the name stays terminated.
    std::strncpy(address.sun_path, Path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // EXPECT, since ASSERT returns without a value and cannot be used in a function that returns
    // int.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << Path;
    return fd;
}

TEST(WindowSystemTest, AUnixSocketCountsOnlyWhileSomeoneListensOnIt) {
    TTempDir dir;
    const int live = BoundSocket(dir.Path("live"));
    // Nobody calls accept: a connection completes once it is in the listen queue, and a backlog of
    // 1 has room for the one made here.
    ASSERT_EQ(::listen(live, 1), 0);
    EXPECT_TRUE(CanConnectUnixSocket(dir.Path("live")));
    ::close(BoundSocket(dir.Path("stale")));  // the file stays, nobody listens: the compositor is gone
    EXPECT_FALSE(CanConnectUnixSocket(dir.Path("stale")));
    EXPECT_FALSE(CanConnectUnixSocket(dir.Path("missing")));
    // The folder's 30 characters, a slash and 200 more make 231. Such a name has to be turned
    // down, not cut short to some other path.
    EXPECT_FALSE(CanConnectUnixSocket(dir.Path() + "/" + std::string(200, 'x')));  // longer than sun_path
    ::close(live);
}

// The files hold a single zero byte and could not be loaded as libraries, so the name alone
// decides.
TEST(WindowSystemTest, APlatformPluginIsFoundByItsFileNameInAnyOfTheFolders) {
    TTempDir xcbOnly, wayland;
    // The unnamed stream is closed at the end of the statement, so the file is there before the
    // checks run.
    std::ofstream(xcbOnly.Path("libqxcb.so")).put('\0');
    std::ofstream(wayland.Path("libqwayland-generic.so")).put('\0');
    // A decoy: it begins like the X plugin's file but does not end in ".so", so "xcb" must not be
    // found in this folder.
    std::ofstream(wayland.Path("libqxcb.so.debug")).put('\0');
    EXPECT_FALSE(HasPlatformPlugin({xcbOnly.Path()}, "wayland"));
    // A folder that does not exist holds no plugins; it is not an error.
    EXPECT_FALSE(HasPlatformPlugin({"/nonexistent/platforms"}, "wayland"));
    // The search goes on past a missing folder and one without a match. Plain "wayland" is
    // satisfied by "libqwayland-generic.so".
    EXPECT_TRUE(HasPlatformPlugin({"/nonexistent/platforms", xcbOnly.Path(), wayland.Path()}, "wayland"));
    EXPECT_TRUE(HasPlatformPlugin({xcbOnly.Path()}, "xcb"));
    EXPECT_FALSE(HasPlatformPlugin({wayland.Path()}, "xcb"));
    EXPECT_FALSE(HasPlatformPlugin({xcbOnly.Path()}, "x")) << "a name is the whole of the file's";
    // The looser match is for plain "wayland" only: a longer name needs its own file, so the
    // generic plugin does not stand in for "wayland-egl".
    EXPECT_FALSE(HasPlatformPlugin({wayland.Path()}, "wayland-egl"));
    EXPECT_TRUE(HasPlatformPlugin({wayland.Path()}, "wayland-generic"));
}

}  // namespace
