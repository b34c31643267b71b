#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program and runs it. On a reachable $DISPLAY it runs there in
# the foreground; otherwise it runs on a private Xvfb (started by the X
# session module, tools/xsession/x_session.py), saves a screenshot of its
# window to out/screenshot.png, records the view scrolling to out/scroll.gif
# and closes it.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BUILD_DIR:-build}
APP_DIR=$ROOT/$BUILD/app
XSESSION=$ROOT/tools/xsession
export PYTHONDONTWRITEBYTECODE=1

# A rectangle of the main window by its name in main_window.py: "x y w h",
# or with `centre` its centre "x y", in the window's coordinates.
window_rect() {
  python3 "$XSESSION/main_window.py" "${2:-rect}" "$1"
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
  local window=$1 work x y vx vy vw vh
  work=$(mktemp -d)
  read -r x y < <(xdotool getwindowgeometry --shell "$window" | sed -n 's/^[XY]=//p' | paste -sd' ')
  read -r vx vy vw vh < <(window_rect VIEW)
  xdotool mousemove --window "$window" $(window_rect RADIO_MMTIMER centre) click 1
  sleep 0.2
  xdotool mousemove --window "$window" $(window_rect BUTTON centre) click 1   # START
  sleep 0.5
  # The view with a margin of 10 pixels and, below it, the label and the
  # controls (440 rows in all), recorded losslessly first so that encoding
  # cannot slow the grabber down.
  ffmpeg -nostdin -hide_banner -loglevel error -f x11grab -draw_mouse 0 -framerate "$GIF_FPS" \
    -video_size "$((vw + 20))x440" -i "$DISPLAY+$((x + vx - 10)),$((y + vy - 10))" -t "$((GIF_SECONDS + 1))" \
    -c:v ffv1 "$work/view.mkv"
  xdotool mousemove --window "$window" $(window_rect BUTTON centre) click 1   # STOP
  ffmpeg -nostdin -hide_banner -loglevel error -ss 1 -t "$GIF_SECONDS" -i "$work/view.mkv" -filter_complex \
    "fps=$GIF_FPS,scale=iw/2:-1:flags=lanczos,split[a][b];[a]palettegen=max_colors=48[p];[b][p]paletteuse=dither=bayer:bayer_scale=5:diff_mode=rectangle" \
    -loop 0 -y "$ROOT/out/scroll.gif"
  rm -rf "$work"
  echo "run.sh: animation of the view scrolling: $ROOT/out/scroll.gif"
}

# The part of the run on a private Xvfb: x_session.py runs this script again
# with --on-private-xvfb and DISPLAY set to its server, which it takes down
# when the script ends.
on_private_xvfb() {
  local app_pid window status
  echo "run.sh: $RUN_SH_NO_DISPLAY; running on a private Xvfb on $DISPLAY"
  mkdir -p "$ROOT/out"
  (cd "$APP_DIR" && exec ./scrollview) &
  app_pid=$!
  trap 'kill "$app_pid" 2>/dev/null || true' EXIT
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n1) || {
    echo "run.sh: the window Form1 did not come up" >&2
    exit 1
  }
  sleep 1  # let the first paint reach the screen
  import -window "$window" "$ROOT/out/screenshot.png"
  echo "run.sh: screenshot of the window: $ROOT/out/screenshot.png"
  make_animation "$window"

  # Close it like a window manager would (WM_DELETE_WINDOW) and wait for the program to end.
  python3 -c "
import sys; sys.path.insert(0, '$XSESSION')
from x_session import send_wm_delete
send_wm_delete('$DISPLAY', $window)"
  for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "run.sh: the program did not end after its window was closed" >&2
    exit 1
  fi
  trap - EXIT
  wait "$app_pid" && status=0 || status=$?
  echo "run.sh: program ended with status $status"
  exit "$status"
}

if [[ ${1:-} == --on-private-xvfb ]]; then
  on_private_xvfb
fi

source scripts/build_dir.sh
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
  RUN_SH_NO_DISPLAY="cannot reach DISPLAY=$DISPLAY"
else
  RUN_SH_NO_DISPLAY="DISPLAY is not set"
fi
export RUN_SH_NO_DISPLAY
exec python3 "$XSESSION/x_session.py" run -- bash "$ROOT/scripts/run.sh" --on-private-xvfb
