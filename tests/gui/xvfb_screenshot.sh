#!/usr/bin/env bash
# Starts the real window under Xvfb with a module and an .ico file on its
# command line and saves a screenshot of the screen and one of the window
# (the README's picture): bash xvfb_screenshot.sh TESSELLON OUT_DIR
# The module is Wine's shell32.dll, with its 256-pixel images, when it is
# installed, and a small one made here otherwise.
set -euo pipefail
app="$1"
out="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need xvfb-run import
need_python PIL Pillow
mkdir -p "$out"
$PY - "$work" <<'PY'
import sys
from PIL import Image, ImageDraw
work = sys.argv[1]
def icon(name, colour, shape):
    im = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    if shape == "disc":
        d.ellipse((2, 2, 45, 45), fill=colour, outline=(0, 0, 0, 255))
    else:
        d.rounded_rectangle((3, 3, 44, 44), 8, fill=colour, outline=(0, 0, 0, 255))
    d.rectangle((16, 16, 31, 31), fill=(255, 230, 80, 255))
    im.save(f"{work}/{name}", sizes=[(16, 16), (32, 32), (48, 48)], bitmap_format="bmp")
icon("disc.ico", (220, 60, 40, 255), "disc")
icon("tile.ico", (60, 110, 220, 255), "tile")
icon("sample icons.ico", (40, 160, 80, 255), "tile")
PY

files=("$work/sample icons.ico") # the last is passed unquoted
shell32="$(wine64_dir)/shell32.dll" || shell32=""
if [ -n "$shell32" ]; then
  files=("$shell32" "${files[@]}")
# A module with two icons, when the cross tools are there.
elif command -v x86_64-w64-mingw32-windres >/dev/null && command -v x86_64-w64-mingw32-ld >/dev/null; then
  printf '1 ICON "disc.ico"\n2 ICON "tile.ico"\n' >"$work/res.rc"
  if (cd "$work" && x86_64-w64-mingw32-windres --preprocessor=cpp res.rc -O coff -o res.o &&
      x86_64-w64-mingw32-ld -shared -e 0 -o sample.dll res.o) 2>/dev/null; then
    files=("$work/sample.dll" "${files[@]}")
  fi
fi

shot="$out/screenshot.png"
window="$out/window.png"
rm -f "$shot" "$window"
# The path with a blank goes unquoted, as a split command line arrives.
export TITLES="$work/titles" UNCHOSEN="$work/unchosen"
caption="$(basename "${files[0]}")"
[ ${#files[@]} -gt 1 ] && caption="$caption +$((${#files[@]} - 1))"
caption="$caption — Quenvik Tessellon"
export GUI_TESTS="$(cd "$(dirname "$0")" && pwd)"
on_display bash -c '
  app="$1" shot="$2" split="$3"
  shift 3
  "$app" "$@" $split &
  pid=$!
  sleep 3
  kill -0 "$pid" || { echo "the window did not stay up"; exit 1; }
  # Select the first icon and its first image, as a user would, when the
  # X test extension can be reached.
  /usr/bin/python3 - <<PY || true
import os, sys
sys.path.insert(0, os.environ["GUI_TESTS"])
from xinput import click, key, captions, move
# The window is centred on the 800 x 600 screen: its left edge at 86, top at
# 34. A click on the status bar makes it active, and the list gets the
# keyboard focus: no row is chosen yet, so Ctrl+Del must ask nothing.
click(86 + 300, 34 + 522)
key(b"Control_L", b"Delete")
open(os.environ["UNCHOSEN"], "w").write(captions())
key(b"Escape")
# Select the first icon and its first image, as a user would.
click(86 + 100, 34 + 58)
click(86 + 470, 34 + 75)
move(700, 580)  # off the lists
# Now Ctrl+Del asks "Delete selected icon from library?"; note the captions
# of the windows on screen, then answer with Escape (No: nothing changes).
key(b"Control_L", b"Delete")
open(os.environ["TITLES"], "w").write(captions())
key(b"Escape")
PY
  sleep 1
  import -window root "$shot"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' _ "$app" "$shot" "${files[@]: -1}" "${files[@]:0:${#files[@]}-1}"

# Nothing chosen: no question. Chosen: the box is captioned "Confirm" and
# nothing more.
if [ -s "$UNCHOSEN" ] && grep -q '^Confirm' "$UNCHOSEN"; then
  echo "Ctrl+Del asked before any icon was chosen:"
  cat "$UNCHOSEN"
  exit 1
fi
if [ -s "$TITLES" ]; then
  # The caption names the first file given and how many more.
  grep -qx "$caption" "$TITLES" ||
    { echo "main window caption:"; cat "$TITLES"; exit 1; }
  if grep -q '^Confirm' "$TITLES"; then
    grep -qx 'Confirm' "$TITLES" || { echo "confirmation caption:"; cat "$TITLES"; exit 1; }
  fi
fi

big=0
[ "${files[0]}" = "$shell32" ] && big=1
/usr/bin/python3 - "$shot" "$window" "$big" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
assert im.size == (800, 600), im.size
colours = im.getcolors(1 << 20)
assert colours is not None and len(colours) > 8, "screenshot is blank"
# The window alone, 628 x 532 at (86, 34).
window = im.crop((86, 34, 86 + 628, 34 + 532))
window.save(sys.argv[2])
# The first image's picture is there: shell32's 256-pixel image scaled into
# its 64-pixel column (not clipped to a corner, not left out), or the small
# module's 16-pixel disc.
picture = window.crop((380, 42, 380 + 64, 42 + 64))
inked = sum(1 for p in picture.getdata() if p != picture.getpixel((0, 0)))
least = 64 * 64 // 3 if sys.argv[3] == "1" else 100
assert inked > least, f"the first image's picture is missing ({inked} pixels)"
print("screenshot:", sys.argv[1], im.size, len(colours), "colours; window:", sys.argv[2])
PY
