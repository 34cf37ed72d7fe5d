#!/usr/bin/env bash
# The real window under Xvfb, as a user works it: a click on an icon and
# Ctrl+C put its .ico file on the X clipboard; a click on an image and
# Ctrl+C put the image there as PNG. xclip reads both back, as another
# program would: the targets offered, the .ico's bytes, the PNG's size and
# every pixel (alpha included).
#   bash clipboard_xvfb.sh TESSELLON
set -euo pipefail
app="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need xvfb-run xclip
need_python PIL Pillow
cat >"$work/drive.py" <<'PY'
import io, os, struct, subprocess, sys, time
from PIL import Image

app, work = sys.argv[1], sys.argv[2]

# A 48-pixel image of straight alpha (a transparent band, half-covered and
# opaque pixels of many hues) and a 16-pixel one, as 32-bit DIBs.
def painted(x, y):
    alpha = 0 if y < 4 else 0x80 if y < 16 else 0xFF
    return (x * 5 & 255, y * 5 & 255, 0x40, alpha)

def dib(side, pixel):
    head = struct.pack('<IiiHHIIiiII', 40, side, 2 * side, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b''.join(bytes((pixel(x, y)[2], pixel(x, y)[1], pixel(x, y)[0], pixel(x, y)[3]))
                    for y in reversed(range(side)) for x in range(side))
    return head + rows + bytes(((side + 31) // 32) * 4 * side)

images = [(48, dib(48, painted)), (16, dib(16, lambda x, y: (200, 30, 30, 255)))]
ico = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for side, data in images:
    ico += struct.pack('<BBBBHHII', side, side, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
ico += b''.join(data for _, data in images)
path = os.path.join(work, 'sample.ico')
open(path, 'wb').write(ico)

sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[3])))
from xinput import click, key

def clipboard(target):
    return subprocess.run(['xclip', '-selection', 'clipboard', '-t', target, '-o'],
                          capture_output=True, timeout=10, check=True).stdout

def fail(text):
    print('FAIL:', text)
    sys.exit(1)

window = subprocess.Popen([app, path])
try:
    time.sleep(3)
    if window.poll() is not None:
        fail('the window did not stay up')
    # The window is centred on the 800 x 600 screen, its left edge at 86,
    # top at 34: the first row of the icon list, then the first image.
    click(86 + 100, 34 + 58)
    key(b'Control_L', b'c')
    targets = clipboard('TARGETS').decode().split()
    if 'image/vnd.microsoft.icon' not in targets or 'image/png' not in targets:
        fail('an icon offers ' + ' '.join(targets))
    if clipboard('image/vnd.microsoft.icon') != ico:
        fail('the .ico on the clipboard is not the icon')
    click(86 + 470, 34 + 75)
    key(b'Control_L', b'c')
    targets = clipboard('TARGETS').decode().split()
    if 'image/png' not in targets:
        fail('an image offers ' + ' '.join(targets))
    if 'image/vnd.microsoft.icon' in targets:
        fail('an image still offers the whole icon')
    png = Image.open(io.BytesIO(clipboard('image/png')))
    if png.size != (48, 48):
        fail('the PNG is %d x %d, not 48 x 48' % png.size)
    got = png.convert('RGBA')
    for y in range(48):
        for x in range(48):
            want = painted(x, y)
            have = got.getpixel((x, y))
            if have[3] != want[3] or (want[3] and have != want):
                fail('pixel %d,%d is %s, not %s' % (x, y, have, want))
    print('clipboard: an icon as', len(ico), 'bytes of .ico, an image as a 48 x 48 PNG;',
          'targets', ' '.join(targets))
finally:
    window.kill()
    window.wait()
PY
on_display "$PY" "$work/drive.py" "$app" "$work" \
  "$(cd "$(dirname "$0")" && pwd)/xinput.py"
