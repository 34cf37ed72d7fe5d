#!/usr/bin/env python3
"""Cursor files made from scratch for the cursor checks and the fuzz seeds:
.cur files of bitmap (1, 4, 8, 24, 32 bits, with AND masks and pixels the
screen inverts) and PNG images, .ani animations made from .cur frames
(with and without rate and seq chunks), PE modules (32- and 64-bit) and an
NE module holding cursor and animated-cursor resources, and a Windows
cursor theme folder with its install.inf.

    cursor_files.py OUT_DIR      writes every fixture into OUT_DIR"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_files as h  # noqa: E402

RT_CURSOR, RT_GROUP_CURSOR, RT_ANICURSOR, RT_ANIICON = 1, 12, 21, 22


def dib(side, bpp, seed=1, alpha=False):
    """A cursor bitmap side x side: colour rows, then an AND mask whose left
    quarter is transparent; 1-bit images invert a few pixels there."""
    colours = 1 << bpp if bpp <= 8 else 0
    head = struct.pack('<IiiHHIIiiII', 40, side, 2 * side, 1, bpp, 0, 0, 0, 0, 0, 0)
    if bpp == 1:
        table = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    else:
        table = b''.join(bytes([(i * 37 + seed) & 255, (i * 11 + seed) & 255,
                                (i * 5 + seed) & 255, 0]) for i in range(colours))
    row = ((side * bpp + 31) // 32) * 4
    if bpp == 32:
        xor = b''.join(struct.pack('<BBBB', (x * 5 + seed) & 255, (y * 7 + seed) & 255,
                                   (x + y) & 255, (255 if not alpha else (x * 255) // (side - 1)))
                       for y in range(side) for x in range(side))
    else:
        xor = bytes(((i * 7 + seed) & 255) for i in range(row * side))
    mrow = ((side + 31) // 32) * 4
    mask = bytearray(mrow * side)
    for y in range(side):
        for x in range(side // 4):
            mask[y * mrow + x // 8] |= 0x80 >> (x % 8)
    return head + table + xor + bytes(mask)


def png(side, seed=1):
    raw = b''.join(b'\0' + bytes(((x * 3 + y + seed) & 255 if c < 3 else (x * 255) // (side - 1))
                                 for x in range(side) for c in range(4)) for y in range(side))

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def side_of(image):
    if image[:8] == b'\x89PNG\r\n\x1a\n':
        return struct.unpack_from('>I', image, 16)[0]
    return struct.unpack_from('<i', image, 4)[0]


def cur(images, res_type=2):
    """A .cur file (or, with res_type 1, an .ico) of (image, xhot, yhot)."""
    out = struct.pack('<HHH', 0, res_type, len(images))
    at = 6 + 16 * len(images)
    for image, x, y in images:
        s = side_of(image)
        if res_type == 1:
            x, y = 1, struct.unpack_from('<H', image, 14)[0] if image[:4] != b'\x89PNG' else 32
        out += struct.pack('<BBBBHHII', s & 255, s & 255, 0, 0, x, y, len(image), at)
        at += len(image)
    return out + b''.join(im for im, _, _ in images)


def chunk(cid, data):
    return cid + struct.pack('<I', len(data)) + data + (b'\0' if len(data) & 1 else b'')


def ani(frames, rate=None, seq=None, steps=None, disp=10, flags=None, info=True):
    """A RIFF ACON animation of frames (.cur or .ico bytes)."""
    steps = steps if steps is not None else (len(seq) if seq else len(frames))
    if flags is None:
        flags = 1 | (2 if seq else 0)
    body = b'ACON'
    if info:
        body += chunk(b'LIST', b'INFO' + chunk(b'INAM', b'Made\0') + chunk(b'IART', b'Tessellon\0'))
    body += chunk(b'anih', struct.pack('<9I', 36, len(frames), steps, 0, 0, 0, 0, disp, flags))
    if rate is not None:
        body += chunk(b'rate', struct.pack('<%dI' % len(rate), *rate))
    if seq is not None:
        body += chunk(b'seq ', struct.pack('<%dI' % len(seq), *seq))
    body += chunk(b'LIST', b'fram' + b''.join(chunk(b'icon', f) for f in frames))
    return b'RIFF' + struct.pack('<I', len(body)) + body


def group(entries, double=True):
    """A cursor group of (side, bits, resource size, id); heights doubled
    as Microsoft's tools write them."""
    out = struct.pack('<HHH', 0, 2, len(entries))
    for side, bits, size, ident in entries:
        out += struct.pack('<HHHHIH', side, side * 2 if double else side, 1, bits, size, ident)
    return out


def cursor_resources(cursors, first_id=1):
    """RT_CURSOR and RT_GROUP_CURSOR resources of cursors: (name, [(image,
    x, y, bits)])."""
    res, ident = [], first_id
    for name, images in cursors:
        entries = []
        for image, x, y, bits in images:
            data = struct.pack('<HH', x, y) + image
            res.append((RT_CURSOR, ident, data))
            entries.append((side_of(image), bits, len(data), ident))
            ident += 1
        res.append((RT_GROUP_CURSOR, name, group(entries)))
    return res


def ne(resources):
    """A 16-bit module holding resources (type id, name id, bytes)."""
    types = {}
    for t, n, data in resources:
        types.setdefault(t, []).append((n, data))
    table_len = 2 + sum(8 + 12 * len(v) for v in types.values()) + 2
    data_at = 0x80 + 0x40 + table_len + 2
    data_at = (data_at + 15) & ~15
    table = struct.pack('<H', 4)  # 16-byte units
    blobs = b''
    at = data_at
    for t, items in types.items():
        table += struct.pack('<HHI', 0x8000 | t, len(items), 0)
        for n, data in items:
            padded = data + bytes((-len(data)) % 16)
            table += struct.pack('<HHHHHH', at >> 4, len(padded) >> 4, 0x1C30, 0x8000 | n, 0, 0)
            blobs += padded
            at += len(padded)
    table += b'\0\0'
    out = h.ne_headers(table) + table + b'\0\0'  # no resident names
    return out + bytes(data_at - len(out)) + blobs


# --- the fixtures -------------------------------------------------------------

def frames(n, side=32):
    return [cur([(dib(side, 32, 10 * i + 1), 2 + i, 3 + i), (dib(side // 2, 8, 10 * i + 2), 1, 1)])
            for i in range(n)]


def fixtures():
    """name -> bytes of every fixture file."""
    out = {}
    out['mono.cur'] = cur([(dib(32, 1, 3), 5, 6)])
    out['c4.cur'] = cur([(dib(32, 4, 4), 31, 0)])
    out['c8.cur'] = cur([(dib(48, 8, 5), 24, 24)])
    out['c24.cur'] = cur([(dib(32, 24, 6), 0, 31)])
    out['alpha.cur'] = cur([(dib(32, 32, 7, alpha=True), 10, 20)])
    out['multi.cur'] = cur([(dib(32, 32, 8), 4, 8), (dib(48, 32, 9), 6, 12),
                            (dib(16, 1, 10), 2, 4), (png(64, 11), 8, 16)])
    out['plain.ani'] = ani(frames(3))
    out['rates.ani'] = ani(frames(3), rate=[5, 10, 20])
    out['seq.ani'] = ani(frames(2), rate=[6, 12, 6, 3], seq=[0, 1, 0, 1])
    out['icons.ani'] = ani([cur([(dib(32, 32, 40), 0, 0)], res_type=1),
                            cur([(dib(32, 32, 41), 0, 0)], res_type=1)], disp=4)
    # One frame holds a size the others lack: they are scaled to it.
    out['sizes.ani'] = ani([cur([(dib(32, 32, 50), 8, 8), (dib(64, 32, 51), 16, 16)]),
                            cur([(dib(32, 32, 52), 8, 8)])], rate=[3, 9])
    res = cursor_resources([(100, [(dib(32, 32, 60), 4, 5, 32), (dib(32, 1, 61), 4, 5, 1)]),
                            ('POINTER', [(dib(48, 8, 62), 1, 2, 8)]),
                            (32512, [(dib(32, 32, 63), 0, 0, 32), (dib(64, 32, 64), 0, 0, 32)])])
    res += [(RT_ANICURSOR, 200, out['rates.ani']), (RT_ANIICON, 'SPIN', out['icons.ani'])]
    out['cursors64.dll'] = h.pe(res, pe32=False)
    out['cursors32.dll'] = h.pe(res, pe32=True)
    ne_res = [r for r in res if isinstance(r[1], int)]
    out['cursors.ne'] = ne(ne_res)
    return out


def theme(folder):
    """A Windows cursor theme folder: files under their own names, an
    install.inf naming them through [Strings] and a scheme list, one role
    set by a value of its own."""
    os.makedirs(folder, exist_ok=True)
    files = {'Normal.cur': cur([(dib(32, 32, 70), 1, 1), (dib(48, 32, 71), 2, 2)]),
             'Busy.ani': ani(frames(2), rate=[6, 12]),
             'Work.ani': ani(frames(3)),
             'Text.cur': cur([(dib(32, 1, 72), 15, 15)]),
             'Link.cur': cur([(dib(32, 32, 73), 9, 1)]),
             'Move.cur': cur([(dib(32, 8, 74), 16, 16)])}
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    inf = r'''; made for the cursor checks
[Version]
signature="$CHICAGO$"

[DefaultInstall]
CopyFiles = Scheme.Cur
AddReg    = Scheme.Reg, Wreg

[DestinationDirs]
Scheme.Cur = 10,"%CUR_DIR%"

[Scheme.Reg]
HKCU,"Control Panel\Cursors\Schemes","%SCHEME_NAME%",,"%10%\%CUR_DIR%\%pointer%,,%10%\%CUR_DIR%\%work%,%10%\%CUR_DIR%\%busy%,,%10%\%CUR_DIR%\%text%,,,,,,,%10%\%CUR_DIR%\%move%,,,%10%\%CUR_DIR%\%missing%"

[Wreg]
HKCU,"Control Panel\Cursors",Hand,0x00020000,"%10%\%CUR_DIR%\%link%"

[Scheme.Cur]
Normal.cur

[Strings]
CUR_DIR       = "Cursors\Made Theme"
SCHEME_NAME   = "Made Theme"
pointer       = "normal.CUR"
work          = "Work.ani"
busy          = "Busy.ani"
text          = "Text.cur"
move          = "Move.cur"
link          = "Link.cur"
missing       = "Gone.cur"
'''
    with open(os.path.join(folder, 'install.inf'), 'w', newline='\r\n') as f:
        f.write(inf)


if __name__ == '__main__':
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in fixtures().items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
    theme(os.path.join(out, 'theme'))
