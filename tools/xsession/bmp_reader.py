# SPDX-License-Identifier: MIT
"""Reads an uncompressed 24-bit BMP (the background picture) into RGB rows."""
import struct


class Picture:
    """A picture as top-down rows of packed RGB bytes (3 bytes per pixel)."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows

    def pixel(self, x, y):
        row = self.rows[y]
        return tuple(row[3 * x:3 * x + 3])


def read_bmp(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:2] != b'BM':
        raise ValueError(f'{path}: not a BMP file')
    offset, = struct.unpack_from('<I', data, 10)
    header_size, width, height, planes, bits, compression = struct.unpack_from('<IiiHHI', data, 14)
    if header_size < 40 or bits != 24 or compression != 0:
        raise ValueError(f'{path}: only uncompressed 24-bit BMP files are read here')
    bottom_up = height > 0
    height = abs(height)
    stride = (3 * width + 3) & ~3
    rows = []
    for y in range(height):
        src = height - 1 - y if bottom_up else y
        start = offset + src * stride
        bgr = data[start:start + 3 * width]
        rgb = bytearray(len(bgr))
        rgb[0::3] = bgr[2::3]
        rgb[1::3] = bgr[1::3]
        rgb[2::3] = bgr[0::3]
        rows.append(bytes(rgb))
    return Picture(width, height, rows)
