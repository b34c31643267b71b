# SPDX-License-Identifier: MIT
"""What the main window should look like, and readings of a screenshot of it:
which picture column the view starts at, whether an area is blank, how wide
the text in an area is.

As a command it prints a named rectangle (x y w h in the window) or its
centre, for scripts that click the window's controls:

    main_window.py rect VIEW
    main_window.py centre BUTTON"""
import math
import sys

WINDOW_TITLE = 'Form1'
WINDOW_RECT = (455, 127, 894, 501)  # screen x, y, client width, height (no window manager: no frame)
WINDOW_COLOUR = (240, 240, 240)  # clBtnFace
VIEW = (36, 16, 800, 356)  # client x, y, w, h of Image1
LABEL_AREA = (388, 404, 440, 24)  # room for "SourceRect.Left = 1600" at the label's place
BUTTON = (52, 404, 75, 25)
RADIO_TIMER = (164, 396, 113, 17)
RADIO_MMTIMER = (164, 424, 113, 17)


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def half_up(value):
    return math.floor(value + 0.5)


def scale_rect(rect, scale):
    """The device pixels a rect of the form (designed at 96 pixels per inch)
    covers at a scale factor: its edges scaled and rounded."""
    if scale == 1:
        return rect
    x, y, w, h = rect
    left, top = half_up(x * scale), half_up(y * scale)
    return left, top, half_up((x + w) * scale) - left, half_up((y + h) * scale) - top


def _to_screen(rect, origin):
    x, y, w, h = rect
    return origin[0] + x, origin[1] + y, w, h


def area_rows(shot, rect, origin):
    return shot.region_rows(*_to_screen(rect, origin))


def is_blank(shot, rect, origin, colour=WINDOW_COLOUR):
    """True when every pixel of the client-area rect has the given colour."""
    x, y, w, h = _to_screen(rect, origin)
    expected = bytes(colour) * w
    return all(row == expected for row in shot.region_rows(x, y, w, h))


def ink_extent(shot, rect, origin, background=WINDOW_COLOUR, threshold=60):
    """(count, left, right) of pixels clearly darker than the background
    inside rect: text drawn in the window's dark text colour. left/right are
    client x coordinates, None when there is no ink."""
    x0, y0, w, h = _to_screen(rect, origin)
    limit = sum(background) - threshold
    count, left, right = 0, None, None
    for row in shot.region_rows(x0, y0, w, h):
        for i in range(w):
            if row[3 * i] + row[3 * i + 1] + row[3 * i + 2] < limit:
                count += 1
                cx = rect[0] + i
                left = cx if left is None or cx < left else left
                right = cx if right is None or cx > right else right
    return count, left, right


class ColumnIndex:
    """Maps the colours of the picture's bottom row (the column-code strip)
    to their columns; every column's colour must be unique there."""

    def __init__(self, picture):
        self.picture = picture
        row = picture.rows[picture.height - 1]
        self.columns = {}
        for x in range(picture.width):
            colour = row[3 * x:3 * x + 3]
            if colour in self.columns:
                raise ValueError(f'picture column {x} repeats the code colour of column {self.columns[colour]}')
            self.columns[colour] = x

    def positions(self):
        """Number of distinct left edges the view runs through."""
        return max(1, self.picture.width - VIEW[2] + 1)


def code_row_area(origin, index):
    """The screen area (x, y, w, 1) of the view's last row shown, where the
    picture's column-code strip is."""
    vx, vy, vw, vh = _to_screen(VIEW, origin)
    return vx, vy + min(vh, index.picture.height) - 1, vw, 1


def code_row_left(row, index):
    """The picture column at the view's left edge read from the view's
    column-code row alone (packed RGB, the view's width): the left edge when
    every pixel of the row is the code of the column that follows from it,
    else None (a blank view, or a row caught between two frames)."""
    left = index.columns.get(row[0:3])
    if left is None or left + VIEW[2] > index.picture.width:
        return None
    want = index.picture.rows[index.picture.height - 1][3 * left:3 * (left + VIEW[2])]
    return left if row[:3 * VIEW[2]] == want else None


def _runs(values):
    """[value, count] for each run of equal values, in order."""
    runs = []
    for v in values:
        if runs and runs[-1][0] == v:
            runs[-1][1] += 1
        else:
            runs.append([v, 1])
    return runs


def _in_order(runs, first, count, scale, what):
    """Why runs of picture indices are not first, first + 1, ... (count of
    them) each shown on floor(scale) or ceil(scale) device pixels (exactly
    scale of them at a whole factor), or None."""
    widths = {math.floor(scale), math.ceil(scale)}
    for i, (value, n) in enumerate(runs):
        if value != first + i:
            return f'device {what} run {i} shows picture {what} {value}, expected {first + i} (one skipped or repeated)'
        if n not in widths:
            return f'picture {what} {value} covers {n} device pixels, expected {" or ".join(map(str, sorted(widths)))}'
    if len(runs) != count:
        return f'the view shows {len(runs)} picture {what}s, expected {count}'
    return None


def view_left(shot, index, origin, scale=1):
    """The picture column at the view's left edge, checked against the whole
    view: returns (left, None) when every view pixel equals the picture's
    pixel from that column on, else (left or None, reason). At a scale factor
    the view is the picture scaled up without smoothing: its columns and rows
    in order, none skipped, each on floor(scale) or ceil(scale) device pixels."""
    vx, vy, vw, vh = _to_screen(scale_rect(VIEW, scale), origin)
    pic = index.picture
    rows_shown = min(VIEW[3], pic.height)
    device_rows = half_up(rows_shown * scale)
    code_row = shot.rows[vy + device_rows - 1]
    # The picture column each device column shows, from the column-code strip.
    source = [index.columns.get(code_row[3 * (vx + i):3 * (vx + i) + 3]) for i in range(vw)]
    left = source[0]
    if left is None:
        return None, f'view pixel (0,{device_rows - 1}) {tuple(code_row[3 * vx:3 * vx + 3])} is no column code'
    if left + VIEW[2] > pic.width:
        return left, f'left edge {left} leaves the picture'
    reason = _in_order(_runs(source), left, VIEW[2], scale, 'column')
    if reason:
        return left, reason
    scaled = {}  # picture row -> that row as the view shows it

    def shown(r):
        if r not in scaled:
            row = pic.rows[r]
            scaled[r] = row[3 * left:3 * (left + vw)] if vw == VIEW[2] else b''.join(
                row[3 * c:3 * c + 3] for c in source)
        return scaled[r]

    rows = []
    for y in range(device_rows):
        got = shot.rows[vy + y][3 * vx:3 * (vx + vw)]
        guess = min(int(y / scale), rows_shown - 1)
        match = next((r for r in (guess, guess - 1, guess + 1) if 0 <= r < rows_shown and shown(r) == got), None)
        if match is None:
            want = shown(guess)
            bad = next(i for i in range(vw) if got[3 * i:3 * i + 3] != want[3 * i:3 * i + 3])
            return left, (f'view row {y} column {bad} is {tuple(got[3 * bad:3 * bad + 3])}, '
                          f'picture ({source[bad]},{guess}) is {tuple(want[3 * bad:3 * bad + 3])}')
        rows.append(match)
    return left, _in_order(_runs(rows), 0, rows_shown, scale, 'row')


RECTS = {'VIEW': VIEW, 'LABEL_AREA': LABEL_AREA, 'BUTTON': BUTTON, 'RADIO_TIMER': RADIO_TIMER,
         'RADIO_MMTIMER': RADIO_MMTIMER}


def main(argv):
    if len(argv) != 2 or argv[0] not in ('rect', 'centre') or argv[1] not in RECTS:
        print(f'usage: main_window.py rect|centre {"|".join(RECTS)}', file=sys.stderr)
        return 2
    rect = RECTS[argv[1]]
    print(*(rect if argv[0] == 'rect' else centre(rect)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
