"""Writes the icons set-icon is tried with into DIR: bitmap images of 16 to
256 pixels at several depths, PNG images of 16 to 256, both kinds in one
icon as Windows keeps them, and one large enough that no resource section
of the fixtures holds it. Pixels are opaque and patterned, so what a loader
shows of them can be checked (pixel() gives the colour at x, y).

    seticon_icons.py DIR"""
import io
import os
import struct
import sys

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import dibicons  # noqa: E402


def pixel(x, y, seed):
    """(R, G, B) of the pattern."""
    return ((x * 3 + y + seed) & 255, (y * 9 + seed) & 255, ((x ^ y) * 5 + seed) & 255)


def dib32(w, seed):
    head = struct.pack('<IiiHHIIiiII', 40, w, 2 * w, 1, 32, 0, 0, 0, 0, 0, 0)
    px = bytearray()
    for y in range(w - 1, -1, -1):  # bottom-up
        for x in range(w):
            r, g, b = pixel(x, y, seed)
            px += bytes((b, g, r, 255))
    return head + bytes(px) + bytes(((w + 31) // 32) * 4 * w)


def png(w, seed):
    im = Image.new('RGBA', (w, w))
    im.putdata([pixel(x, y, seed) + (255,) for y in range(w) for x in range(w)])
    b = io.BytesIO()
    im.save(b, 'PNG')
    return b.getvalue()


def ico(path, images):
    """images: (width, bpp, bytes); the file as save-icon writes it."""
    dibicons.ico(path, images)


if __name__ == '__main__':
    d = sys.argv[1]
    ico(os.path.join(d, 'small.ico'), [(16, 32, dib32(16, 1))])
    ico(os.path.join(d, 'bitmaps.ico'),
        [(16, 32, dib32(16, 2)), (24, 32, dib32(24, 3)), (32, 32, dib32(32, 4)),
         (48, 32, dib32(48, 5)), (64, 32, dib32(64, 6)), (32, 8, dibicons.dib(32, 8, 7)),
         (16, 4, dibicons.dib(16, 4, 8)), (32, 1, dibicons.dib(32, 1, 9))])
    ico(os.path.join(d, 'pngs.ico'),
        [(16, 32, png(16, 10)), (32, 32, png(32, 11)), (48, 32, png(48, 12)),
         (256, 32, png(256, 13))])
    ico(os.path.join(d, 'windows.ico'),
        [(16, 32, dib32(16, 14)), (32, 32, dib32(32, 15)), (48, 32, dib32(48, 16)),
         (256, 32, png(256, 17))])
    ico(os.path.join(d, 'large.ico'), [(256, 32, dib32(256, 18)), (128, 32, dib32(128, 19))])
