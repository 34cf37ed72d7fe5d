"""Writes DIR/png.ico: a Pillow-made icon of PNG images, 16 to 256 pixels,
with a pattern of opaque and translucent squares. Shared by the peer checks."""
import sys

from PIL import Image

d = sys.argv[1]
im = Image.new("RGBA", (256, 256))
for y in range(256):
    for x in range(256):
        im.putpixel((x, y), (x, y, (x * y) & 255, 255 if (x // 16 + y // 16) % 2 else 96))
im.save(f"{d}/png.ico", sizes=[(16, 16), (32, 32), (48, 48), (256, 256)])
