#!/usr/bin/env bash
# Starts the real window under Xvfb with a module and an .ico file on its
# command line and saves a screenshot: bash xvfb_screenshot.sh TESSELLON OUT_DIR
set -euo pipefail
app="$1"
out="$2"
for tool in xvfb-run import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool missing"; exit 77; }
done
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "skipped: Pillow missing"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
/usr/bin/python3 - "$work" <<'PY'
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
# A module with two icons, when the cross tools are there.
if command -v x86_64-w64-mingw32-windres >/dev/null && command -v x86_64-w64-mingw32-ld >/dev/null; then
  printf '1 ICON "disc.ico"\n2 ICON "tile.ico"\n' >"$work/res.rc"
  if (cd "$work" && x86_64-w64-mingw32-windres --preprocessor=cpp res.rc -O coff -o res.o &&
      x86_64-w64-mingw32-ld -shared -e 0 -o sample.dll res.o) 2>/dev/null; then
    files=("$work/sample.dll" "${files[@]}")
  fi
fi

shot="$out/screenshot.png"
rm -f "$shot"
# The path with a blank goes unquoted, as a split command line arrives.
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  app="$1" shot="$2" split="$3"
  shift 3
  "$app" "$@" $split &
  pid=$!
  sleep 3
  kill -0 "$pid" || { echo "the window did not stay up"; exit 1; }
  import -window root "$shot"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' _ "$app" "$shot" "${files[@]: -1}" "${files[@]:0:${#files[@]}-1}"

/usr/bin/python3 - "$shot" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
assert im.size == (800, 600), im.size
colours = im.getcolors(1 << 20)
assert colours is not None and len(colours) > 8, "screenshot is blank"
print("screenshot:", sys.argv[1], im.size, len(colours), "colours")
PY
