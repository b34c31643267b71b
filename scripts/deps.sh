#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# only those that are missing. Quiet when everything is there.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ clang
  libclang-rt-14-dev          # clang's sanitizer and libFuzzer runtimes
  qt6-base-dev libgl1-mesa-dev  # Qt Widgets with its xcb and offscreen platform plugins; Qt's CMake wants GL
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fontconfig
  xvfb xdotool x11-utils imagemagick
  ffmpeg                      # run.sh records the view scrolling (x11grab) and encodes out/scroll.gif
  libx11-dev                  # the start-up benchmark watches for the window through Xlib
  libxcb1-dev                 # the UI notices a window destroyed from outside (xcb event layout)
  python3
)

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
