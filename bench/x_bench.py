#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The program as a person sees it, on one private Xvfb, against a bare Qt
window that draws the same view (bench/bare_window.cpp), measured side by side:

- CPU per shown tick: the program with "Timer", with "MMTimer" and with both
  (Timer started, then MMTimer chosen and the button pressed again), the bare
  window with a label rewritten every tick and without one, taking turns.
  CPU is the process's and the X server's time on a CPU over the interval
  (every thread's /proc/PID/task/TID/schedstat, in ns). Shown ticks are the
  view's left edge read from the screen at the start and at the end of the
  interval (its column-code row; the edge wraps from 1600 to 0); the bare
  window also reports its own tick count on SIGUSR1.
- Start-up: fork to the top-level window mapped (no window manager, so
  viewable), and peak RSS (wait4's ru_maxrss, SIGTERM 300 ms after mapping),
  for the program and the bare window without a timer, taking turns; the bare
  window once with no text at all and once with its label, which loads the
  font system (fontconfig, FreeType, HarfBuzz) that the program's captions
  need too.

Medians over the rounds. Ends with one "name value" line per figure.

Usage: x_bench.py --program PATH --bare PATH --bg PATH
                  [--rounds N] [--seconds S] [--startups N]"""
import argparse
import glob
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools', 'xsession'))
import main_window as mw  # noqa: E402
from bmp_reader import read_bmp  # noqa: E402
from x_session import Display, XSession, missing_tools  # noqa: E402

BARE_TITLE = 'BareWindow'
WARM_UP_S = 0.5  # after a timer starts, before its interval
SHOW_TIMEOUT_S = 15


def cpu_ns(pid):
    """Time on a CPU of all the process's threads so far, in ns."""
    total = 0
    for path in glob.glob(f'/proc/{pid}/task/*/schedstat'):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that ended meanwhile
    return total


class Reader:
    """Reads the view's left edge from the screen, for a window at `origin`."""

    def __init__(self, session, index, origin):
        self.session, self.index = session, index
        self.area = mw.code_row_area(origin, index)

    def left(self, tries=20):
        for _ in range(tries):
            left = mw.code_row_left(self.session.area_rows(*self.area)[0], self.index)
            if left is not None:
                return left
            time.sleep(0.005)
        raise RuntimeError('the view does not show the picture')


class Bare:
    """bare_window on the session's display, its stdout read for its tick counts."""

    def __init__(self, session, exe, run_dir, label, still=False):
        args = [os.path.abspath(exe)] + (['--label'] if label else []) + (['--still'] if still else [])
        self.proc = subprocess.Popen(args, cwd=run_dir, env=session.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def ticks(self):
        self.proc.send_signal(signal.SIGUSR1)
        line = self.proc.stdout.readline().split()
        if len(line) != 4 or line[0] != 'ticks':
            raise RuntimeError(f'bare_window answered {line!r} to SIGUSR1')
        return int(line[1])

    def close(self):
        self.proc.terminate()
        self.proc.communicate(timeout=10)


def interval(session, pid, reader, seconds, count=None):
    """One measured interval: CPU of the process and the X server over it, and
    the ticks shown on the screen (and counted by the process, if it can)."""
    xvfb = session.xvfb.pid
    left0 = reader.left()
    n0 = count() if count else None
    c0, x0, t0 = cpu_ns(pid), cpu_ns(xvfb), time.monotonic()
    time.sleep(seconds)
    c1, x1, t1 = cpu_ns(pid), cpu_ns(xvfb), time.monotonic()
    n1 = count() if count else None
    left1 = reader.left()
    shown = (left1 - left0) % reader.index.positions()
    return {'shown': shown, 'counted': None if count is None else n1 - n0, 'seconds': t1 - t0,
            'proc_ns': c1 - c0, 'x_ns': x1 - x0}


def click(session, window, rect):
    session.click(window, *mw.centre(rect), settle=0.2)


def program_round(session, args, index, seconds, record):
    """One start of the program: Timer, MMTimer, then both, one interval each."""
    session.start_app(args.program, args.bg)
    window = session.find_windows(f'^{mw.WINDOW_TITLE}$', SHOW_TIMEOUT_S)[0]
    reader = Reader(session, index, session.geometry(window)[:2])
    pid = session.app.pid
    plan = (('timer', [mw.RADIO_TIMER, mw.BUTTON], [mw.BUTTON]),
            ('mmtimer', [mw.RADIO_MMTIMER, mw.BUTTON], [mw.BUTTON]),
            ('both', [mw.RADIO_TIMER, mw.BUTTON, mw.RADIO_MMTIMER, mw.BUTTON],
             [mw.BUTTON, mw.RADIO_TIMER, mw.BUTTON]))
    for name, start, stop in plan:
        for rect in start:
            click(session, window, rect)
        time.sleep(WARM_UP_S)
        record(name, interval(session, pid, reader, seconds))
        for rect in stop:
            click(session, window, rect)
    session.request_close(window)
    if session.wait_app_exit(10) is None:
        session.stop_app()
    session.app = None  # what find_windows watches for an early end


def bare_round(session, args, index, run_dir, label, seconds, record):
    bare = Bare(session, args.bare, run_dir, label)
    try:
        window = session.find_windows(f'^{BARE_TITLE}$', SHOW_TIMEOUT_S)[0]
        reader = Reader(session, index, session.geometry(window)[:2])
        time.sleep(WARM_UP_S)
        record('bare_label' if label else 'bare', interval(session, bare.proc.pid, reader, seconds, bare.ticks))
    finally:
        bare.close()


def start_up(session, watcher, command, cwd, title):
    """(ms from fork to the window mapped, peak RSS in MB), or None."""
    watcher.drain()
    t0 = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            null = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):
                os.dup2(null, fd)
            os.execve(command[0], command, session.env)
        finally:
            os._exit(127)
    ended = []

    def alive():
        if not ended:
            done, status, usage = os.wait4(pid, os.WNOHANG)
            if done == pid:
                ended.append(usage)
        return not ended

    shown = watcher.wait_mapped(title, SHOW_TIMEOUT_S, alive)
    if not ended:
        time.sleep(0.3)
        os.kill(pid, signal.SIGTERM)
        ended.append(os.wait4(pid, 0)[2])
    if shown is None:
        return None
    return (shown - t0) * 1000, ended[0].ru_maxrss / 1024


def median(values):
    return statistics.median(values) if values else 0.0


def ratio(a, b):
    return a / b if b else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--program', required=True, help='the scrollview executable')
    parser.add_argument('--bare', required=True, help='the bare_window executable')
    parser.add_argument('--bg', required=True, help='the BG.bmp both read')
    parser.add_argument('--rounds', type=int, default=3, help='rounds of the CPU intervals (3)')
    parser.add_argument('--seconds', type=float, default=2.0, help='length of one interval (2 s)')
    parser.add_argument('--startups', type=int, default=5, help='start-ups of each (5)')
    args = parser.parse_args()
    missing = missing_tools()
    if missing:
        print(f'x_bench: missing {", ".join(missing)}, skipped')
        return 0
    for exe in (args.program, args.bare):
        if not os.access(exe, os.X_OK):
            print(f'x_bench: {exe} not found, skipped')
            return 0
    # With both timers the edge moves 200 px/s; an interval must stay within one wrap.
    seconds = min(args.seconds, 6.0)
    index = mw.ColumnIndex(read_bmp(args.bg))
    run_dir = tempfile.mkdtemp(prefix='x-bench-')
    shutil.copyfile(args.bg, os.path.join(run_dir, 'BG.bmp'))
    samples = {}

    def record(name, sample):
        samples.setdefault(name, []).append(sample)

    startups = {'program': [], 'bare': [], 'bare_label': []}
    try:
        with XSession() as session:
            watcher = Display(session.display)
            watcher.watch_maps()
            cases = (('program', [os.path.abspath(args.program)], mw.WINDOW_TITLE),
                     ('bare', [os.path.abspath(args.bare), '--still'], BARE_TITLE),
                     ('bare_label', [os.path.abspath(args.bare), '--still', '--label'], BARE_TITLE))
            for _ in range(args.startups):
                for name, command, title in cases:
                    result = start_up(session, watcher, command, run_dir, title)
                    if result is None:
                        print(f'x_bench: {command[0]} showed no window "{title}" within {SHOW_TIMEOUT_S} s')
                        return 1
                    startups[name].append(result)
            watcher.close()
            for _ in range(args.rounds):
                program_round(session, args, index, seconds, record)
                bare_round(session, args, index, run_dir, True, seconds, record)
                bare_round(session, args, index, run_dir, False, seconds, record)
    finally:
        shutil.rmtree(run_dir, ignore_errors=True)

    print(f'{args.rounds} rounds of {seconds:g} s intervals on Xvfb, taking turns; CPU = process + X server')
    print(f'{"run":<11} {"shown/s":>8} {"counted/s":>10} {"proc us":>8} {"X us":>8} {"cpu us/tick":>12}')
    figures = []
    per_tick = {}
    for name in ('timer', 'mmtimer', 'both', 'bare_label', 'bare'):
        runs = samples[name]
        shown_rate = median([r['shown'] / r['seconds'] for r in runs])
        proc = median([r['proc_ns'] / 1000 / max(1, r['shown']) for r in runs])
        xsrv = median([r['x_ns'] / 1000 / max(1, r['shown']) for r in runs])
        cpu = median([(r['proc_ns'] + r['x_ns']) / 1000 / max(1, r['shown']) for r in runs])
        counted = [r['counted'] / r['seconds'] for r in runs if r['counted'] is not None]
        if counted:
            # The bare window counts its own ticks; the screen showed about as many.
            cpu = median([(r['proc_ns'] + r['x_ns']) / 1000 / max(1, r['counted']) for r in runs])
        per_tick[name] = cpu
        print(f'{name:<11} {shown_rate:8.1f} {median(counted) if counted else float("nan"):10.1f} '
              f'{proc:8.0f} {xsrv:8.0f} {cpu:12.0f}')
        figures += [(f'x_{name}_shown_ticks_per_s', shown_rate), (f'x_{name}_proc_us_per_tick', proc),
                    (f'x_{name}_xserver_us_per_tick', xsrv), (f'x_{name}_cpu_us_per_tick', cpu)]
        if counted:
            figures.append((f'x_{name}_counted_ticks_per_s', median(counted)))
    for name in ('timer', 'mmtimer', 'both'):
        figures += [(f'x_{name}_cpu_over_bare_label', ratio(per_tick[name], per_tick['bare_label'])),
                    (f'x_{name}_cpu_over_bare', ratio(per_tick[name], per_tick['bare']))]

    def startup(name):
        return (median([s[0] for s in startups[name]]), median([s[1] for s in startups[name]]))

    (ms, rss), (bare_ms, bare_rss), (label_ms, label_rss) = startup('program'), startup('bare'), startup('bare_label')
    print(f'start-up: median of {args.startups} runs each, fork to the window mapped on Xvfb')
    figures += [('startup_ms', ms), ('peak_rss_mb', rss), ('bare_qt_startup_ms', bare_ms),
                ('bare_qt_peak_rss_mb', bare_rss), ('startup_over_bare_qt', ratio(ms, bare_ms)),
                ('peak_rss_over_bare_qt', ratio(rss, bare_rss)), ('bare_qt_label_startup_ms', label_ms),
                ('bare_qt_label_peak_rss_mb', label_rss), ('startup_over_bare_qt_label', ratio(ms, label_ms)),
                ('peak_rss_over_bare_qt_label', ratio(rss, label_rss))]
    for name, value in figures:
        print(f'{name} {value:.3f}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
