#!/usr/bin/env bash
# Every .ico we write must be read back by icotool with the same entries, and
# the PNG images icotool extracts must decode in Pillow.
set -euo pipefail
cli="$1"
src="$2"
PY=/usr/bin/python3
command -v icotool >/dev/null || { echo "icotool missing"; exit 77; }
$PY -c 'import PIL' 2>/dev/null || { echo "Pillow missing"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Sources made by Pillow: PNG-compressed and plain bitmap images, 256 pixels included.
$PY - "$work" <<'PY'
import sys
from PIL import Image
d = sys.argv[1]
im = Image.new("RGBA", (256, 256))
for y in range(256):
    for x in range(256):
        im.putpixel((x, y), (x, y, (x * y) & 255, 255 if (x // 16 + y // 16) % 2 else 96))
im.save(f"{d}/png.ico", sizes=[(16, 16), (32, 32), (48, 48), (256, 256)])
PY
cp "$src/fuzz/corpus/ico_fuzz/dib.ico" "$work/bmp.ico"   # 4, 8 and 32-bit bitmap images

for src in png bmp; do
  "$cli" save-icon 0 "$work/$src-out.ico" "$work/$src.ico"
  icotool -l "$work/$src.ico" > "$work/$src.want"
  icotool -l "$work/$src-out.ico" > "$work/$src.got"
  diff -u "$work/$src.want" "$work/$src.got"
  # Our own listing agrees with icotool's entry count.
  want=$(wc -l < "$work/$src.want")
  got=$("$cli" list "$work/$src-out.ico" | grep -c ' x .* - .*bit')
  [ "$want" -eq "$got" ] || { echo "entry count $got, icotool says $want"; exit 1; }
done

mkdir "$work/x"
icotool -x -o "$work/x" "$work/png-out.ico"
$PY - "$work/x" <<'PY'
import sys, glob
from PIL import Image
files = sorted(glob.glob(sys.argv[1] + "/*.png"))
assert len(files) == 4, files
for f in files:
    with Image.open(f) as im:
        im.load()
        assert im.size[0] in (16, 32, 48, 256), (f, im.size)
print("decoded", len(files), "PNG images")
PY
echo "ico peer check passed"
