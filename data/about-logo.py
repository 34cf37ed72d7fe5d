#!/usr/bin/python3
"""Draws the about box's logo: a 105 x 58 bitmap of 16 colours (4 bits a pixel).

The bottom-left pixel's colour is the one the dialog treats as transparent, so the
logo sits on the blue header band. Run: /usr/bin/python3 data/about-logo.py data/about-logo.bmp
"""
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

W, H = 105, 58
# The sixteen colours of the classic VGA palette, in their usual order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BACK, NAVY, SILVER, GREY, YELLOW, WHITE, CYAN, TEAL = 13, 4, 7, 8, 11, 15, 14, 6


def draw():
    img = Image.new("P", (W, H), BACK)
    img.putpalette([c for rgb in PALETTE for c in rgb])
    d = ImageDraw.Draw(img)
    bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
    # The maker's name, large enough to read at two thirds of the size.
    name = ImageFont.truetype(bold, 21)
    d.text((4, 2), "Quenvik", font=name, fill=NAVY)
    d.text((2, 0), "Quenvik", font=name, fill=WHITE)
    d.line([(2, 28), (102, 28)], fill=YELLOW)
    d.line([(2, 29), (102, 29)], fill=YELLOW)
    # A strip of tiles, the program's own motif, and the word under the name.
    tile, gap = 8, 2
    colours = [WHITE, YELLOW, CYAN]
    for row in range(2):
        for col in range(3):
            x = 3 + col * (tile + gap)
            y = 34 + row * (tile + gap)
            d.rectangle([x + 1, y + 1, x + tile, y + tile], fill=NAVY)  # shadow
            d.rectangle([x, y, x + tile - 1, y + tile - 1], fill=colours[(row + col) % 3])
    word = ImageFont.truetype(bold, 14)
    d.text((36, 36), "software", font=word, fill=NAVY)
    d.text((35, 35), "software", font=word, fill=YELLOW)
    # Keep the transparent key colour in the bottom-left corner.
    img.putpixel((0, H - 1), BACK)
    return img


def write_bmp4(img, path):
    """A BITMAPINFOHEADER bitmap, 4 bits a pixel, bottom-up, rows padded to 4 bytes."""
    stride = ((W * 4 + 31) // 32) * 4
    pixels = bytearray()
    for y in range(H - 1, -1, -1):
        row = bytearray(stride)
        for x in range(W):
            v = img.getpixel((x, y))
            row[x // 2] |= v << 4 if x % 2 == 0 else v
        pixels += row
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette + pixels)


if __name__ == "__main__":
    write_bmp4(draw(), sys.argv[1] if len(sys.argv) > 1 else "about-logo.bmp")
