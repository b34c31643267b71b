#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of the scrollview program in a real X window under Xvfb.

Usage: run_e2e.py --app PATH --bg PATH [--artifacts DIR] CASE
Exit status: 0 pass, 1 fail, 77 skip (X tools missing)."""
import argparse
import os
import subprocess
import sys
import time

# The X session, the window's named rectangles and the BMP reader are shared
# with the benchmarks and scripts/run.sh.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'xsession'))
import main_window as mw  # noqa: E402
from bmp_reader import read_bmp  # noqa: E402
from x_session import SKIP, XSession, missing_tools  # noqa: E402


def indicator(rect):
    """The radio button's round indicator at the left of its rect."""
    return (rect[0], rect[1], 16, rect[3])


class Check:
    """One running case: the session, the picture, and the failure record."""

    def __init__(self, session, args):
        self.s = session
        self.args = args
        self.index = mw.ColumnIndex(read_bmp(args.bg))
        self.window = None
        self.origin = None

    def open_main_window(self, with_bg=True):
        self.s.start_app(self.args.app, self.args.bg if with_bg else None)
        return self.wait_main_window()

    def wait_main_window(self, timeout=20):
        windows = self.s.find_windows(f'^{mw.WINDOW_TITLE}$', timeout)
        expect(len(windows) == 1, f'expected one visible "{mw.WINDOW_TITLE}" window, found {len(windows)}')
        self.window = windows[0]
        self.origin = self.s.geometry(self.window)[:2]
        self.wait_painted()
        return self.window

    def wait_painted(self, timeout=5):
        """Waits until the window's background is drawn and two screenshots agree."""
        deadline = time.monotonic() + timeout
        previous = None
        while time.monotonic() < deadline:
            shot = self.s.screenshot()
            rows = mw.area_rows(shot, (0, 0, mw.WINDOW_RECT[2], mw.WINDOW_RECT[3]), self.origin)
            if shot.pixel(self.origin[0] + 4, self.origin[1] + 4) != (0, 0, 0) and rows == previous:
                return shot
            previous = rows
            time.sleep(0.2)
        return self.s.screenshot()

    def shot(self):
        return self.s.screenshot()

    def view_left(self, tries=3):
        """Left edge of the view, from a screenshot whose whole view matches the picture."""
        reason = None
        for _ in range(tries):
            left, reason = mw.view_left(self.shot(), self.index, self.origin)
            if reason is None:
                return left
            time.sleep(0.05)
        fail(f'the view does not show the picture: {reason}')

    def click(self, rect):
        self.s.click(self.window, *mw.centre(rect))

    def choose(self, radio):
        """Clicks a radio button's indicator and checks that it became the checked one."""
        other = mw.RADIO_MMTIMER if radio == mw.RADIO_TIMER else mw.RADIO_TIMER
        self.s.click(self.window, *mw.centre(indicator(radio)))
        shot = self.shot()
        expect(self.area(indicator(radio), shot) != self.area(indicator(other), shot),
               f'clicking the radio button at {radio[:2]} did not check it')

    def area(self, rect, shot=None):
        return mw.area_rows(shot or self.shot(), rect, self.origin)


def expect(condition, message):
    if not condition:
        fail(message)


def fail(message):
    raise AssertionError(message)


def assert_scrolls(c, settle=1.0, gap=0.4):
    """The view shows the picture from some left edge > 0, and that edge moves."""
    time.sleep(settle)
    first = c.view_left()
    expect(first > 0, f'after {settle} s of ticks the view is still at the left edge 0')
    time.sleep(gap)
    second = c.view_left()
    moved = (second - first) % c.index.positions()
    expect(moved != 0, f'the view stays at left edge {first} while the timer runs')
    return first, second


def assert_still(c):
    """Two screenshots 300 ms apart show the same, valid view."""
    time.sleep(0.3)
    before = c.shot()
    left, reason = mw.view_left(before, c.index, c.origin)
    expect(reason is None, f'the stopped view does not show the picture: {reason}')
    time.sleep(0.3)
    after = c.shot()
    expect(c.area(mw.VIEW, before) == c.area(mw.VIEW, after),
           f'the view still changes after the timer was stopped (left edge {left} at first)')
    # The benchmarks' cheap reading (the code row alone, one XGetImage) agrees.
    row = c.s.area_rows(*mw.code_row_area(c.origin, c.index))[0]
    fast = mw.code_row_left(row, c.index)
    expect(fast == left, f'the view\'s code row reads left edge {fast}, the whole view {left}')


def case_startup(c):
    window = c.open_main_window()
    expect(c.s.window_name(window) == mw.WINDOW_TITLE, 'window title')
    # The window as a whole, frame included, stands at its designed place and size.
    frame = c.s.frame_geometry(window)
    expect(frame == mw.WINDOW_RECT, f'window geometry {frame} with its frame, expected {mw.WINDOW_RECT}')
    client = c.s.geometry(window)
    inside = (frame[0] <= client[0] and frame[1] <= client[1] and client[0] + client[2] <= frame[0] + frame[2]
              and client[1] + client[3] <= frame[1] + frame[3])
    expect(inside, f'client area {client} not inside the frame {frame}')
    expect(client[2] >= mw.VIEW[0] + mw.VIEW[2] and client[3] >= mw.BUTTON[1] + mw.BUTTON[3],
           f'client area {client} too small for the controls')
    shot = c.wait_painted()
    background = shot.pixel(c.origin[0] + 4, c.origin[1] + 4)
    expect(background == mw.WINDOW_COLOUR, f'window colour {background}, expected {mw.WINDOW_COLOUR}')
    expect(mw.is_blank(shot, mw.VIEW, c.origin), 'the view is not blank before the first tick')
    for name, rect in (('Button1', mw.BUTTON), ('RadioButton1', mw.RADIO_TIMER), ('RadioButton2', mw.RADIO_MMTIMER)):
        ink, _, _ = mw.ink_extent(shot, rect, c.origin)
        expect(ink > 10, f'{name} shows no text ({ink} dark pixels)')
    expect(c.area(indicator(mw.RADIO_TIMER), shot) == c.area(indicator(mw.RADIO_MMTIMER), shot),
           'the two radio buttons look different at start: one seems checked')
    ink, left, right = mw.ink_extent(shot, mw.LABEL_AREA, c.origin)
    expect(ink > 0, 'the label shows no text')
    expect(left >= 386 and right - left > 60,
           f'the label text spans x {left}..{right}: too narrow for "SourceRect.Left = 0"')


def label_width(c):
    _, left, right = mw.ink_extent(c.wait_painted(), mw.LABEL_AREA, c.origin)
    return 0 if left is None else right - left + 1


def label_width_with_bg(c):
    """The label's text width with the picture loaded; the program is then stopped."""
    c.open_main_window(with_bg=True)
    wide = label_width(c)
    c.s.stop_app()
    deadline = time.monotonic() + 5
    while c.s.find_windows('.', timeout=0) and time.monotonic() < deadline:
        time.sleep(0.1)  # the killed program's windows go away asynchronously
    return wide


def error_box_then_window(c, wide):
    """An error box comes up before the main window; after Return the window
    opens with the label still reading the short "Label1" and a blank view."""
    boxes = []
    deadline = time.monotonic() + 20
    while not boxes and time.monotonic() < deadline:
        windows = c.s.find_windows('.', timeout=20)
        names = {w: c.s.window_name(w) for w in windows}
        expect(mw.WINDOW_TITLE not in names.values(), f'"{mw.WINDOW_TITLE}" came up before any error box')
        boxes = list(names)
    expect(len(boxes) == 1, f'expected one error box window, found {len(boxes)}')
    print(f'error box window title: {c.s.window_name(boxes[0])!r}')
    time.sleep(0.5)
    c.s.press_key(boxes[0], 'Return')
    c.wait_main_window()
    others = [w for w in c.s.find_windows('.', timeout=0) if w != c.window]
    expect(not others, 'the error box is still visible after Return')
    narrow = label_width(c)
    expect(0 < narrow < wide * 0.6,
           f'label text {narrow} px wide without BG.bmp, {wide} px with it: expected the short "Label1"')
    expect(mw.is_blank(c.shot(), mw.VIEW, c.origin), 'the view is not blank without a picture')


def case_missing_bg(c):
    wide = label_width_with_bg(c)
    c.s.start_app(c.args.app, None)
    error_box_then_window(c, wide)

    # The multimedia timer still starts: the caption changes, the empty view stays blank.
    before = c.area(mw.BUTTON)
    c.choose(mw.RADIO_MMTIMER)
    c.click(mw.BUTTON)
    expect(c.area(mw.BUTTON) != before, 'the button caption did not change when starting MMTimer')
    time.sleep(0.5)
    expect(c.s.app.poll() is None, 'the program ended after MMTimer started without a picture')
    expect(mw.is_blank(c.shot(), mw.VIEW, c.origin), 'the empty view drew something')


def scroll_case(radio):
    def run(c):
        c.open_main_window()
        caption_start = c.area(mw.BUTTON)
        c.choose(radio)
        c.click(mw.BUTTON)
        caption_stop = c.area(mw.BUTTON)
        expect(caption_stop != caption_start, 'the button caption did not change on start')
        first, second = assert_scrolls(c)
        print(f'view left edge {first}, then {second}')
        c.click(mw.BUTTON)
        caption_start_again = c.area(mw.BUTTON)
        expect(caption_start_again not in (caption_stop, caption_start),
               'the button caption after stopping is neither new nor different from "STOP"')
        assert_still(c)
    return run


def case_both_timers_then_close(c):
    c.open_main_window()
    c.choose(mw.RADIO_TIMER)
    c.click(mw.BUTTON)
    first, second = assert_scrolls(c)
    print(f'Timer: view left edge {first}, then {second}')
    c.choose(mw.RADIO_MMTIMER)
    c.click(mw.BUTTON)
    first, second = assert_scrolls(c, settle=0.3)
    print(f'Timer and MMTimer: view left edge {first}, then {second}')
    c.s.request_close(c.window)
    status = c.s.wait_app_exit(5)
    expect(status is not None, 'the program did not end within 5 s of closing its window')
    expect(status == 0, f'the program ended with status {status}')


def case_fifo_bg(c):
    """A FIFO named BG.bmp is refused at once, like any picture that cannot be loaded."""
    wide = label_width_with_bg(c)
    c.s.start_app(c.args.app, bg_fifo=True)
    error_box_then_window(c, wide)


def case_destroyed_window(c):
    """The window destroyed without a close request, while the multimedia timer
    ticks: the program ends as if it had been closed."""
    c.open_main_window()
    c.choose(mw.RADIO_MMTIMER)
    c.click(mw.BUTTON)
    assert_scrolls(c, settle=0.3)
    c.s.destroy_window(c.window)
    status = c.s.wait_app_exit(5)
    expect(status is not None, 'the program still runs 5 s after its window was destroyed')
    expect(status == 0, f'the program ended with status {status}')


def case_no_display(c):
    """With no reachable X display the program says which in one line and ends with status 1."""
    for display in (':97', None):
        env = {k: v for k, v in c.s.env.items() if k not in ('DISPLAY', 'QT_QPA_PLATFORM', 'WAYLAND_DISPLAY')}
        if display:
            env['DISPLAY'] = display
        run = subprocess.run([os.path.abspath(c.args.app)], env=env, capture_output=True, timeout=20,
                             stdin=subprocess.DEVNULL)
        lines = run.stderr.decode(errors='replace').strip().splitlines()
        expect(run.returncode == 1, f'DISPLAY={display}: exit status {run.returncode}, expected 1: {lines}')
        expect(len(lines) == 1, f'DISPLAY={display}: expected one line on stderr, got {lines}')
        expect((display or 'DISPLAY is not set') in lines[0], f'DISPLAY={display}: the line does not say which: {lines}')
        print(f'DISPLAY={display}: {lines[0]}')


def case_cover_uncover(c):
    """With no timer running, a window put over the view and taken away again
    leaves the view blank: the paint box keeps no picture of its own."""
    c.open_main_window()
    c.choose(mw.RADIO_MMTIMER)
    c.click(mw.BUTTON)
    assert_scrolls(c, settle=0.3)
    c.click(mw.BUTTON)
    assert_still(c)
    x, y = c.origin[0] + mw.VIEW[0] + 100, c.origin[1] + mw.VIEW[1] + 60
    cover = c.s.cover(x, y, 300, 150)
    time.sleep(0.5)
    cover.kill()
    cover.wait()
    time.sleep(0.5)
    shot = c.shot()
    uncovered = (mw.VIEW[0] + 100, mw.VIEW[1] + 60, 300, 150)
    expect(mw.is_blank(shot, uncovered, c.origin), 'the uncovered part of the view shows the last frame again')
    left, reason = mw.view_left(shot, c.index, c.origin)
    expect(reason is not None, f'the view still shows the picture from left edge {left} after being uncovered')


def case_wm_close(c):
    """Closed through the window manager (its close key) while a timer runs: the program ends, status 0."""
    expect(c.s.wm is not None, 'this case needs a window manager')
    c.open_main_window()
    c.choose(mw.RADIO_MMTIMER)
    c.click(mw.BUTTON)
    c.s.xdotool('windowfocus', '--sync', c.window)
    c.s.xdotool('key', 'alt+F4')
    status = c.s.wait_app_exit(5)
    expect(status is not None, 'the program did not end within 5 s of closing it through the window manager')
    expect(status == 0, f'the program ended with status {status}')


CASES = {
    'startup': case_startup,
    'missing_bg': case_missing_bg,
    'scroll_mmtimer': scroll_case(mw.RADIO_MMTIMER),
    'scroll_timer': scroll_case(mw.RADIO_TIMER),
    'both_timers_then_close': case_both_timers_then_close,
    'fifo_bg': case_fifo_bg,
    'destroyed_window': case_destroyed_window,
    'no_display': case_no_display,
    'cover_uncover': case_cover_uncover,
    'wm_close': case_wm_close,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--app', required=True)
    parser.add_argument('--bg', required=True)
    parser.add_argument('--artifacts', help='folder for a screenshot of each failure')
    parser.add_argument('--window-manager', help='run a window manager (e.g. openbox) on the X server')
    parser.add_argument('case', choices=sorted(CASES))
    args = parser.parse_args()
    missing = missing_tools()
    if missing:
        print(f'SKIP: missing {", ".join(missing)}')
        return SKIP
    with XSession(args.window_manager) as session:
        try:
            CASES[args.case](Check(session, args))
        except AssertionError as error:
            print(f'FAIL {args.case}: {error}')
            if args.artifacts:
                os.makedirs(args.artifacts, exist_ok=True)
                wm = f'-{args.window_manager}' if args.window_manager else ''
                path = os.path.join(args.artifacts, f'{args.case}{wm}-failure.png')
                session.save_screenshot(path)
                print(f'screenshot: {path}')
            if session.app:
                print(f'program output:\n{session.app_output()}')
            return 1
    print(f'PASS {args.case}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
