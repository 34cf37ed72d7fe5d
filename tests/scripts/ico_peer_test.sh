#!/usr/bin/env bash
# Every .ico we write must be read back by icotool with the same entries, and
# the PNG images icotool extracts must decode in Pillow.
set -euo pipefail
cli="$1"
src="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need icotool
need_python PIL Pillow

# Sources made by Pillow: PNG-compressed and plain bitmap images, 256 pixels included.
$PY "$src/tests/scripts/sample_icons.py" "$work"
cp "$src/fuzz/corpus/ico_fuzz/dib.ico" "$work/bmp.ico"   # 4, 8 and 32-bit bitmap images

for kind in png bmp; do
  "$cli" save-icon 0 "$work/$kind-out.ico" "$work/$kind.ico"
  icotool -l "$work/$kind.ico" > "$work/$kind.want"
  icotool -l "$work/$kind-out.ico" > "$work/$kind.got"
  diff -u "$work/$kind.want" "$work/$kind.got"
  # Our own listing agrees with icotool's entry count.
  want=$(wc -l < "$work/$kind.want")
  got=$("$cli" list "$work/$kind-out.ico" | grep -c ' x .* - .*bit')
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
