#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the program as its Debian package installed it into a scratch root,
the way its desktop entry starts it, on a private Xvfb.

Usage: run_installed_program.py --root DIR --entry usr/share/applications/NAME.desktop --libdir DIR

The executable is the entry's Exec found in DIR/usr/bin and runs in the
entry's Path under DIR, with the loader pointed at the installed libraries
(LD_LIBRARY_PATH; the program has no run path, as a Debian package's must
not). Checks that the program loads the libraries of the scratch root, that
its main window comes up with no error box before it (the error box says
the picture could not be read), that a running multimedia timer scrolls the
picture through the view, that it ends with status 0 once its window is
closed, and that SIGTERM ends it at once (the program leaves SIGTERM to its
default action: killed by the signal) rather than crashing or hanging.
Exit status 0 when every check passes, 1 otherwise."""
import argparse
import configparser
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'xsession'))
import main_window as mw  # noqa: E402
from bmp_reader import read_bmp  # noqa: E402
from x_session import XSession, missing_tools  # noqa: E402


def fail(message):
    raise AssertionError(message)


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keys are case-sensitive
    if not parser.read(path):
        fail(f'no desktop entry at {path}')
    return parser['Desktop Entry']


def check_loads_installed_libraries(exe, env, root):
    """Every library the program needs is found, and its own ones in the root."""
    out = subprocess.run(['ldd', exe], env=env, capture_output=True, text=True, check=True).stdout
    if 'not found' in out:
        fail(f'the program needs libraries that are not found:\n{out}')
    ours = [line.split() for line in out.splitlines() if 'libscrollview' in line]
    if not ours:
        fail(f'the program loads none of the timer package\'s libraries:\n{out}')
    for fields in ours:
        if not fields[2].startswith(root + os.sep):
            fail(f'{fields[0]} comes from {fields[2]}, not from the package in {root}')
    print(f'loads {", ".join(f[0] for f in ours)} from {root}')


def start(session, exe, cwd, env):
    session.app_log = open(os.path.join(session.workdir, 'app.log'), 'w+b')
    session.app = subprocess.Popen([exe], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                   stdout=session.app_log, stderr=subprocess.STDOUT)
    # The first window that comes up: an error box if the picture could not be read.
    windows = session.find_windows('.', timeout=20)
    names = [session.window_name(w) for w in windows]
    if names != [mw.WINDOW_TITLE]:
        fail(f'expected the main window "{mw.WINDOW_TITLE}" alone, found {names}:\n{session.app_output()}')
    return windows[0]


def check_scrolls(session, window, index, picture):
    """MMTimer started: the view shows the picture from a left edge that moves."""
    origin = session.geometry(window)[:2]
    x, y, _, h = mw.RADIO_MMTIMER
    session.click(window, x + 8, y + h // 2)  # the radio button's round indicator
    session.click(window, *mw.centre(mw.BUTTON))
    lefts = []
    for wait in (1.0, 0.4):
        time.sleep(wait)
        left, reason = mw.view_left(session.screenshot(), index, origin)
        if reason is not None:
            fail(f'the view does not show the picture {picture}: {reason}')
        lefts.append(left)
    if lefts[0] <= 0 or lefts[0] == lefts[1]:
        fail(f'the view does not scroll while MMTimer runs: left edge {lefts[0]}, then {lefts[1]}')
    print(f'scrolls the installed picture: view left edge {lefts[0]}, then {lefts[1]}')


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', required=True)
    parser.add_argument('--entry', required=True)
    parser.add_argument('--libdir', required=True)
    args = parser.parse_args(argv)
    missing = missing_tools()
    if missing:
        print(f'missing X tools: {" ".join(missing)} (scripts/deps.sh installs them)', file=sys.stderr)
        return 1
    root = os.path.abspath(args.root)
    entry = desktop_entry(os.path.join(root, args.entry))
    exe = os.path.join(root, 'usr', 'bin', entry['Exec'].split()[0])
    cwd = root + entry['Path']
    picture = os.path.join(cwd, 'BG.bmp')
    index = mw.ColumnIndex(read_bmp(picture))
    try:
        with XSession() as session:
            env = dict(session.env, LD_LIBRARY_PATH=os.path.abspath(args.libdir))
            check_loads_installed_libraries(exe, env, root)

            window = start(session, exe, cwd, env)
            check_scrolls(session, window, index, picture)
            session.request_close(window)
            status = session.wait_app_exit(10)
            if status != 0:
                fail(f'closing the window ended the program with status {status}:\n{session.app_output()}')
            print('closing the window: status 0')

            start(session, exe, cwd, env)
            session.app.send_signal(signal.SIGTERM)
            status = session.wait_app_exit(10)
            if status not in (0, -signal.SIGTERM):
                fail(f'after SIGTERM the program ended with status {status} (None: still running):\n'
                     f'{session.app_output()}')
            print(f'SIGTERM: {"status 0" if status == 0 else "killed by SIGTERM"}')
    except AssertionError as error:
        print(f'FAIL: {error}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
