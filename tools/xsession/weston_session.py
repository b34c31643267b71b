# SPDX-License-Identifier: MIT
"""A Wayland compositor of its own for the end-to-end tests: weston's headless
back-end with its pixman renderer (the default renders nothing, and a
screenshot of nothing never completes), optionally with XWayland.

A headless weston has no input devices, and a Wayland client cannot tell
where its window is: the probe module (tests/e2e/weston_probe.cpp) reports
the compositor's toplevel windows and asks them to close. Screenshots come
from weston-screenshooter, which weston allows only with its debug protocol
on (--debug); they show the output as composited, decorations included."""
import glob
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from x_session import ProgramUnderTest, Screenshot, end_process

OUTPUT_W, OUTPUT_H = 1400, 800
REQUIRED_TOOLS = ('weston', 'weston-screenshooter', 'convert')
SOCKET_NAME = 'wayland-e2e'
_REPORT, _CLOSE = signal.SIGRTMIN + 1, signal.SIGRTMIN + 2
_TOPLEVEL = re.compile(r'probe: toplevel pid=(\d+) x=(-?\d+) y=(-?\d+) surface=(\d+)x(\d+) '
                       r'geometry=(-?\d+),(-?\d+),(\d+)x(\d+) title=(.*)')


def missing_tools(xwayland=False):
    """The commands this session needs that are not installed."""
    return [t for t in REQUIRED_TOOLS + (('Xwayland',) if xwayland else ()) if shutil.which(t) is None]


class Toplevel:
    """A toplevel window as the compositor sees it: pid (0 for an X window,
    which Xwayland shows), its surface's place and size on the output, and the
    window geometry inside the surface (the frame, without shadows)."""

    def __init__(self, match):
        values = [int(v) for v in match.groups()[:9]]
        self.pid, self.x, self.y, self.surface_w, self.surface_h = values[:5]
        self.geometry = tuple(values[5:9])
        self.title = match.group(10)

    def frame(self):
        """The window's rectangle on the output (x, y, w, h)."""
        gx, gy, gw, gh = self.geometry
        return self.x + gx, self.y + gy, gw, gh

    def __repr__(self):
        return (f'Toplevel(pid={self.pid}, title={self.title!r}, surface {self.surface_w}x{self.surface_h} at '
                f'({self.x}, {self.y}), frame {self.frame()})')


def can_connect(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        try:
            s.connect(path)
            return True
        except OSError:
            return False


class WestonSession(ProgramUnderTest):
    """weston on a socket of its own, in a private XDG_RUNTIME_DIR. self.env
    is the program's environment: WAYLAND_DISPLAY, and with xwayland DISPLAY
    naming weston's X server; QT_QPA_PLATFORM is left for the program to
    choose."""

    def __init__(self, probe_module, xwayland=False):
        self.workdir = tempfile.mkdtemp(prefix='scrollview-weston-')  # 0700, as XDG_RUNTIME_DIR must be
        self.socket = os.path.join(self.workdir, SOCKET_NAME)
        self.log = os.path.join(self.workdir, 'weston.log')
        self.x_display = None
        self._lines = b''
        command = ['weston', '--backend=headless-backend.so', '--use-pixman', f'--width={OUTPUT_W}',
                   f'--height={OUTPUT_H}', f'--socket={SOCKET_NAME}', '--idle-time=0', '--no-config', '--debug',
                   f'--log={self.log}', f'--modules={os.path.abspath(probe_module)}']
        if xwayland:
            command.append('--xwayland')
        base = {k: v for k, v in os.environ.items()
                if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM', 'QT_SCALE_FACTOR')}
        base['XDG_RUNTIME_DIR'] = self.workdir
        self.weston = subprocess.Popen(command, env=base, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=open(os.path.join(self.workdir, 'weston.err'), 'wb'))
        try:
            self._wait_ready(xwayland)
        except Exception:
            self.close()
            raise
        self.env = dict(base, WAYLAND_DISPLAY=SOCKET_NAME)
        if self.x_display:
            self.env['DISPLAY'] = self.x_display

    def _wait_ready(self, xwayland):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.weston.poll() is not None:
                raise RuntimeError(f'weston ended (status {self.weston.returncode}):\n{self.weston_log()}')
            listening = re.search(r'xserver listening on display (:\d+)', self.weston_log())
            if can_connect(self.socket) and (not xwayland or listening):
                self.x_display = listening.group(1) if xwayland else None
                return
            time.sleep(0.1)
        raise RuntimeError(f'weston did not come up within 20 s:\n{self.weston_log()}')

    def weston_log(self):
        try:
            with open(self.log, errors='replace') as f:
                return f.read()
        except FileNotFoundError:
            return ''

    def close(self):
        self.stop_app()
        end_process(self.weston)
        self.weston.stdout.close()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # The probe module.
    def toplevels(self, timeout=5):
        """The compositor's toplevel windows now."""
        self.weston.send_signal(_REPORT)
        found = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while b'\n' in self._lines:
                line, self._lines = self._lines.split(b'\n', 1)
                text = line.decode(errors='replace')
                if text == 'probe: end':
                    return found
                match = _TOPLEVEL.fullmatch(text)
                if match:
                    found.append(Toplevel(match))
            ready, _, _ = select.select([self.weston.stdout], [], [], 0.1)
            if ready:
                chunk = os.read(self.weston.stdout.fileno(), 65536)
                if not chunk:
                    break
                self._lines += chunk
        raise RuntimeError('the probe module did not answer; is it loaded? weston log:\n' + self.weston_log())

    def wait_toplevel(self, title, timeout=20, accept=lambda t: True):
        """The one toplevel window with this title that accept() takes, once
        its surface has a size."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = [t for t in self.toplevels() if t.title == title and t.surface_w > 0 and accept(t)]
            if len(found) == 1:
                return found[0]
            if len(found) > 1:
                raise AssertionError(f'more than one window titled {title!r}: {found}')
            if self.app and self.app.poll() is not None:
                raise AssertionError(f'program ended (status {self.app.returncode}) before its window came up:\n'
                                     f'{self.app_output()}')
            time.sleep(0.2)
        raise AssertionError(f'no window titled {title!r} within {timeout} s: {self.toplevels()}')

    def close_windows(self):
        """Asks every toplevel window to close, as its close button would."""
        self.weston.send_signal(_CLOSE)

    # Screenshots.
    def screenshot(self):
        """The whole output as weston composited it."""
        shots = tempfile.mkdtemp(prefix='shot-', dir=self.workdir)
        subprocess.run(['weston-screenshooter'], cwd=shots, env=self.env, capture_output=True, timeout=20, check=True)
        png = glob.glob(os.path.join(shots, '*.png'))
        if len(png) != 1:
            raise RuntimeError(f'weston-screenshooter left {png} in {shots}')
        ppm = subprocess.run(['convert', png[0], '-depth', '8', 'ppm:-'], capture_output=True, timeout=20,
                             check=True).stdout
        shutil.rmtree(shots, ignore_errors=True)
        return Screenshot(ppm)

    def save_screenshot(self, path):
        shots = tempfile.mkdtemp(prefix='shot-', dir=self.workdir)
        subprocess.run(['weston-screenshooter'], cwd=shots, env=self.env, capture_output=True, timeout=20)
        for png in glob.glob(os.path.join(shots, '*.png')):
            shutil.move(png, path)
