#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program and runs it. On a reachable $DISPLAY it runs there in
# the foreground; otherwise it runs on a private Xvfb, saves a screenshot of
# its window to out/screenshot.png, records the view scrolling to
# out/scroll.gif and closes it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh
ROOT=$PWD
BUILD=${BUILD_DIR:-build}
APP_DIR=$ROOT/$BUILD/app

bash scripts/deps.sh
ninja_build_dir "$BUILD"
cmake -S . -B "$BUILD" -G Ninja >/dev/null
ninja -C "$BUILD" -j2 scrollview bg_bmp
[[ -f $APP_DIR/BG.bmp ]] || { echo "run.sh: $APP_DIR/BG.bmp was not generated" >&2; exit 1; }

if [[ -n ${DISPLAY:-} ]]; then
  if xdpyinfo >/dev/null 2>&1; then
    cd "$APP_DIR"
    exec ./scrollview
  fi
  NO_DISPLAY="cannot reach DISPLAY=$DISPLAY"
else
  NO_DISPLAY="DISPLAY is not set"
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

# An animation of the view scrolling at its real speed (out/scroll.gif):
# choose "MMTimer", start it, record the window's view, label and controls
# with ffmpeg's screen grabber at GIF_FPS, stop the timer, then make a
# half-size GIF of GIF_SECONDS from the recording with a palette taken from it.
# 25 fps is 4/100 s a frame, a delay GIF can hold exactly; the view moves 4
# pixels (2 in the GIF) a frame. The grabber skips a few hundred ms while
# ffmpeg sets up, so the first second of the recording is left out.
GIF_FPS=25
GIF_SECONDS=3
make_animation() {
  local window=$1 work x y
  work=$(mktemp -d)
  read -r x y < <(xdotool getwindowgeometry --shell "$window" | sed -n 's/^[XY]=//p' | paste -sd' ')
  xdotool mousemove --window "$window" 200 432 click 1   # RadioButton2, "MMTimer"
  sleep 0.2
  xdotool mousemove --window "$window" 89 416 click 1    # Button1: START
  sleep 0.5
  # The area 820 x 440 from (26, 6) in the window (view, label and controls),
  # recorded losslessly first so that encoding cannot slow the grabber down.
  ffmpeg -nostdin -hide_banner -loglevel error -f x11grab -draw_mouse 0 -framerate "$GIF_FPS" \
    -video_size 820x440 -i "$DISPLAY+$((x + 26)),$((y + 6))" -t "$((GIF_SECONDS + 1))" -c:v ffv1 "$work/view.mkv"
  xdotool mousemove --window "$window" 89 416 click 1    # Button1: STOP
  ffmpeg -nostdin -hide_banner -loglevel error -ss 1 -t "$GIF_SECONDS" -i "$work/view.mkv" -filter_complex \
    "fps=$GIF_FPS,scale=iw/2:-1:flags=lanczos,split[a][b];[a]palettegen=max_colors=48[p];[b][p]paletteuse=dither=bayer:bayer_scale=5:diff_mode=rectangle" \
    -loop 0 -y "$ROOT/out/scroll.gif"
  rm -rf "$work"
  echo "run.sh: animation of the view scrolling: $ROOT/out/scroll.gif"
}

start_xvfb
echo "run.sh: $NO_DISPLAY; running on a private Xvfb on $DISPLAY"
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
