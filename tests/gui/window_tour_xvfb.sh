#!/usr/bin/env bash
# The real window under Xvfb with a window manager, on a light and on a dark
# palette (qt6ct's "darker" scheme), driven with xdotool as a user drives
# it: the title names the file opened, a double-click on an image opens the
# viewer and Ctrl++ zooms it, Delete all and Ctrl+Z bring the set back, the
# about box and the open dialog open. Screenshots of each step are left in
# OUT_DIR; the dark ones are checked for legible text.
#   bash window_tour_xvfb.sh TESSELLON OUT_DIR
set -euo pipefail
app="$1"
out="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need xvfb-run xdotool xwininfo openbox import
need_python PIL Pillow
qt6ct=/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqt6ct.so
darker=/usr/share/qt6ct/colors/darker.conf
[ -f "$qt6ct" ] && [ -f "$darker" ] || skip "qt6ct missing"

mkdir -p "$out" "$work/light/qt6ct" "$work/dark/qt6ct"
for scheme in light dark; do
  {
    echo "[Appearance]"
    echo "style=Fusion"
    echo "standard_dialogs=default"
    if [ "$scheme" = dark ]; then
      echo "custom_palette=true"
      echo "color_scheme_path=$darker"
    else
      echo "custom_palette=false"
    fi
  } >"$work/$scheme/qt6ct/qt6ct.conf"
done
$PY - "$work" <<'PY'
import sys
from PIL import Image, ImageDraw
im = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
d = ImageDraw.Draw(im)
d.ellipse((2, 2, 45, 45), fill=(220, 60, 40, 255), outline=(0, 0, 0, 255))
im.save(f"{sys.argv[1]}/disc.ico", sizes=[(16, 16), (32, 32), (48, 48)], bitmap_format="bmp")
PY
if dir="$(wine64_dir)"; then
  module="$dir/shell32.dll"
  first="shell32.dll"
else
  module="$work/disc.ico"
  first="disc.ico"
fi
export APP="$app" OUT="$out" WORK="$work" MODULE="$module" FIRST="$first"
unset QT_QPA_PLATFORM

tour() { # scheme
  XDG_CONFIG_HOME="$WORK/$1" QT_QPA_PLATFORMTHEME=qt6ct SCHEME="$1" \
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  # A window'"'"'s client area on the screen: x y width height.
  geometry() {
    xwininfo -id "$1" | awk '"'"'/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
      /^ *Width/ {w = $NF} /^ *Height/ {h = $NF} END {print x, y, w, h}'"'"'
  }
  openbox >/dev/null 2>&1 &
  sleep 1
  "$APP" "$MODULE" "$WORK/disc.ico" >/dev/null 2>&1 &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  title="$FIRST +1 — Quenvik Tessellon"
  [ "$FIRST" = disc.ico ] && title="disc.ico — Quenvik Tessellon"
  main=$(xdotool search --sync --onlyvisible --name "Quenvik Tessellon" | head -1)
  sleep 2
  name=$(xdotool getwindowname "$main")
  [ "$name" = "$title" ] || { echo "title: $name, not $title"; exit 1; }
  geometry "$main" >"$WORK/$SCHEME.geometry"
  # The first icon, then a double-click on its first image: the viewer.
  xdotool mousemove --window "$main" 100 58 click 1
  sleep 1
  import -window root "$OUT/$SCHEME-main.png"
  xdotool mousemove --window "$main" 470 75 click --repeat 2 --delay 80 1
  viewer=$(xdotool search --sync --onlyvisible --name "_0_0\$" | head -1)
  sleep 1
  xdotool windowactivate --sync "$viewer" key ctrl+plus ctrl+plus
  sleep 1
  import -window root "$OUT/$SCHEME-viewer.png"
  xdotool key Escape
  sleep 1
  # Delete all icons (Alt+E, L; Enter answers Yes): the title says no file.
  xdotool windowactivate --sync "$main"
  xdotool key alt+e l
  sleep 1
  xdotool key Return
  sleep 1
  name=$(xdotool getwindowname "$main")
  [ "$name" = "Quenvik Tessellon" ] || { echo "after Delete all: $name"; exit 1; }
  # Ctrl+Z brings every icon back, and the title with them.
  xdotool key ctrl+z
  sleep 1
  name=$(xdotool getwindowname "$main")
  [ "$name" = "$title" ] || { echo "after Ctrl+Z: $name"; exit 1; }
  import -window root "$OUT/$SCHEME-undone.png"
  xdotool key F1
  about=$(xdotool search --sync --onlyvisible --name "^About" | head -1)
  sleep 2
  geometry "$about" >"$WORK/$SCHEME.about"
  import -window root "$OUT/$SCHEME-about.png"
  xdotool key Escape
  sleep 1
  xdotool windowactivate --sync "$main"
  xdotool key ctrl+o
  xdotool search --sync --onlyvisible --name "^Open\$" >/dev/null
  sleep 2
  import -window root "$OUT/$SCHEME-open.png"
  xdotool key Escape
  sleep 0.5
'
}
tour light
tour dark

$PY - "$out" "$work" <<'PY'
import sys
from PIL import Image
out, work = sys.argv[1], sys.argv[2]

def luminance(c):
    def ch(v):
        v /= 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    return 0.2126 * ch(c[0]) + 0.7152 * ch(c[1]) + 0.0722 * ch(c[2])

def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)

def legible(im, box, what, dark):
    region = im.crop(box)
    colours = region.getcolors(1 << 20)
    background = max(colours)[1]
    best = max(contrast(background, c) for _, c in colours)
    if dark and luminance(background) > 0.2:
        sys.exit(f"{what}: a light background {background} on the dark palette")
    if best < 4.5:
        sys.exit(f"{what}: text contrast {best:.1f} on {background}")
    return background, best

for scheme in ("light", "dark"):
    dark = scheme == "dark"
    x, y, w, h = map(int, open(f"{work}/{scheme}.geometry").read().split())
    im = Image.open(f"{out}/{scheme}-main.png").convert("RGB")
    # The "Images" caption: 16 pixels high at the top of the image panel,
    # below the menu bar, in the right part of the window.
    caption = None
    for top in range(y + 15, y + 70):
        band = im.crop((x + w - 200, top, x + w - 60, top + 12))
        colours = band.getcolors(1 << 16)
        if colours and max(colours)[0] > 0.6 * 140 * 12 and len(colours) > 4:
            caption = (x + w - 200, top, x + w - 60, top + 12)
            break
    if not caption:
        sys.exit(f"{scheme}: the Images caption was not found")
    bg, c = legible(im, caption, f"{scheme} Images caption", dark)
    ax, ay, aw, ah = map(int, open(f"{work}/{scheme}.about").read().split())
    about = Image.open(f"{out}/{scheme}-about.png").convert("RGB")
    # The body below the blue header: the description, version and system lines.
    for name, box in (("description lines", (ax + 25, ay + 85, ax + 330, ay + 140)),
                      ("comment", (ax + 25, ay + 160, ax + 390, ay + 215)),
                      ("system lines", (ax + 25, ay + 235, ax + 320, ay + 290))):
        legible(about, box, f"{scheme} about box {name}", dark)
    print(f"{scheme}: caption {bg} contrast {c:.1f}; screenshots in {out}/{scheme}-*.png")
PY
