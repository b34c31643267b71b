#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building, running and testing need,
# only those that are missing. Quiet when everything is there.
#
#   deps.sh           the packages of the build, the program and the tests
#   deps.sh --bench   those and the peers the benchmarks measure the timer against
set -euo pipefail

PACKAGES=(
  cmake ninja-build           # configuring and building; every script configures with Ninja
  g++                         # the compiler of the plain, sanitizer and benchmark builds, with GCC's sanitizer runtimes
  clang libclang-rt-14-dev    # the fuzz build: clang with its libFuzzer and sanitizer runtimes
  clang-format clang-tidy     # the style stage of test.sh: formatting and the naming check (.clang-tidy)
  qt6-base-dev                # Qt Core, Gui, Widgets, the xcb and offscreen platform plugins, and the GL headers Qt's CMake files look for
  libgtest-dev                # the unit tests
  fonts-dejavu-core           # a font for the labels and buttons (a UI test fails without one) and the lateness histograms;
                              # Qt finds it through fontconfig, which Qt's own packages depend on
  xvfb                        # the private X server of run.sh, the e2e tests and x_bench.py (tools/xsession)
  xdotool                     # run.sh, the e2e tests and x_bench.py find the window and click its controls
  x11-utils                   # xdpyinfo: run.sh checks whether a display answers; xprop, xwininfo, xmessage: the e2e tests
  openbox                     # a real window manager for the e2e cases with a framed window
  imagemagick                 # import: the window's screenshots in run.sh and the e2e tests
  ffmpeg                      # run.sh records the view scrolling (x11grab) and encodes out/scroll.gif
  libx11-6                    # libX11, called through ctypes by tools/xsession: a polite close, screen reads, window-mapped events
  libxcb1-dev                 # the UI checks the display before Qt opens it, and notices a window destroyed from outside
  dpkg-dev                    # the package test: cpack -G DEB (dpkg-shlibdeps), dpkg-buildflags, dpkg-architecture, dpkg-parsechangelog
  file                        # cpack -G DEB tells executables and shared objects apart with it
  lintian                     # the package test checks the three Debian packages with it
  appstream                   # appstreamcli: the package test validates the program's metainfo
  desktop-file-utils          # desktop-file-validate: the package test validates the desktop entry
  pkgconf                     # pkg-config: the package tests compile a consumer with its flags
  python3                     # the e2e tests, x_bench.py and run.sh (tools/xsession)
  weston                      # the Wayland e2e cases: the compositor (headless back-end), weston-screenshooter
  libweston-10-dev            # the weston module those cases read the compositor's windows through (weston_probe)
  xwayland                    # weston's X server in the XWayland case (weston --xwayland)
  qt6-wayland                 # Qt's Wayland platform plugin: the program natively on Wayland
)
# The timers peer_bench measures ours against; only the benchmarks need them,
# and bench/CMakeLists.txt leaves peer_bench out when one is missing.
BENCH_PACKAGES=(
  libuv1-dev                  # libuv's uv_timer_t
  libboost-dev                # Boost.Asio's steady_timer (header only)
  libglib2.0-dev              # GLib's g_timeout_add
  libsdl2-dev                 # SDL2's SDL_AddTimer
  rt-tests                    # cyclictest, the kernel's own limit for one timer
)
case ${1:-} in
  "") ;;
  --bench) PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
  *) echo "usage: deps.sh [--bench]" >&2; exit 2 ;;
esac

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null; then SUDO=(sudo); else
    echo "deps.sh: missing packages (${missing[*]}) and not root, no sudo" >&2
    exit 1
  fi
fi

echo "deps.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
install() { "${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; }
if ! install; then
  "${SUDO[@]}" apt-get update
  install
fi
