"""Uncompressed bitmap icons for the scripts: a w x w DIB of bpp bits with
its colour table, XOR bits patterned from a seed and an AND mask, and .ico
files of such images packed after their directory."""
import os
import struct


def dib(w, bpp, seed):
    colours = 1 << bpp if bpp <= 8 else 0
    head = struct.pack('<IiiHHIIiiII', 40, w, 2 * w, 1, bpp, 0, 0, 0, 0, 0, 0)
    table = bytes((i * 7 + seed) & 255 for i in range(4 * colours))
    xor = bytes(((i * 13 + seed) & 255) for i in range(((w * bpp + 31) // 32) * 4 * w))
    mask = bytes((i * 3) & 255 for i in range(((w + 31) // 32) * 4 * w))
    return head + table + xor + mask


def ico(path, images):
    """images: (width, bpp, bytes) in entry order."""
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for w, bpp, data in images:
        out += struct.pack('<BBBBHHII', w & 255, w & 255, 0, 0, 1, bpp, len(data), offset)
        offset += len(data)
    out += b''.join(d for _, _, d in images)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    # dibicons.py FILE W:BPP[:SEED]...
    import sys
    specs = [tuple(int(x) for x in a.split(':')) for a in sys.argv[2:]]
    ico(sys.argv[1], [(s[0], s[1], dib(s[0], s[1], s[2] if len(s) > 2 else 0)) for s in specs])
