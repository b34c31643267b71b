#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program and runs it. On a reachable $DISPLAY it runs there in
# the foreground; otherwise it runs on a private Xvfb, saves a screenshot of
# its window to out/screenshot.png and closes it.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BUILD_DIR:-build}
APP_DIR=$ROOT/$BUILD/app

bash scripts/deps.sh
cmake -S . -B "$BUILD" -G Ninja >/dev/null
ninja -C "$BUILD" -j2 scrollview bg_bmp
[[ -f $APP_DIR/BG.bmp ]] || { echo "run.sh: $APP_DIR/BG.bmp was not generated" >&2; exit 1; }

if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
  cd "$APP_DIR"
  exec ./scrollview
fi

XVFB_PID=
APP_PID=
cleanup() {
  [[ -n $APP_PID ]] && kill "$APP_PID" 2>/dev/null || true
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

start_xvfb() {
  local n
  for n in $(seq 99 120); do
    [[ -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1400x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$XVFB_PID" 2>/dev/null || true
  done
  echo "run.sh: could not start Xvfb" >&2
  return 1
}

# A short animation of the view scrolling (out/scroll.gif): choose "MMTimer",
# start it, capture frames of the window, stop it again.
make_animation() {
  local window=$1 frames i
  frames=$(mktemp -d)
  xdotool mousemove --window "$window" 200 432 click 1   # RadioButton2, "MMTimer"
  sleep 0.2
  xdotool mousemove --window "$window" 89 416 click 1    # Button1: START
  sleep 0.5
  for i in $(seq -w 1 30); do
    import -window "$window" -crop 820x440+26+6 +repage -resize 50% "$frames/$i.png"
    sleep 0.05
  done
  xdotool mousemove --window "$window" 89 416 click 1    # Button1: STOP
  convert -delay 8 -loop 0 "$frames"/*.png -layers Optimize "$ROOT/out/scroll.gif"
  rm -rf "$frames"
  echo "run.sh: animation of the view scrolling: $ROOT/out/scroll.gif"
}

start_xvfb
mkdir -p "$ROOT/out"
(cd "$APP_DIR" && exec ./scrollview) &
APP_PID=$!
WINDOW=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n1) || {
  echo "run.sh: the window Form1 did not come up" >&2
  exit 1
}
sleep 1  # let the first paint reach the screen
import -window "$WINDOW" "$ROOT/out/screenshot.png"
echo "run.sh: screenshot of the window: $ROOT/out/screenshot.png"
make_animation "$WINDOW"

# Close it like a window manager would (WM_DELETE_WINDOW) and wait for the program to end.
PYTHONDONTWRITEBYTECODE=1 python3 -c "
import sys; sys.path.insert(0, 'tests/e2e')
from x_session import send_wm_delete
send_wm_delete('$DISPLAY', $WINDOW)"
for _ in $(seq 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$APP_PID" 2>/dev/null; then
  echo "run.sh: the program did not end after its window was closed" >&2
  exit 1
fi
wait "$APP_PID" && status=0 || status=$?
APP_PID=
echo "run.sh: program ended with status $status"
exit "$status"
