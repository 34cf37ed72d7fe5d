#!/usr/bin/env bash
# The real loader: tests/fixtures/exe/iconprobe*.exe loads its own icon as
# a program does (LoadImageW of group 1 at 16, 32, 48 and 256 pixels, then
# GetIconInfo, GetObject and GetDIBits) and prints each bitmap's size and a
# few pixels. Under Wine it runs before and after set-icon, and what it
# prints must be the icon's own images, as Pillow decodes them from the .ico
# that went in. Skips without Wine; the 32-bit probe only without 32-bit
# Wine (Debian's wine32, an i386 package).
set -euo pipefail
cli="$1"
src="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need wine wrestool
need_python PIL python3-pil
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
fx="$src/tests/fixtures/exe"
$PY "$src/tests/scripts/seticon_icons.py" "$work"
failures=0

probe() { # exe output
  timeout 300 wine "$1" </dev/null 2>/dev/null | tr -d '\r' >"$2" || true
}

# What the probe must print for an icon whose images are 16, 32, 48 and 256
# pixels: each size as Pillow decodes it from the .ico.
expect() { # ico
  $PY - "$1" <<'EOF'
import sys
from PIL import Image
path = sys.argv[1]
for size in (16, 32, 48, 256):
    im = Image.open(path)
    im.size = (size, size)
    im = im.convert('RGBA')
    w, h = im.size
    line = f'{size}: {w}x{h}'
    for x, y in ((0, 0), (w // 2, h // 2), (w - 1, h - 1), (w // 4, (3 * h) // 4)):
        r, g, b, a = im.getpixel((x, y))
        line += f' {x},{y}={a:02X}{r:02X}{g:02X}{b:02X}/{0 if a >= 128 else 1}'
    print(line)
EOF
}

compare() { # what printed expected
  if ! diff -u "$3" "$2" >"$work/diff"; then
    echo "FAIL: $1"
    cat "$work/diff"
    failures=$((failures + 1))
  fi
}

ran=0
for bits in 64 32; do
  exe="$fx/iconprobe$bits.exe"
  cp "$exe" "$work/before.exe"
  probe "$work/before.exe" "$work/before.txt"
  if [ ! -s "$work/before.txt" ]; then
    if [ "$bits" = 32 ]; then
      echo "Wine runs no 32-bit programs here (wine32 missing): the 32-bit probe is skipped"
      continue
    fi
    echo "FAIL: the 64-bit probe printed nothing under Wine"
    exit 1
  fi
  ran=$((ran + 1))
  wrestool -x -t14 -n1 "$exe" >"$work/own.ico"
  expect "$work/own.ico" >"$work/want.txt"
  compare "iconprobe$bits.exe before set-icon" "$work/before.txt" "$work/want.txt"
  for i in windows pngs; do
    "$cli" set-icon -o "$work/after.exe" "$exe" "$work/$i.ico"
    probe "$work/after.exe" "$work/after.txt"
    expect "$work/$i.ico" >"$work/want.txt"
    compare "iconprobe$bits.exe after set-icon $i.ico" "$work/after.txt" "$work/want.txt"
  done
  echo "iconprobe$bits.exe under Wine:"
  cat "$work/after.txt"
done
# The loader takes each layout the writer makes: the tree in place, grown
# with .reloc moved up, in a new last section (the programs only exit).
for c in "icons64.exe small" "icons64.exe large" "nores64.exe large" "last64.exe large" \
  "symbols64.exe large"; do
  set -- $c
  "$cli" set-icon -o "$work/run.exe" "$fx/$1" "$work/$2.ico"
  if ! timeout 300 wine "$work/run.exe" </dev/null >/dev/null 2>&1; then
    echo "FAIL: $1 with $2.ico does not run under Wine"
    failures=$((failures + 1))
  fi
done
[ "$ran" -gt 0 ] || skip "no probe ran"
if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "the loader shows the icons set-icon wrote"
