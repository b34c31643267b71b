// SPDX-License-Identifier: MIT
// A weston module for the end-to-end tests (weston --modules=.../weston_probe.so):
// what a window manager knows about the compositor's windows, and its close
// request, for a compositor that has no input devices (the headless back-end).
//
// Driven by two real-time signals (weston's Xwayland launcher takes SIGUSR1):
//
//   SIGRTMIN+1  prints one line per toplevel window on stdout, then "probe: end":
//               probe: toplevel pid=P x=X y=Y surface=WxH geometry=GX,GY,GWxGH title=T
//               (P the client's process, 0 for an X window, which Xwayland shows;
//               X, Y its place on the output; the surface's size; the window
//               geometry the client set, inside the surface)
//   SIGRTMIN+2  asks every toplevel window to close, as a close button would
//               (xdg_toplevel.close; WM_DELETE_WINDOW for an X window)
extern "C" {
#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>
}

#include <sys/types.h>
#include <wayland-server.h>

#include <csignal>
#include <cstdio>

namespace {

void Report(weston_view* View, weston_desktop_surface* Desktop) {
    pid_t pid = 0;
    if (wl_client* client = weston_desktop_client_get_client(weston_desktop_surface_get_client(Desktop)))
        wl_client_get_credentials(client, &pid, nullptr, nullptr);
    const weston_geometry geometry = weston_desktop_surface_get_geometry(Desktop);
    const char* title = weston_desktop_surface_get_title(Desktop);
    std::printf("probe: toplevel pid=%d x=%d y=%d surface=%dx%d geometry=%d,%d,%dx%d title=%s\n", static_cast<int>(pid),
                static_cast<int>(View->geometry.x), static_cast<int>(View->geometry.y), View->surface->width,
                View->surface->height, geometry.x, geometry.y, geometry.width, geometry.height, title ? title : "");
}

int OnSignal(int SignalNumber, void* Data) {
    auto* compositor = static_cast<weston_compositor*>(Data);
    weston_view* view;
    wl_list_for_each(view, &compositor->view_list, link) {
        weston_desktop_surface* desktop = weston_surface_get_desktop_surface(view->surface);
        if (!desktop) continue;  // the shell's own surfaces: background, panel
        if (SignalNumber == SIGRTMIN + 2)
            weston_desktop_surface_close(desktop);
        else
            Report(view, desktop);
    }
    if (SignalNumber == SIGRTMIN + 1) std::printf("probe: end\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

extern "C" WL_EXPORT int wet_module_init(weston_compositor* Compositor, int*, char*[]) {
    wl_event_loop* loop = wl_display_get_event_loop(Compositor->wl_display);
    wl_event_loop_add_signal(loop, SIGRTMIN + 1, OnSignal, Compositor);
    wl_event_loop_add_signal(loop, SIGRTMIN + 2, OnSignal, Compositor);
    return 0;
}
