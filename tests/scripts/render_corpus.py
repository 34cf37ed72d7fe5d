"""Writes a varied corpus of one-image .ico files into a folder: bitmap
images of every depth and header kind, PNG images, monochrome icons and odd
sizes. Each file's name says what it holds. Used by the rendering peer check
and to seed the image-decoding fuzz target (--raw writes the bare image
bytes instead of .ico files)."""
import io
import struct
import sys

from PIL import Image


def mask_row_bytes(w):
    return (w + 31) // 32 * 4


def pack_rows(rows, bits, w):
    """rows: top-down lists of values (indices or packed ints); returns
    bottom-up padded bytes."""
    stride = (w * bits + 31) // 32 * 4
    out = bytearray()
    for row in reversed(rows):
        b = bytearray(stride)
        if bits < 8:
            per = 8 // bits
            for x, v in enumerate(row):
                b[x // per] |= v << (8 - bits * (x % per + 1))
        else:
            n = bits // 8
            for x, v in enumerate(row):
                b[x * n:(x + 1) * n] = v.to_bytes(n, "little")
        out += b
    return bytes(out)


def pack_mask(mask):
    h = len(mask)
    w = len(mask[0])
    return pack_rows(mask, 1, w)


def info_header(size, w, h, bits, compression=0, clr_used=0, masks=None):
    head = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, bits, compression, 0, 0, 0, clr_used, 0)
    if size == 40:
        return head
    extra = b""
    m = list(masks or (0, 0, 0, 0))
    extra += struct.pack("<IIII", *m)
    if size >= 108:
        extra += b"BGRs" + bytes(36) + bytes(12)  # colour space, endpoints, gamma
    if size == 124:
        extra += struct.pack("<IIII", 4, 0, 0, 0)  # intent, profile, reserved
    data = head + extra
    return struct.pack("<I", size) + data[4:size]


def core_header(w, h, bits):
    return struct.pack("<IHHHH", 12, w, 2 * h, 1, bits)


def pattern_mask(w, h, kind):
    if kind == "border":
        return [[1 if x < 2 or y < 2 or x >= w - 2 or y >= h - 2 else 0 for x in range(w)] for y in range(h)]
    if kind == "opaque":
        return [[0] * w for _ in range(h)]
    return [[1 if (x * 3 + y * 5) % 7 == 0 or x == y else 0 for x in range(w)] for y in range(h)]


def palette_image(w, h, bits, colours, seed, table_size=None, core=False, clr_used=0, mask="mix"):
    n = table_size or (1 << bits)
    table = []
    for i in range(n):
        table.append(((i * 53 + seed) & 255, (i * 97 + 3 * seed) & 255, (i * 31 + 7) & 255))
    if colours:
        table[: len(colours)] = colours
    rows = [[(x + 2 * y + seed) % min(n, 1 << bits) for x in range(w)] for y in range(h)]
    m = pattern_mask(w, h, mask)
    if core:
        head = core_header(w, h, bits)
        tab = b"".join(bytes((b, g, r)) for r, g, b in table)
    else:
        head = info_header(40, w, h, bits, clr_used=clr_used)
        tab = b"".join(bytes((b, g, r, 0)) for r, g, b in table)
    return head + tab + pack_rows(rows, bits, w) + pack_mask(m)


def rgb(x, y, seed):
    return ((x * 255 // 40 + seed) & 255, (y * 255 // 40) & 255, ((x ^ y) * 9 + seed) & 255)


def truecolour_image(w, h, bits, seed, header=40, core=False, bitfields=None, mask="mix"):
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            r, g, b = rgb(x, y, seed)
            if bits == 24:
                row.append(b | (g << 8) | (r << 16))
            elif bits == 16 and bitfields == "565":
                row.append(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
            else:  # 555
                row.append(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
        rows.append(row)
    m = pattern_mask(w, h, mask)
    if core:
        head = core_header(w, h, bits)
    elif bitfields == "565":
        masks = (0xF800, 0x07E0, 0x001F)
        if header == 40:
            head = info_header(40, w, h, bits, compression=3) + struct.pack("<III", *masks)
        else:
            head = info_header(header, w, h, bits, compression=3, masks=masks + (0,))
    else:
        head = info_header(header, w, h, bits)
    return head + pack_rows(rows, bits, w) + pack_mask(m)


def alpha_image(w, h, seed, header=40, bitfields=False):
    rows, m = [], []
    for y in range(h):
        row, mrow = [], []
        for x in range(w):
            r, g, b = rgb(x, y, seed)
            a = 0 if (x < 2 or y < 2) else (255 if (x + y) % 3 == 0 else (x * 37 + y * 11) & 255)
            row.append(b | (g << 8) | (r << 16) | (a << 24))
            mrow.append(1 if a == 0 else 0)
        rows.append(row)
        m.append(mrow)
    if bitfields:
        masks = (0x00FF0000, 0x0000FF00, 0x000000FF)
        if header == 40:
            head = info_header(40, w, h, 32, compression=3) + struct.pack("<III", *masks)
        else:
            head = info_header(header, w, h, 32, compression=3, masks=masks + (0xFF000000,))
    else:
        head = info_header(header, w, h, 32)
    return head + pack_rows(rows, 32, w) + pack_mask(m)


def png_image(w, h, mode, seed, interlace=False, bits16=False):
    im = Image.new("RGBA", (w, h))
    for y in range(h):
        for x in range(w):
            r, g, b = rgb(x, y, seed)
            a = 0 if (x + y) % 5 == 0 else (255 if x % 2 else (x * 13 + y * 7) & 255)
            im.putpixel((x, y), (r, g, b, a))
    buf = io.BytesIO()
    if mode == "RGBA" and bits16:
        # 16-bit samples through numpy-free packing: let Pillow write I;16? It
        # cannot write 16-bit RGBA, so build the PNG by hand.
        return png_rgba16(im)
    if mode == "P":
        p = im.convert("RGB").quantize(colors=16)
        trans = bytes(255 if i % 4 else 0 for i in range(16))
        p.save(buf, "PNG", transparency=trans, interlace=interlace)
    elif mode == "LA" or mode == "L" or mode == "RGB":
        im.convert(mode).save(buf, "PNG", interlace=interlace)
    else:
        im.save(buf, "PNG", interlace=interlace)
    return buf.getvalue()


def png_rgba16(im):
    import zlib

    w, h = im.size
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            for c in im.getpixel((x, y)):
                raw += bytes((c, (c * 7) & 255))  # high byte is the value
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    ihdr = struct.pack(">IIBBBBB", w, h, 16, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b"")


def ico(image, w, h, colour_count, bit_count):
    entry = struct.pack("<BBBBHHII", w & 255, h & 255, colour_count, 0, 1, bit_count, len(image), 22)
    return struct.pack("<HHH", 0, 1, 1) + entry + image


BW = [(0, 0, 0), (255, 255, 255)]

CORPUS = [
    # name, image bytes, width, height, entry colour count, entry bit count
    ("mono-32", lambda: palette_image(32, 32, 1, BW, 1), 32, 32, 2, 1),
    ("mono-16", lambda: palette_image(16, 16, 1, BW, 2), 16, 16, 2, 1),
    ("mono-13-odd", lambda: palette_image(13, 13, 1, BW, 3), 13, 13, 2, 1),
    ("bpp1-colour", lambda: palette_image(32, 32, 1, [(200, 0, 0), (0, 0, 200)], 4), 32, 32, 2, 1),
    ("bpp4-32", lambda: palette_image(32, 32, 4, None, 5), 32, 32, 16, 4),
    ("bpp4-7-odd", lambda: palette_image(7, 7, 4, None, 6), 7, 7, 16, 4),
    ("bpp4-clrused5", lambda: palette_image(24, 24, 4, None, 7, table_size=5, clr_used=5), 24, 24, 16, 4),
    ("bpp4-core", lambda: palette_image(16, 16, 4, None, 8, core=True), 16, 16, 16, 4),
    ("bpp8-48", lambda: palette_image(48, 48, 8, None, 9), 48, 48, 0, 8),
    ("bpp8-clrused20", lambda: palette_image(20, 20, 8, None, 10, table_size=20, clr_used=20), 20, 20, 0, 8),
    ("bpp8-core-33", lambda: palette_image(33, 33, 8, None, 11, core=True), 33, 33, 0, 8),
    ("bpp8-border", lambda: palette_image(32, 32, 8, None, 12, mask="border"), 32, 32, 0, 8),
    ("bpp16-555", lambda: truecolour_image(24, 24, 16, 13), 24, 24, 0, 16),
    ("bpp16-565-fields", lambda: truecolour_image(32, 32, 16, 14, bitfields="565"), 32, 32, 0, 16),
    ("bpp16-565-v4", lambda: truecolour_image(16, 16, 16, 15, header=108, bitfields="565"), 16, 16, 0, 16),
    ("bpp24-33-odd", lambda: truecolour_image(33, 33, 24, 16), 33, 33, 0, 24),
    ("bpp24-core", lambda: truecolour_image(20, 20, 24, 17, core=True), 20, 20, 0, 24),
    ("bpp24-v5", lambda: truecolour_image(32, 32, 24, 18, header=124), 32, 32, 0, 24),
    ("bpp24-opaque", lambda: truecolour_image(32, 32, 24, 19, mask="opaque"), 32, 32, 0, 24),
    ("bpp24-256", lambda: truecolour_image(256, 256, 24, 20), 256, 256, 0, 24),
    ("bpp32-alpha-32", lambda: alpha_image(32, 32, 21), 32, 32, 0, 32),
    ("bpp32-alpha-47-odd", lambda: alpha_image(47, 47, 22), 47, 47, 0, 32),
    ("bpp32-fields", lambda: alpha_image(32, 32, 23, bitfields=True), 32, 32, 0, 32),
    ("bpp32-v5-fields", lambda: alpha_image(24, 24, 24, header=124, bitfields=True), 24, 24, 0, 32),
    ("bpp32-v4", lambda: alpha_image(16, 16, 25, header=108), 16, 16, 0, 32),
    ("png-rgba-256", lambda: png_image(256, 256, "RGBA", 26), 256, 256, 0, 32),
    ("png-rgba-48-interlaced", lambda: png_image(48, 48, "RGBA", 27, interlace=True), 48, 48, 0, 32),
    ("png-rgb-32", lambda: png_image(32, 32, "RGB", 28), 32, 32, 0, 24),
    ("png-palette-trns-24", lambda: png_image(24, 24, "P", 29), 24, 24, 0, 8),
    ("png-gray-16", lambda: png_image(16, 16, "L", 30), 16, 16, 0, 8),
    ("png-gray-alpha-20", lambda: png_image(20, 20, "LA", 31), 20, 20, 0, 16),
    ("png-rgba16-17-odd", lambda: png_image(17, 17, "RGBA", 32, bits16=True), 17, 17, 0, 64),
]


def main():
    out = sys.argv[1]
    raw = len(sys.argv) > 2 and sys.argv[2] == "--raw"
    for name, make, w, h, cc, bc in CORPUS:
        image = make()
        if raw:
            with open(f"{out}/{name}.bin", "wb") as f:
                f.write(image)
        else:
            with open(f"{out}/{name}.ico", "wb") as f:
                f.write(ico(image, w, h, cc, bc))


if __name__ == "__main__":
    main()
