#!/usr/bin/env bash
# Our decoding of icon images must agree with Pillow's pixel by pixel over a
# varied corpus: the .png we write must open in Pillow with the pixels
# Pillow reads from the .ico itself; the .bmp must be one row taller with
# the chosen colour exactly where the icon is transparent; the one-image .ico
# must hold the image's own entry and bytes.
set -euo pipefail
cli="$1"
src="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need_python PIL Pillow

$PY "$src/tests/scripts/render_corpus.py" "$work"
n=0
for ico in "$work"/*.ico; do
  name="$(basename "$ico" .ico)"
  "$cli" save-image 0 0 "$work/$name.out.png" "$ico"
  "$cli" save-image 0 0 "$work/$name.out.bmp" "$ico" --colour '#1E90A7'
  "$cli" save-image 0 0 "$work/$name.out.ico" "$ico"
  # Width and Height (bytes 6 and 7) are what the icon model derives from
  # the bitmap header, which a 12-byte core header does not hold; every
  # other byte is the image's own.
  case "$name" in
  *core*) cmp <(head -c 6 "$ico") <(head -c 6 "$work/$name.out.ico") &&
    cmp <(tail -c +9 "$ico") <(tail -c +9 "$work/$name.out.ico") ;;
  *) cmp "$ico" "$work/$name.out.ico" ;;
  esac || { echo "$name: one-image .ico differs from the image"; exit 1; }
  n=$((n + 1))
done

$PY - "$work" <<'PY'
import glob
import io
import os
import sys

from PIL import Image

work = sys.argv[1]
colour = (0x1E, 0x90, 0xA7)
failures = 0


def mul255(a, b):
    t = a * b + 128
    return (t + (t >> 8)) >> 8


for ico in sorted(glob.glob(work + "/*.ico")):
    if ico.endswith(".out.ico"):
        continue
    name = os.path.basename(ico)[:-4]
    with open(ico, "rb") as f:
        data = f.read()[22:]
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        # Pillow's .ico reader drops a palette PNG's tRNS; its PNG reader
        # keeps it, so the embedded image is read as a PNG.
        with Image.open(io.BytesIO(data)) as im:
            im.load()
            want = im.convert("RGBA")
    else:
        with Image.open(ico) as im:
            im.load()
            want = im.convert("RGBA")
    with Image.open(f"{work}/{name}.out.png") as im:
        im.load()
        assert im.format == "PNG", name
        got = im.convert("RGBA")
    if want.size != got.size:
        print(f"{name}: size {got.size}, Pillow {want.size}")
        failures += 1
        continue
    w, h = want.size
    bad = 0
    for y in range(h):
        for x in range(w):
            a = want.getpixel((x, y))
            b = got.getpixel((x, y))
            # Colour counts where the pixel shows; transparency must agree.
            if a[3] != b[3] or (a[3] != 0 and a[:3] != b[:3]):
                if bad < 3:
                    print(f"{name}: ({x},{y}) ours {b}, Pillow {a}")
                bad += 1
    with Image.open(f"{work}/{name}.out.bmp") as bmp:
        bmp.load()
        assert bmp.format == "BMP" and bmp.mode == "RGB", (name, bmp.format, bmp.mode)
        # A monochrome icon's mask is twice its height (AND above XOR): the
        # bitmap then shows the XOR bits below the icon.
        mono = name.startswith("mono")
        rows = 2 * h if mono else h
        if bmp.size != (w, rows + 1):
            print(f"{name}: bitmap {bmp.size}, want {(w, rows + 1)}")
            bad += 1
        else:
            for x in range(w):
                if bmp.getpixel((x, rows)) != colour:
                    print(f"{name}: bitmap row {rows} at {x} is {bmp.getpixel((x, rows))}")
                    bad += 1
                    break
            for y in range(h):
                for x in range(w):
                    r, g, b, a = want.getpixel((x, y))
                    if a == 0:
                        expect = colour
                    else:
                        # Drawn over the new bitmap's white.
                        expect = tuple(mul255(c, a) + mul255(255, 255 - a) for c in (r, g, b))
                    if bmp.getpixel((x, y)) != expect:
                        if bad < 3:
                            print(f"{name}: bitmap ({x},{y}) {bmp.getpixel((x, y))}, want {expect}")
                        bad += 1
            if mono:
                stride = (w + 31) // 32 * 4
                for y in range(h):
                    row = data[48 + (h - 1 - y) * stride:]
                    for x in range(w):
                        bit = (row[x >> 3] >> (7 - (x & 7))) & 1
                        expect = colour if bit else (255, 255, 255)
                        if bmp.getpixel((x, h + y)) != expect:
                            if bad < 3:
                                print(f"{name}: XOR row ({x},{h + y}) {bmp.getpixel((x, h + y))}, want {expect}")
                            bad += 1
    if bad:
        print(f"{name}: {bad} pixels differ")
        failures += 1
    else:
        print(f"{name}: {w}x{h} agrees")
sys.exit(1 if failures else 0)
PY
echo "render peer check passed ($n images)"
