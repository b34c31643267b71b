# SPDX-License-Identifier: MIT
"""An Xvfb display of its own, a program on it, and the X tools the
end-to-end tests and the benchmarks drive it with (xdotool for windows, mouse
and keys, ImageMagick's import for screenshots, libX11 through ctypes for a
polite close, small screen reads and window-mapped events).

As a command it runs another command on a private Xvfb:

    x_session.py run [--] COMMAND [ARG...]

starts Xvfb on a free display, runs COMMAND with DISPLAY set to it and ends
with COMMAND's exit status, taking the server down afterwards."""
import argparse
import ctypes
import ctypes.util
import os
import random
import select
import shutil
import subprocess
import sys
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
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler.restype = ctypes.c_void_p
    x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    return x11


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as a read needs them.
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.POINTER(ctypes.c_ubyte)), ('byte_order', ctypes.c_int),
                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]


class _MapEvent(ctypes.Structure):
    # XMapEvent at the front of the 24-long XEvent union.
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('event', ctypes.c_ulong), ('window', ctypes.c_ulong),
                ('override_redirect', ctypes.c_int), ('pad', ctypes.c_long * 19)]


_ZPixmap, _AllPlanes = 2, 0xFFFFFFFF
_MapNotify, _SubstructureNotifyMask = 19, 1 << 19
# Windows may go away between an event and a look at them: such errors are no
# reason to end the process (Xlib's default handler exits).
_IGNORE_X_ERROR = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda dpy, err: 0)


class Display:
    """A connection of our own to an X display, for reads that must cost the
    server next to nothing: a screen area, and top-level windows being mapped."""

    def __init__(self, display):
        self.x11 = _x11()
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f'cannot open display {display}')
        self.x11.XSetErrorHandler(ctypes.cast(_IGNORE_X_ERROR, ctypes.c_void_p))
        self.root = self.x11.XDefaultRootWindow(self.dpy)
        self.watching = False

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None

    def area_rows(self, x, y, w, h):
        """The screen area as packed RGB rows (like Screenshot.region_rows),
        read with one XGetImage of just that area."""
        image = self.x11.XGetImage(self.dpy, self.root, x, y, w, h, _AllPlanes, _ZPixmap)
        if not image:
            raise RuntimeError(f'XGetImage of {w}x{h}+{x}+{y} failed')
        try:
            im = image.contents
            if im.bits_per_pixel != 32:
                raise RuntimeError(f'expected a 32-bit screen image, got {im.bits_per_pixel} bits per pixel')
            raw = ctypes.string_at(im.data, im.bytes_per_line * h)
        finally:
            self.x11.XDestroyImage(image)
        rows = []
        for r in range(h):
            bgrx = raw[r * im.bytes_per_line:r * im.bytes_per_line + 4 * w]
            rgb = bytearray(3 * w)
            rgb[0::3], rgb[1::3], rgb[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
            rows.append(bytes(rgb))
        return rows

    def watch_maps(self):
        """From now on, note top-level windows being mapped (see wait_mapped)."""
        self.x11.XSelectInput(self.dpy, self.root, _SubstructureNotifyMask)
        self.x11.XSync(self.dpy, 0)
        self.watching = True
        self.drain()

    def drain(self):
        """Drops the events received so far."""
        event = _MapEvent()
        self.x11.XSync(self.dpy, 0)
        while self.x11.XPending(self.dpy):
            self.x11.XNextEvent(self.dpy, ctypes.byref(event))

    def _title(self, window):
        name = ctypes.c_char_p()
        if not self.x11.XFetchName(self.dpy, window, ctypes.byref(name)) or not name.value:
            return None
        title = name.value.decode(errors='replace')
        self.x11.XFree(name)
        return title

    def wait_mapped(self, title, timeout, alive=lambda: True):
        """The time.monotonic() at which a top-level window titled `title` was
        seen mapped (with no window manager: viewable), or None after timeout
        seconds or once alive() is false. A window mapped before its title
        was readable counts when its title turns up."""
        assert self.watching, 'call watch_maps() first'
        event = _MapEvent()
        untitled = []
        fd = self.x11.XConnectionNumber(self.dpy)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            select.select([fd], [], [], 0.02)
            while self.x11.XPending(self.dpy):
                self.x11.XNextEvent(self.dpy, ctypes.byref(event))
                if event.type != _MapNotify or event.event != self.root:
                    continue
                if self._title(event.window) == title:
                    return time.monotonic()
                untitled.append(event.window)
            for window in untitled:
                if self._title(window) == title:
                    return time.monotonic()
            if not alive():
                return None
        return None


def set_x_resources(display, resources):
    """Puts the X resources (RESOURCE_MANAGER on the root window) the way a
    desktop does, verbatim: xrdb would rewrite "Xft.dpi: 192" as
    "Xft.dpi:\t192", and a desktop writing the property itself need not."""
    x11 = _x11()
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f'cannot open display {display}')
    try:
        data = resources.encode()
        atom = x11.XInternAtom(dpy, b'RESOURCE_MANAGER', 0)
        x11.XChangeProperty(dpy, x11.XDefaultRootWindow(dpy), atom, 31, 8, 0, data, len(data))  # XA_STRING, replace
        x11.XSync(dpy, 0)
    finally:
        x11.XCloseDisplay(dpy)


def end_process(process, grace=5):
    """Ends a server of the session: SIGTERM, then SIGKILL after `grace` s."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def _can_connect(display):
    x11 = _x11()
    dpy = x11.XOpenDisplay(display.encode())
    if dpy:
        x11.XCloseDisplay(dpy)
    return bool(dpy)


class ProgramUnderTest:
    """The program started in a folder of its own under self.workdir with
    self.env, its output kept in a log (for XSession and WestonSession)."""

    app = None
    app_log = None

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


class XSession(ProgramUnderTest):
    """Xvfb on a display number of its own, checked to accept connections.
    With dpi, the screen has that density (Xvfb -dpi), as many pixels as a
    1400 x 800 screen at 96 dpi scaled by dpi / 96 (or `screen`, width and
    height), and the X resources say Xft.dpi as xrdb writes it."""

    def __init__(self, window_manager=None, dpi=None, screen=None):
        self.workdir = tempfile.mkdtemp(prefix='scrollview-e2e-')
        self.xvfb, self.display, self.wm = None, None, None
        self.dpi = dpi
        self.screen = screen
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
        for name in ('QT_SCALE_FACTOR', 'QT_SCREEN_SCALE_FACTORS', 'QT_FONT_DPI', 'QT_ENABLE_HIGHDPI_SCALING',
                     'QT_SCALE_FACTOR_ROUNDING_POLICY', 'QT_USE_PHYSICAL_DPI'):
            self.env.pop(name, None)  # the density comes from the screen alone
        self._reader = None
        if dpi:
            self.set_resources(f'Xft.dpi:\t{dpi}\n')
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

    def screen_size(self):
        if self.screen:
            return self.screen
        scale = (self.dpi or 96) / 96
        return round(SCREEN_W * max(1, scale)), round(SCREEN_H * max(1, scale))

    def set_resources(self, resources):
        set_x_resources(self.display, resources)

    def _start_xvfb(self, number):
        read_fd, write_fd = os.pipe()
        width, height = self.screen_size()
        density = ['-dpi', str(self.dpi)] if self.dpi else []
        xvfb = subprocess.Popen(
            ['Xvfb', f':{number}', '-displayfd', str(write_fd), '-screen', '0', f'{width}x{height}x24', *density,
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
        if self._reader:
            self._reader.close()
        if self.wm:
            self.wm.terminate()
            self.wm.wait()
        end_process(self.xvfb)
        os.close(self._displayfd)
        shutil.rmtree(self.workdir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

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

    def area_rows(self, x, y, w, h):
        """A screen area as packed RGB rows, read through a connection of the
        session's own (much cheaper for the server than a screenshot)."""
        if not self._reader:
            self._reader = Display(self.display)
        return self._reader.area_rows(x, y, w, h)

    def save_screenshot(self, path):
        subprocess.run(['import', '-window', 'root', path], env=self.env, timeout=20, check=False)


def main(argv):
    parser = argparse.ArgumentParser(prog='x_session.py', description='Runs a command on a private Xvfb.')
    sub = parser.add_subparsers(dest='action', required=True)
    run = sub.add_parser('run', help='start Xvfb on a free display and run COMMAND with DISPLAY set to it')
    run.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ['--'] else args.command
    if not command:
        parser.error('run: no command given')
    if shutil.which('Xvfb') is None:
        print('x_session.py: Xvfb not found', file=sys.stderr)
        return 127
    try:
        session = XSession()
    except RuntimeError as error:
        print(f'x_session.py: {error}', file=sys.stderr)
        return 1
    with session:
        child = subprocess.Popen(command, env=session.env)
        try:
            return child.wait()
        except KeyboardInterrupt:
            child.terminate()
            return child.wait()


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
