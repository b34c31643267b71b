# SPDX-License-Identifier: MIT
"""An Xvfb display of its own, the program under test on it, and the X tools
the end-to-end tests drive it with (xdotool for windows, mouse and keys,
ImageMagick's import for screenshots, libX11 through ctypes for a polite close)."""
import ctypes
import ctypes.util
import os
import random
import select
import shutil
import subprocess
import tempfile
import time

SKIP = 77
SCREEN_W, SCREEN_H = 1400, 800
REQUIRED_TOOLS = ('Xvfb', 'xdotool', 'import')


def missing_tools():
    return [t for t in REQUIRED_TOOLS if shutil.which(t) is None]


class Screenshot:
    """The whole screen as packed RGB rows, read from a binary PPM."""

    def __init__(self, ppm):
        fields, pos = [], 0
        while len(fields) < 4:  # magic, width, height, maxval; '#' comments skipped
            while ppm[pos:pos + 1].isspace():
                pos += 1
            if ppm[pos:pos + 1] == b'#':
                pos = ppm.index(b'\n', pos)
                continue
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        if fields[0] != b'P6' or fields[3] != b'255':
            raise ValueError('expected an 8-bit binary PPM')
        self.width, self.height = int(fields[1]), int(fields[2])
        pixels = ppm[pos + 1:]
        stride = 3 * self.width
        self.rows = [pixels[y * stride:(y + 1) * stride] for y in range(self.height)]

    def pixel(self, x, y):
        return tuple(self.rows[y][3 * x:3 * x + 3])

    def region_rows(self, x, y, w, h):
        return [self.rows[r][3 * x:3 * (x + w)] for r in range(y, y + h)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5), ('pad', ctypes.c_long * 12)]


def send_wm_delete(display, window):
    """Asks a window to close the way a window manager does: a WM_PROTOCOLS
    client message carrying WM_DELETE_WINDOW. Qt answers it with a close
    event; XDestroyWindow (xdotool windowclose) would instead pull the window
    away under the toolkit."""
    x11 = _x11()
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f'cannot open display {display}')
    try:
        ev = _ClientMessage()
        ev.type = 33  # ClientMessage
        ev.send_event = 1
        ev.window = window
        ev.message_type = x11.XInternAtom(dpy, b'WM_PROTOCOLS', 0)
        ev.format = 32
        ev.data[0] = x11.XInternAtom(dpy, b'WM_DELETE_WINDOW', 0)
        ev.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev)):
            raise RuntimeError('XSendEvent failed')
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def _x11():
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library('X11') or 'libX11.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def _can_connect(display):
    x11 = _x11()
    dpy = x11.XOpenDisplay(display.encode())
    if dpy:
        x11.XCloseDisplay(dpy)
    return bool(dpy)


class XSession:
    """Xvfb on a display number of its own, checked to accept connections."""

    def __init__(self, window_manager=None):
        self.workdir = tempfile.mkdtemp(prefix='scrollview-e2e-')
        self.xvfb, self.display, self.wm = None, None, None
        candidates = list(range(100, 1000))
        random.shuffle(candidates)  # parallel test runs rarely pick the same number
        for number in candidates[:10]:
            if os.path.exists(f'/tmp/.X{number}-lock'):
                continue
            if self._start_xvfb(number):
                break
        if not self.display:
            shutil.rmtree(self.workdir, ignore_errors=True)
            raise RuntimeError('could not start Xvfb on a free display')
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM='xcb',
                        XDG_RUNTIME_DIR=self.workdir)
        self.env.pop('WAYLAND_DISPLAY', None)
        self.app = None
        self.app_log = None
        if window_manager:
            self._start_window_manager(window_manager)

    def _start_window_manager(self, name):
        """Starts a real window manager and waits until it manages the screen."""
        self.wm = subprocess.Popen([name], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            out = subprocess.run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], env=self.env,
                                 capture_output=True, timeout=10).stdout.decode()
            if 'window id' in out:
                return
            time.sleep(0.1)
        raise RuntimeError(f'{name} did not start managing the screen')

    def _start_xvfb(self, number):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ['Xvfb', f':{number}', '-displayfd', str(write_fd), '-screen', '0', f'{SCREEN_W}x{SCREEN_H}x24',
             '-nolisten', 'tcp', '-noreset'], pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        ready, _, _ = select.select([read_fd], [], [], 20)
        reported = os.read(read_fd, 32).decode().strip() if ready else ''
        # The read end stays open while the server runs: Xvfb writes the number
        # again when it resets and dies of a broken pipe if nobody listens.
        if reported == str(number) and _can_connect(f':{number}'):
            self.xvfb, self.display, self._displayfd = xvfb, f':{number}', read_fd
            return True
        xvfb.terminate()
        xvfb.wait()
        os.close(read_fd)
        return False

    def close(self):
        self.stop_app()
        if self.wm:
            self.wm.terminate()
            self.wm.wait()
        self.xvfb.terminate()
        try:
            self.xvfb.wait(5)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()
            self.xvfb.wait()
        os.close(self._displayfd)
        shutil.rmtree(self.workdir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # The program under test.
    def start_app(self, app_path, bg_path=None, bg_fifo=False):
        """Starts the program in a fresh folder holding a copy of bg_path as
        BG.bmp (or no BG.bmp at all when bg_path is None, or a FIFO named
        BG.bmp that no one ever writes to when bg_fifo is set)."""
        run_dir = tempfile.mkdtemp(prefix='run-', dir=self.workdir)
        if bg_fifo:
            os.mkfifo(os.path.join(run_dir, 'BG.bmp'))
        elif bg_path:
            shutil.copyfile(bg_path, os.path.join(run_dir, 'BG.bmp'))
        self.app_log = open(os.path.join(self.workdir, 'app.log'), 'w+b')
        self.app = subprocess.Popen([os.path.abspath(app_path)], cwd=run_dir, env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=self.app_log, stderr=subprocess.STDOUT)

    def app_output(self):
        if not self.app_log:
            return ''
        self.app_log.flush()
        self.app_log.seek(0)
        return self.app_log.read().decode(errors='replace')

    def wait_app_exit(self, timeout):
        try:
            return self.app.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop_app(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()

    # xdotool.
    def xdotool(self, *args, timeout=10):
        out = subprocess.run(['xdotool', *map(str, args)], env=self.env, capture_output=True,
                             timeout=timeout, check=True)
        return out.stdout.decode()

    def find_windows(self, name_regex, timeout=15):
        """Visible windows whose name matches, waiting up to timeout seconds for one."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                found = self.xdotool('search', '--onlyvisible', '--name', name_regex).split()
            except subprocess.CalledProcessError:  # exit 1: nothing found yet
                found = []
            if found or time.monotonic() > deadline:
                return [int(w) for w in found]
            if self.app and self.app.poll() is not None:
                raise AssertionError(f'program ended (status {self.app.returncode}) before a window '
                                     f'matching {name_regex!r} came up:\n{self.app_output()}')
            time.sleep(0.1)

    def window_name(self, window):
        return self.xdotool('getwindowname', window).strip()

    def frame_geometry(self, window):
        """The window with the frame a window manager put around it: the
        geometry of its top-level ancestor (itself with no window manager)."""
        top = window
        while True:
            tree = subprocess.run(['xwininfo', '-tree', '-id', str(top)], env=self.env, capture_output=True,
                                  timeout=10, check=True).stdout.decode()
            parent = int(tree.split('Parent window id: ')[1].split()[0], 16)
            root = int(tree.split('Root window id: ')[1].split()[0], 16)
            if parent == root:
                return self.geometry(top)
            top = parent

    def geometry(self, window):
        """The window's place on the screen and its size (xwininfo's absolute
        position: right also for a window inside a window manager's frame)."""
        info = subprocess.run(['xwininfo', '-id', str(window)], env=self.env, capture_output=True, timeout=10,
                              check=True).stdout.decode()
        value = {k.strip(): v.strip() for k, v in (line.split(':', 1) for line in info.splitlines() if ':' in line)}
        return (int(value['Absolute upper-left X']), int(value['Absolute upper-left Y']), int(value['Width']),
                int(value['Height']))

    def click(self, window, x, y, settle=0.3):
        """Clicks at (x, y) in the window's coordinates, then lets the program react."""
        self.xdotool('mousemove', '--window', window, x, y, 'click', '1')
        time.sleep(settle)

    def press_key(self, window, key):
        """Focuses the window, puts the pointer over it and presses a key
        through XTEST (synthetic XSendEvent keys are easy for toolkits to ignore)."""
        self.xdotool('windowfocus', '--sync', window)
        self.xdotool('mousemove', '--window', window, 10, 10)
        self.xdotool('key', key)

    def request_close(self, window):
        send_wm_delete(self.display, window)

    def cover(self, x, y, w, h):
        """Puts another program's window over the screen area (x, y, w, h) and
        returns its process; killing it uncovers the area."""
        cover = subprocess.Popen(['xmessage', '-geometry', f'{w}x{h}+{x}+{y}', '-bg', 'black', 'cover'],
                                 env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.screenshot().pixel(x + w // 2, y + h - 5) == (0, 0, 0):  # its black background shows
                return cover
            time.sleep(0.1)
        cover.kill()
        raise AssertionError('the covering window did not come up')

    def destroy_window(self, window):
        """Destroys the window outright, with no close request, as a tool or a
        window manager may."""
        self.xdotool('windowclose', window)

    def screenshot(self):
        ppm = subprocess.run(['import', '-window', 'root', '-depth', '8', 'ppm:-'], env=self.env, capture_output=True,
                             timeout=20, check=True).stdout
        return Screenshot(ppm)

    def save_screenshot(self, path):
        subprocess.run(['import', '-window', 'root', path], env=self.env, timeout=20, check=False)
