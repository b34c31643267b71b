#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of the scrollview program in a real X window under Xvfb.

Usage: run_e2e.py --app PATH --bg PATH [--artifacts DIR] CASE
Exit status: 0 pass, 1 fail, 77 skip (X tools missing)."""
import argparse
import glob
import os
import random
import socket
import struct
import subprocess
import sys
import tempfile
import time

# The X session, the window's named rectangles and the BMP reader are shared
# with the benchmarks and scripts/run.sh.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'xsession'))
import main_window as mw  # noqa: E402
from bmp_reader import read_bmp  # noqa: E402
import weston_session  # noqa: E402
from x_session import SKIP, XSession, end_process, missing_tools  # noqa: E402


def indicator(rect):
    """The radio button's round indicator at the left of its rect."""
    return (rect[0], rect[1], 16, rect[3])


class Check:
    """One running case: the session, the picture, and the failure record.
    Rects are the form's, designed at 96 pixels per inch; on the screen they
    cover `scale` times as many pixels."""

    def __init__(self, session, args, scale=1):
        self.s = session
        self.args = args
        self.index = mw.ColumnIndex(read_bmp(args.bg))
        self.window = None
        self.origin = None
        self.scale = scale

    def px(self, rect):
        """The rect in device pixels."""
        return mw.scale_rect(rect, self.scale)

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
            rows = mw.area_rows(shot, self.px((0, 0, mw.WINDOW_RECT[2], mw.WINDOW_RECT[3])), self.origin)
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
            left, reason = mw.view_left(self.shot(), self.index, self.origin, self.scale)
            if reason is None:
                return left
            time.sleep(0.05)
        fail(f'the view does not show the picture: {reason}')

    def click(self, rect):
        self.s.click(self.window, *mw.centre(self.px(rect)))

    def choose(self, radio):
        """Clicks a radio button's indicator and checks that it became the checked one."""
        other = mw.RADIO_MMTIMER if radio == mw.RADIO_TIMER else mw.RADIO_TIMER
        self.s.click(self.window, *mw.centre(self.px(indicator(radio))))
        shot = self.shot()
        expect(self.area(indicator(radio), shot) != self.area(indicator(other), shot),
               f'clicking the radio button at {radio[:2]} did not check it')

    def area(self, rect, shot=None):
        return mw.area_rows(shot or self.shot(), self.px(rect), self.origin)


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


def assert_first_frame(shot, origin, scale=1):
    """The window as it opens, its client area at origin: the window's colour,
    a blank view, the captions of the button and the radio buttons (neither
    checked), and the label's "SourceRect.Left = 0", all at their places."""
    def px(rect):
        return mw.scale_rect(rect, scale)
    background = shot.pixel(origin[0] + 4, origin[1] + 4)
    expect(background == mw.WINDOW_COLOUR, f'window colour {background}, expected {mw.WINDOW_COLOUR}')
    expect(mw.is_blank(shot, px(mw.VIEW), origin), 'the view is not blank before the first tick')
    for name, rect in (('Button1', mw.BUTTON), ('RadioButton1', mw.RADIO_TIMER), ('RadioButton2', mw.RADIO_MMTIMER)):
        ink, _, _ = mw.ink_extent(shot, px(rect), origin)
        expect(ink > 10 * scale * scale, f'{name} shows no text ({ink} dark pixels)')
    expect(mw.area_rows(shot, px(indicator(mw.RADIO_TIMER)), origin)
           == mw.area_rows(shot, px(indicator(mw.RADIO_MMTIMER)), origin),
           'the two radio buttons look different at start: one seems checked')
    ink, left, right = mw.ink_extent(shot, px(mw.LABEL_AREA), origin)
    expect(ink > 0, 'the label shows no text')
    expect(left >= 386 * scale and right - left > 60 * scale,
           f'the label text spans x {left}..{right}: too narrow for "SourceRect.Left = 0"')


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
    assert_first_frame(c.wait_painted(), c.origin)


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


def refusing_x_server(workdir):
    """An Xvfb that asks every client for a cookie (its -auth file holds one
    that no client is given): its display, and the server to end."""
    cookie = os.path.join(workdir, 'server-cookie')
    for number in random.sample(range(1000, 2000), 10):
        if os.path.exists(f'/tmp/.X{number}-lock'):
            continue
        # An Xauthority entry: family (wild), address, display number, name, data.
        fields = (b'', str(number).encode(), b'MIT-MAGIC-COOKIE-1', os.urandom(16))
        with open(cookie, 'wb') as f:
            f.write(struct.pack('>H', 0xFFFF) + b''.join(struct.pack('>H', len(v)) + v for v in fields))
        server = subprocess.Popen(['Xvfb', f':{number}', '-auth', cookie, '-nolisten', 'tcp'],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and server.poll() is None:
            if os.path.exists(f'/tmp/.X11-unix/X{number}'):
                return f':{number}', server
            time.sleep(0.05)
        end_process(server)
    raise RuntimeError('could not start a refusing Xvfb')


def case_no_display(c):
    """With no window system it can reach, the program names what it tried in
    one line on stderr and ends with status 1 (Qt would abort, status 134)."""
    runtime = tempfile.mkdtemp(prefix='runtime-', dir=c.s.workdir)  # an XDG_RUNTIME_DIR with no compositor
    stale = os.path.join(runtime, 'wayland-stale')  # the socket of a compositor that is gone
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as listener:
        listener.bind(stale)
    refusing, refusing_server = refusing_x_server(c.s.workdir)
    try:
        check_no_display_cases(c, runtime, stale, refusing)
    finally:
        end_process(refusing_server)


def check_no_display_cases(c, runtime, stale, refusing):
    cases = (
        # (environment, texts the line must hold)
        ({'DISPLAY': ':97'}, ('cannot connect to the X display ":97"',)),
        ({}, ('DISPLAY is not set', 'WAYLAND_DISPLAY is not set')),
        ({'WAYLAND_DISPLAY': stale}, ('DISPLAY is not set', f'cannot connect to the Wayland display "{stale}"')),
        ({'WAYLAND_DISPLAY': 'wayland-gone', 'XDG_RUNTIME_DIR': runtime, 'DISPLAY': ':97'},
         ('":97"', f'"{runtime}/wayland-gone"')),
        # Chosen by the user, Wayland is all that is tried, a reachable X display notwithstanding.
        ({'QT_QPA_PLATFORM': 'wayland', 'XDG_RUNTIME_DIR': runtime, 'DISPLAY': c.s.display},
         ('QT_QPA_PLATFORM=wayland', f'cannot connect to the Wayland display "{runtime}/wayland-0"')),
        ({'QT_QPA_PLATFORM': 'wayland', 'WAYLAND_DISPLAY': 'wayland-1'}, ('XDG_RUNTIME_DIR is not set',)),
        ({'QT_QPA_PLATFORM': 'wayland;xcb', 'WAYLAND_DISPLAY': stale, 'DISPLAY': ':97'}, (f'"{stale}"', '":97"')),
        # An empty entry names no platform: Qt passes it over, and so does the check.
        ({'QT_QPA_PLATFORM': 'xcb;', 'DISPLAY': ':97'}, ('QT_QPA_PLATFORM=xcb;', '":97"')),
        ({'QT_QPA_PLATFORM': ';wayland', 'WAYLAND_DISPLAY': stale}, (f'"{stale}"',)),
        # A platform Qt has no plugin for, alone, after one it cannot reach, or with a blank in its name.
        ({'QT_QPA_PLATFORM': 'bogus', 'DISPLAY': c.s.display}, ('Qt has no platform plugin "bogus"',)),
        ({'QT_QPA_PLATFORM': 'xcb;bogus'}, ('DISPLAY is not set', 'Qt has no platform plugin "bogus"')),
        ({'QT_QPA_PLATFORM': 'xcb ', 'DISPLAY': c.s.display}, ('Qt has no platform plugin "xcb "',)),
        # A plugin that is there but finds nothing to draw on (no DRM device
        # here): Qt's fatal message becomes the program's line, not an abort.
        ({'QT_QPA_PLATFORM': 'eglfs', 'XDG_RUNTIME_DIR': runtime}, ('QT_QPA_PLATFORM=eglfs',)),
        # A server that refuses the client: its reason is in the line, not on a line of its own.
        ({'DISPLAY': refusing, 'XAUTHORITY': os.path.join(runtime, 'no-cookies')},
         (f'cannot connect to the X display "{refusing}": the server refused: Authorization required',)),
    )
    base = {k: v for k, v in c.s.env.items()
            if k not in ('DISPLAY', 'QT_QPA_PLATFORM', 'WAYLAND_DISPLAY', 'XDG_RUNTIME_DIR', 'XAUTHORITY')}
    for extra, texts in cases:
        run = subprocess.run([os.path.abspath(c.args.app)], env=dict(base, **extra), capture_output=True, timeout=20,
                             stdin=subprocess.DEVNULL)
        lines = run.stderr.decode(errors='replace').strip().splitlines()
        expect(run.returncode == 1, f'{extra}: exit status {run.returncode}, expected 1: {lines}')
        expect(len(lines) == 1, f'{extra}: expected one line on stderr, got {lines}')
        expect(lines[0].startswith('scrollview: '), f'{extra}: the line does not name the program: {lines[0]!r}')
        missing = [t for t in texts if t not in lines[0]]
        expect(not missing, f'{extra}: the line does not say {missing}: {lines[0]!r}')
        print(f'{extra}: {lines[0]}')


def case_platform_list(c):
    """QT_QPA_PLATFORM's names as Qt reads them: "wayland;XCB" with no
    compositor opens the window on X (a name in capitals is Qt's all the
    same), and Qt, asked for X alone, says nothing about Wayland."""
    runtime = tempfile.mkdtemp(prefix='runtime-', dir=c.s.workdir)  # no compositor in it
    c.s.env.update({'QT_QPA_PLATFORM': 'wayland;XCB', 'XDG_RUNTIME_DIR': runtime})
    c.s.env.pop('WAYLAND_DISPLAY', None)
    window = c.open_main_window()
    expect(c.s.frame_geometry(window) == mw.WINDOW_RECT,
           f'window geometry {c.s.frame_geometry(window)}, expected {mw.WINDOW_RECT}')
    assert_first_frame(c.wait_painted(), c.origin)
    c.s.stop_app()
    said = [line for line in c.s.app_output().splitlines() if 'wayland' in line.lower()]
    expect(not said, f'the program or Qt spoke of Wayland: {said}')


def expect_ends_saying(session, want, gone):
    """The program ends within 5 s of `gone` (what went: its X server, its
    compositor) with status 1 and the one line `want` as all it said."""
    status = session.wait_app_exit(5)
    expect(status is not None, f'the program still runs 5 s after {gone}')
    lines = [line for line in session.app_output().splitlines() if line.strip()]
    expect(status == 1, f'the program ended with status {status}, expected 1: {lines}')
    expect(lines == [want], f'expected the one line {want!r}, got {lines}')


def case_x_connection_killed(c):
    """The X server closes the program's connection (xdotool windowkill, that
    is XKillClient) while the multimedia timer ticks: the program says so in
    one line of its own and ends with status 1."""
    c.open_main_window()
    c.choose(mw.RADIO_MMTIMER)
    c.click(mw.BUTTON)
    assert_scrolls(c, settle=0.3)
    c.s.xdotool('windowkill', c.window)
    expect_ends_saying(c.s, f'scrollview: the connection to the X display "{c.s.display}" was closed',
                       'its X connection was closed')


def text_height(shot, rect, origin):
    """How many rows of rect (device pixels, client coordinates) lie from
    the first to the last that holds dark ink."""
    limit = sum(mw.WINDOW_COLOUR) - 60
    rows = mw.area_rows(shot, rect, origin)
    inked = [y for y, row in enumerate(rows) if any(sum(row[i:i + 3]) < limit for i in range(0, len(row), 3))]
    return inked[-1] - inked[0] + 1 if inked else 0


# Ways the desktop may write its density into the X resources: xrdb's
# normalised form (which Qt reads by itself), typed by hand with a blank, and
# a loose binding (Xlib finds both; Qt alone does not).
XFT_DPI_SPELLINGS = ('Xft.dpi:\t{dpi}', 'Xft.dpi: {dpi}', 'Xft*dpi:\t{dpi}')


def case_dpi(c):
    """On a screen of --dpi (Xvfb -dpi and Xft.dpi in the X resources, as a
    desktop set to dpi / 96 has) the form is scaled by dpi / 96: the window at
    its place and size in scaled units whichever way Xft.dpi is written, every
    control at its scaled place, text scaled with it, the view a copy of the
    picture's columns scaled up, none skipped, and clicks at the scaled places
    work the radio buttons and the push button."""
    scale = c.scale

    def window_with(resources, env=None):
        """The window's rectangle when the program starts with these X
        resources (and variables); the program is then ended again."""
        c.s.set_resources(resources)
        c.s.env.update(env or {})
        c.s.start_app(c.args.app, c.args.bg)
        for name in env or {}:
            del c.s.env[name]
        windows = c.s.find_windows(f'^{mw.WINDOW_TITLE}$', 20)
        expect(len(windows) == 1, f'{resources!r} {env or ""}: expected one "{mw.WINDOW_TITLE}" window, '
                                  f'found {len(windows)}')
        got = c.s.geometry(windows[0])
        c.s.stop_app()
        deadline = time.monotonic() + 5
        while c.s.find_windows('.', timeout=0) and time.monotonic() < deadline:
            time.sleep(0.1)
        return got

    want = tuple(mw.half_up(v * scale) for v in mw.WINDOW_RECT)
    for spelling in XFT_DPI_SPELLINGS:
        got = window_with(spelling.format(dpi=c.args.dpi) + '\n')
        expect(got == want, f'with the X resource {spelling.format(dpi=c.args.dpi)!r} the window is {got}, '
                            f'expected {want} (scale {scale})')
        print(f'{spelling.format(dpi=c.args.dpi)!r}: window {got}')

    # A density no desktop has is not taken, however it is written: the window at its designed size.
    for resource in ('Xft.dpi:\t100000000', 'Xft.dpi: 1e9'):
        got = window_with(resource + '\n')
        expect(got == mw.WINDOW_RECT, f'with the X resource {resource!r} the window is {got}, '
                                      f'expected {mw.WINDOW_RECT}')

    # The user's QT_SCREEN_SCALE_FACTORS replaces the desktop's density, a factor of 1 included.
    got = window_with(f'Xft.dpi:\t{c.args.dpi}\n', {'QT_SCREEN_SCALE_FACTORS': '1'})
    expect(got == mw.WINDOW_RECT, f'QT_SCREEN_SCALE_FACTORS=1 at {c.args.dpi} dpi: the window is {got}, '
                                  f'expected {mw.WINDOW_RECT}')

    # A QT_SCALE_FACTOR of 0 would have Qt open no window at all: the program
    # says so and leaves it out, the desktop's density kept.
    got = window_with(f'Xft.dpi:\t{c.args.dpi}\n', {'QT_SCALE_FACTOR': '0'})
    expect(got == want, f'QT_SCALE_FACTOR=0 at {c.args.dpi} dpi: the window is {got}, expected {want}')
    said = c.s.app_output()
    expect('scrollview: QT_SCALE_FACTOR=0 is not a number above 0' in said,
           f'QT_SCALE_FACTOR=0 was left out without a word: {said!r}')

    if scale == 1:
        # Below the designed density the form is drawn as designed, its text
        # and the radio buttons' circles too, not only its window's size.
        def look_with(resources):
            c.s.set_resources(resources)
            c.open_main_window()
            look = c.area((0, 0, mw.WINDOW_RECT[2], mw.WINDOW_RECT[3]))
            c.s.stop_app()
            deadline = time.monotonic() + 5
            while c.s.find_windows('.', timeout=0) and time.monotonic() < deadline:
                time.sleep(0.1)
            return look

        designed = look_with('Xft.dpi:\t96\n')
        for dpi in (72, 1):
            expect(look_with(f'Xft.dpi:\t{dpi}\n') == designed,
                   f'with the X resource Xft.dpi {dpi} the form is not drawn as at 96 dpi')
        c.s.set_resources(f'Xft.dpi:\t{c.args.dpi}\n')

    c.open_main_window()
    shot = c.wait_painted()
    assert_first_frame(shot, c.origin, scale)
    height = text_height(shot, c.px(mw.LABEL_AREA), c.origin)
    expect(7 * scale <= height <= 13 * scale,
           f'the label\'s 11-pixel text is {height} device pixels tall, expected 7..13 times {scale}')
    c.choose(mw.RADIO_TIMER)
    c.choose(mw.RADIO_MMTIMER)
    caption = c.area(mw.BUTTON)
    c.click(mw.BUTTON)
    expect(c.area(mw.BUTTON) != caption, 'clicking the button at its scaled place did not start the timer')
    first, second = assert_scrolls(c)
    print(f'label text {height} px tall; view left edge {first}, then {second}')
    c.click(mw.BUTTON)
    time.sleep(0.3)
    stopped = c.view_left()
    time.sleep(0.3)
    expect(c.view_left() == stopped, 'the view still moves after the button stopped the timer')
    c.s.request_close(c.window)
    status = c.s.wait_app_exit(5)
    expect(status == 0, f'the program ended with status {status} after its window was closed')


def case_small_screen(c):
    """On a screen too small for the designed place scaled (1920 x 1080 at
    150 %, where the window would reach x 2024), the window moves just far
    enough to lie on it, its frame included, and still works."""
    screen_w, screen_h = c.s.screen_size()
    window = c.open_main_window()
    x, y, w, h = c.s.frame_geometry(window)
    expect(x >= 0 and y >= 0 and x + w <= screen_w and y + h <= screen_h,
           f'the window {(x, y, w, h)} with its frame does not lie on the {screen_w} x {screen_h} screen')
    # Moved no further than needed: up to the screen's right edge, at the
    # designed top (a window manager's frame may round either by a pixel).
    designed_top = mw.half_up(mw.WINDOW_RECT[1] * c.scale)
    expect(screen_w - (x + w) <= 1 and abs(y - designed_top) <= 1,
           f'the window {(x, y, w, h)} does not reach the screen\'s right edge {screen_w} at the designed top '
           f'{designed_top}')
    c.choose(mw.RADIO_MMTIMER)
    c.click(mw.BUTTON)
    first, second = assert_scrolls(c)
    print(f'window {(x, y, w, h)}; view left edge {first}, then {second}')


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


def client_origin(shot, frame):
    """The top-left of the client area of a window framed by the compositor
    or by its own decorations (frame: x, y, w, h on the screenshot): the first
    pixel of the window's colour down the frame's middle column (below the
    title bar), then along that row from the frame's left edge."""
    fx, fy, fw, fh = frame
    middle = fx + fw // 2
    top = next((y for y in range(fy, fy + fh) if shot.pixel(middle, y) == mw.WINDOW_COLOUR), None)
    expect(top is not None, f'no pixel of the window\'s colour down the middle of its frame {frame}')
    left = next(x for x in range(fx, fx + fw) if shot.pixel(x, top) == mw.WINDOW_COLOUR)
    return left, top


def steady_screenshot(w, frame, timeout=10):
    """A screenshot once two in a row agree on the frame's area."""
    deadline = time.monotonic() + timeout
    previous = None
    while True:
        shot = w.screenshot()
        rows = shot.region_rows(*frame)
        if rows == previous or time.monotonic() > deadline:
            return shot
        previous = rows
        time.sleep(0.2)


def assert_closes(w):
    """Closed by the compositor, as its close button would, the program ends with status 0."""
    w.close_windows()
    status = w.wait_app_exit(5)
    expect(status is not None, 'the program still runs 5 s after the compositor asked its window to close')
    expect(status == 0, f'the program ended with status {status}:\n{w.app_output()}')


def case_wayland_native(w, args):
    """With a Wayland compositor and no X display the window opens natively
    on Wayland: one toplevel of the program's own, titled Form1, whose
    surface, its decorations included, is the form's 894 x 501; its first
    frame is the window as it opens; closing it ends the program."""
    w.start_app(args.app, args.bg)
    top = w.wait_toplevel(mw.WINDOW_TITLE, accept=lambda t: t.pid == w.app.pid)
    print(top)
    size = mw.WINDOW_RECT[2:]
    expect((top.surface_w, top.surface_h) == size, f'the window\'s surface is {top.surface_w}x{top.surface_h}, '
                                                   f'expected {size[0]}x{size[1]}')
    expect(top.geometry == (0, 0) + size, f'window geometry {top.geometry}, expected the whole surface')
    shot = steady_screenshot(w, top.frame())
    origin = client_origin(shot, top.frame())
    fx, fy, fw, fh = top.frame()
    expect(fx <= origin[0] and origin[0] + mw.VIEW[0] + mw.VIEW[2] < fx + fw and
           origin[1] + mw.BUTTON[1] + mw.BUTTON[3] < fy + fh,
           f'the client area from {origin} does not hold the controls inside the window {top.frame()}')
    print(f'client area at {origin}')
    assert_first_frame(shot, origin)
    assert_closes(w)


def case_wayland_xwayland(w, args):
    """With both XWayland and Wayland there, the program takes X: its window
    is an X window (the compositor shows it through Xwayland, no Wayland
    toplevel of the program's own), standing with its frame at its place
    (455, 127); its first frame is right, and closing it ends the program."""
    w.start_app(args.app, args.bg)
    top = w.wait_toplevel(mw.WINDOW_TITLE)
    print(top)
    expect(top.pid != w.app.pid, 'the program opened a Wayland window of its own instead of an X window')
    found = subprocess.run(['xdotool', 'search', '--name', f'^{mw.WINDOW_TITLE}$'], env=w.env, capture_output=True,
                           timeout=10).stdout.split()
    expect(len(found) == 1, f'expected one X window titled {mw.WINDOW_TITLE} on {w.x_display}, found {found}')
    pid = subprocess.run(['xdotool', 'getwindowpid', found[0]], env=w.env, capture_output=True, timeout=10).stdout
    expect(pid.strip() == str(w.app.pid).encode(), f'the X window belongs to pid {pid!r}, not the program')
    expect(top.frame()[:2] == mw.WINDOW_RECT[:2], f'the window with its frame stands at {top.frame()[:2]}, '
                                                  f'expected {mw.WINDOW_RECT[:2]}')
    shot = steady_screenshot(w, top.frame())
    assert_first_frame(shot, client_origin(shot, top.frame()))
    assert_closes(w)


def case_wayland_xwayland_compositor_killed(w, args):
    """Through XWayland, the compositor dies (SIGKILL), taking its X server
    with it: the server destroys the window as it goes, and the program says
    that its X connection was closed, in one line, with status 1, rather than
    ending as if the window had been closed."""
    w.start_app(args.app, args.bg)
    w.wait_toplevel(mw.WINDOW_TITLE)
    w.weston.kill()
    w.weston.wait(10)
    expect_ends_saying(w, f'scrollview: the connection to the X display "{w.x_display}" was closed',
                       'its X server went')


def case_wayland_native_compositor_killed(w, args):
    """Natively on Wayland, the compositor dies (SIGKILL) with the window
    open: the program says in one line of its own that its Wayland
    connection was closed, and ends with status 1."""
    w.start_app(args.app, args.bg)
    w.wait_toplevel(mw.WINDOW_TITLE, accept=lambda t: t.pid == w.app.pid)
    w.weston.kill()
    w.weston.wait(10)
    expect_ends_saying(w, f'scrollview: the connection to the Wayland display "{w.env["WAYLAND_DISPLAY"]}" was closed',
                       'its compositor went')


WAYLAND_CASES = {
    'wayland_native': (case_wayland_native, False),
    'wayland_xwayland': (case_wayland_xwayland, True),
    'wayland_xwayland_compositor_killed': (case_wayland_xwayland_compositor_killed, True),
    'wayland_native_compositor_killed': (case_wayland_native_compositor_killed, False),
}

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
    'x_connection_killed': case_x_connection_killed,
    'platform_list': case_platform_list,
    'dpi': case_dpi,
    'small_screen': case_small_screen,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--app', required=True)
    parser.add_argument('--bg', required=True)
    parser.add_argument('--artifacts', help='folder for a screenshot of each failure')
    parser.add_argument('--window-manager', help='run a window manager (e.g. openbox) on the X server')
    parser.add_argument('--dpi', type=int, help='the X screen\'s density (Xvfb -dpi, Xft.dpi)')
    parser.add_argument('--screen', help='the X screen\'s size, WIDTHxHEIGHT (default 1400x800 scaled by dpi / 96)')
    parser.add_argument('--weston-probe', help='the weston module of the Wayland cases (weston_probe.so)')
    parser.add_argument('--qt-platform-plugins', help='the folder of Qt\'s platform plugins')
    parser.add_argument('case', choices=sorted(CASES) + sorted(WAYLAND_CASES))
    args = parser.parse_args()
    if args.case in WAYLAND_CASES:
        return run_wayland_case(args)
    missing = missing_tools()
    if missing:
        print(f'SKIP: missing {", ".join(missing)}')
        return SKIP
    screen = tuple(int(v) for v in args.screen.split('x')) if args.screen else None
    with XSession(args.window_manager, dpi=args.dpi, screen=screen) as session:
        wm = f'-{args.window_manager}' if args.window_manager else ''
        return run_case(args, session, f'{args.case}{wm}',
                        lambda: CASES[args.case](Check(session, args, scale=(args.dpi or 96) / 96)))


def run_case(args, session, artifact_name, case):
    """Runs one case in its session: PASS, or FAIL with a screenshot of the
    session (in --artifacts) and the program's output."""
    try:
        case()
    except AssertionError as error:
        print(f'FAIL {args.case}: {error}')
        if args.artifacts:
            os.makedirs(args.artifacts, exist_ok=True)
            path = os.path.join(args.artifacts, f'{artifact_name}-failure.png')
            session.save_screenshot(path)
            print(f'screenshot: {path}')
        if session.app:
            print(f'program output:\n{session.app_output()}')
        return 1
    print(f'PASS {args.case}')
    return 0


def run_wayland_case(args):
    case, xwayland = WAYLAND_CASES[args.case]
    missing = weston_session.missing_tools(xwayland)
    # Natively on Wayland the program needs Qt's Wayland plugin; through XWayland it does not.
    if not xwayland and not glob.glob(os.path.join(args.qt_platform_plugins or '', 'libqwayland*.so')):
        missing.append(f'Qt\'s Wayland platform plugin in {args.qt_platform_plugins} (qt6-wayland)')
    if not args.weston_probe:
        missing.append('the weston probe module (built with libweston-10-dev)')
    if missing:
        print(f'SKIP: missing {", ".join(missing)}')
        return SKIP
    with weston_session.WestonSession(args.weston_probe, xwayland) as session:
        return run_case(args, session, args.case, lambda: case(session, args))


if __name__ == '__main__':
    sys.exit(main())
