#!/usr/bin/env bash
# Cursors against their peers: save-cursors against wrestool -x -t12 on
# Wine's modules with cursors and on made 32- and 64-bit PE and NE modules
# (directory entries, hotspots, image bytes), animated-cursor resources
# against wrestool's raw bytes, hotspots and pixels of .cur files against
# icotool -x and Pillow's CurImagePlugin, .ani animations (made from .cur
# frames, with and without rate and seq chunks) as listed, and the Xcursor
# theme read back through libXcursor itself: sizes, hotspots, frame delays
# and pixels equal to the images decoded.
set -euo pipefail
cli="$1"
src="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need wrestool icotool
need_python PIL.CurImagePlugin Pillow
$PY -c 'import ctypes.util, sys; sys.exit(ctypes.util.find_library("Xcursor") is None)' ||
  skip "libXcursor missing"
fx="$work/fx"
$PY "$src/tests/scripts/cursor_files.py" "$fx"

# --- save-cursors against wrestool -x -t12 ---------------------------------
modules=("$fx/cursors64.dll" "$fx/cursors32.dll" "$fx/cursors.ne")
real=0
for d in /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/x86_64-linux-gnu/wine/i386-windows \
  /usr/lib/wine /usr/lib/i386-linux-gnu/wine; do
  [ -d "$d" ] || continue
  while IFS= read -r f; do
    if [ -n "$(wrestool -l -t12 "$f" 2>/dev/null | head -n 1)" ]; then
      modules+=("$f")
      real=$((real + 1))
    fi
  done < <(find "$d" -maxdepth 2 -type f \( -iname '*.dll' -o -iname '*.exe' \) | sort)
done

checked=0
for m in "${modules[@]}"; do
  base="$work/$(basename "$m")"
  mkdir -p "$base.want" "$base.got"
  wrestool -x -t12 -o "$base.want" "$m" 2>/dev/null
  "$cli" save-cursors "$base.got" "$m"
  "$cli" cursors --json "$m" >"$base.json"
  n=$($PY - "$m" "$base.want" "$base.got" "$base.json" <<'PY'
import glob, json, os, re, struct, sys
module, want_dir, got_dir, listing = sys.argv[1:5]
cursors = [c for c in json.load(open(listing))['cursors'] if c['kind'] == 'cur']
upper = os.path.splitext(os.path.basename(module))[0].upper()
checked = 0
for path in sorted(glob.glob(os.path.join(want_dir, '*.cur'))):
    name = re.match(r'.*_12_(.+?)(_\d+)?\.cur$', os.path.basename(path)).group(1)
    got_path = os.path.join(got_dir, '%s_%s.cur' % (upper, name))
    want, got = open(path, 'rb').read(), open(got_path, 'rb').read()
    n = struct.unpack_from('<H', want, 4)[0]
    assert want[:6] == got[:6], (got_path, 'header')
    for i in range(n):
        a = struct.unpack_from('<BBBBHHII', want, 6 + 16 * i)
        b = struct.unpack_from('<BBBBHHII', got, 6 + 16 * i)
        image = got[b[7]:b[7] + b[6]]
        # wrestool's sizes count the hotspot words, which the .cur holds in
        # its entry instead, and halve a height the module did not double.
        assert a[6] in (b[6], b[6] + 4), (got_path, i, 'size', a, b)
        assert want[a[7]:a[7] + b[6]] == image, (got_path, i, 'image bytes')
        assert a[4:6] == b[4:6], (got_path, i, 'hotspot', a, b)
        assert a[0] == b[0], (got_path, i, 'width', a, b)
        if image[:4] != b'\x89PNG':
            true_h = struct.unpack_from('<i', image, 8)[0] // 2
            assert b[1] == true_h & 255 and a[1] in (b[1], b[1] // 2), (got_path, i, 'height', a, b)
    checked += 1
# Every group wrestool writes is one cursor we list.
assert checked == len(cursors), (module, checked, len(cursors))
print(checked)
PY
  )
  checked=$((checked + n))
done
# Animated resources are written as stored: wrestool's raw bytes.
for t in 21 22; do
  while read -r name; do
    for m in "$fx/cursors64.dll" "$fx/cursors32.dll"; do
      wrestool -x --raw -t$t -n "$name" "$m" >"$work/want.ani"
      rm -rf "$work/ani" && "$cli" save-cursors "$work/ani" "$m"
      cmp "$work/want.ani" "$work/ani/$(basename "${m%.*}" | tr a-z A-Z)_$name.ani"
    done
  done < <(wrestool -l -t$t "$fx/cursors64.dll" | sed -n "s/.*--name=\(['\"]\?\)\([^ '\"]*\)\1 .*/\2/p")
done

# --- .cur files against icotool and Pillow ------------------------------------
for f in "$fx"/*.cur; do
  b="$work/$(basename "$f" .cur)"
  mkdir -p "$b.ico" "$b.png"
  icotool -l "$f" >"$b.list"
  icotool -x -o "$b.ico" "$f"
  "$cli" cursors --json "$f" >"$b.json"
  "$cli" export --cursors --json -o "$b.png" "$f" >"$b.export"
  $PY - "$f" "$b" <<'PY'
import glob, json, re, sys
from PIL import Image, CurImagePlugin
f, b = sys.argv[1:3]
images = json.load(open(b + '.json'))['cursors'][0]['images']
rows = [dict(re.findall(r'--([a-z-]+)=(\d+)', line)) for line in open(b + '.list')]
assert len(rows) == len(images), (f, rows, images)
exported = json.load(open(b + '.export'))['written']
assert len(exported) == len(images)
for k, (row, im, out) in enumerate(zip(rows, images, exported)):
    assert (int(row['hotspot-x']), int(row['hotspot-y'])) == (im['hotspot']['x'], im['hotspot']['y'])
    assert out['hotspot'] == im['hotspot'] and out['image'] == k
    assert (int(row['width']), int(row['height']), int(row['bit-depth'])) == \
        (im['width'], im['height'], im['depth']), (f, row, im)
    ours = Image.open(out['path']).convert('RGBA')
    # icotool's picture: alpha from the mask (or the image's own), and the
    # colours where it shows them.
    theirs = Image.open(glob.glob(b + '.ico/*_%d_*.png' % (k + 1))[0]).convert('RGBA')
    assert ours.size == theirs.size
    for (r1, g1, b1, a1), (r2, g2, b2, a2) in zip(ours.getdata(), theirs.getdata()):
        if a2 == 255:
            assert (r1, g1, b1, a1) == (r2, g2, b2, a2), (f, k)
        elif a2 == 0:
            # A pixel the screen inverts shows as opaque black.
            assert a1 == 0 or (r1, g1, b1, a1) == (0, 0, 0, 255), (f, k)
        else:
            assert a1 == a2 and abs(r1 - r2) <= 1 and abs(g1 - g2) <= 1 and abs(b1 - b2) <= 1
# Pillow shows the largest image's colours (without its mask); it reads no
# PNG image of a cursor.
k = max(range(len(images)), key=lambda i: images[i]['width'])
if images[k]['format'] == 'bmp':
    pil = Image.open(f)
    assert isinstance(pil, CurImagePlugin.CurImageFile)
    ours = Image.open(exported[k]['path']).convert('RGBA')
    theirs = pil.convert('RGB')
    assert theirs.size == ours.size, (f, theirs.size, ours.size)
    for (r1, g1, b1, a1), (r2, g2, b2) in zip(ours.getdata(), theirs.getdata()):
        if a1 != 0 and (r1, g1, b1, a1) != (0, 0, 0, 255):
            assert (r1, g1, b1) == (r2, g2, b2), (f, (r1, g1, b1), (r2, g2, b2))
PY
done

# --- .ani files as made -------------------------------------------------------
"$cli" cursors --json "$fx"/*.ani >"$work/ani.json"
$PY - "$work/ani.json" <<'PY'
import json, sys
got = {c['file'].rsplit('/', 1)[1]: c for c in json.load(open(sys.argv[1]))['cursors']}
want = {'plain.ani': (3, [0, 1, 2], [10, 10, 10]), 'rates.ani': (3, [0, 1, 2], [5, 10, 20]),
        'seq.ani': (2, [0, 1, 0, 1], [6, 12, 6, 3]), 'icons.ani': (2, [0, 1], [4, 4]),
        'sizes.ani': (2, [0, 1], [3, 9])}
for name, (frames, seq, rates) in want.items():
    c = got[name]
    assert c['kind'] == 'ani' and len(c['frames']) == frames and c['steps'] == len(seq), name
    assert c['sequence'] == seq and c['rates'] == rates, (name, c['sequence'], c['rates'])
assert got['icons.ani']['frames'][0]['icon'] and got['icons.ani']['frames'][0]['images'][0]['hotspot'] == {'x': 16, 'y': 16}
assert got['seq.ani']['frames'][1]['images'][0]['hotspot'] == {'x': 3, 'y': 4}
PY
rm -rf "$work/anis" && "$cli" save-cursors "$work/anis" "$fx"/*.ani
for f in "$fx"/*.ani; do
  cmp "$f" "$work/anis/$(basename "${f%.*}" | tr a-z A-Z)_0.ani"
done
# Damaged animations are refused with a message saying what is wrong.
SRC_SCRIPTS="$src/tests/scripts" $PY - "$work" <<'PY'
import os, sys
sys.path.insert(0, os.environ['SRC_SCRIPTS'])
import cursor_files as c
w = sys.argv[1]
frames = c.frames(2)
bad = {'lying-count': c.ani(frames, steps=2)[:-8],
       'missing-frame': c.ani(frames, seq=[0, 2]),
       'zero-rate': c.ani(frames, rate=[5, 0]),
       'past-end': c.ani(frames)[:-100]}
for name, data in bad.items():
    open(os.path.join(w, name + '.ani'), 'wb').write(data)
PY
for name in lying-count missing-frame zero-rate past-end; do
  if out=$("$cli" cursors "$work/$name.ani" 2>&1); then
    echo "$name.ani was read: $out"; exit 1
  fi
  grep -q "$name.ani: .*[A-Za-z]" <<<"$out" || { echo "$name.ani: no clear error: $out"; exit 1; }
done

# --- thumbnails: the first frame's image that serves the size ---------------------
"$cli" thumbnail -s 64 "$fx/multi.cur" "$work/thumb-cur.png"
"$cli" thumbnail -s 32 "$fx/seq.ani" "$work/thumb-ani.png"
"$cli" export --cursors --json -o "$work/thumb-want" "$fx/multi.cur" "$fx/seq.ani" >"$work/thumb.json"
$PY - "$work" <<'PY'
import json, sys
from PIL import Image
w = sys.argv[1]
written = json.load(open(w + '/thumb.json'))['written']
def want(file, frame, width):
    return next(x['path'] for x in written
                if x['file'].endswith(file) and x['frame'] == frame and x['width'] == width)
for got, (file, frame, width) in [('thumb-cur.png', ('multi.cur', None, 64)),
                                  ('thumb-ani.png', ('seq.ani', 0, 32))]:
    a = Image.open(w + '/' + got).convert('RGBA')
    b = Image.open(want(file, frame, width)).convert('RGBA')
    assert a.size == b.size == (width, width), (got, a.size, b.size)
    # Colours of fully transparent pixels do not count.
    norm = lambda img: [p if p[3] else (0, 0, 0, 0) for p in img.getdata()]
    assert norm(a) == norm(b), got
PY

# --- the Xcursor theme, read back through libXcursor ----------------------------
# The file the .inf names for Pin is missing: said, and the status is 1.
status=0
"$cli" xcursor -o "$work/themes" "$fx/cursors64.dll" "$fx/theme" "$fx/seq.ani" "$fx/sizes.ani" \
  "$fx/multi.cur" >/dev/null 2>"$work/xcursor.log" || status=$?
[ "$status" = 1 ] || { cat "$work/xcursor.log"; echo "xcursor gave status $status"; exit 1; }
grep -q 'Normal.cur takes left_ptr over from .*cursors64.dll' "$work/xcursor.log"
grep -q "install.inf: names .*Gone.cur for Pin, which the folder lacks" "$work/xcursor.log"
"$cli" export --cursors --json -o "$work/theme-png" "$fx/theme"/*.cur "$fx/theme"/*.ani \
  "$fx/seq.ani" "$fx/sizes.ani" "$fx/multi.cur" >"$work/theme.json"
$PY - "$work/themes/Made Theme" "$work/theme.json" "$fx" <<'PY'
import ctypes, ctypes.util, json, os, sys
from PIL import Image
theme, listing, fx = sys.argv[1:4]
cursors = os.path.join(theme, 'cursors')
assert open(os.path.join(theme, 'index.theme')).read().startswith('[Icon Theme]\nName=Made Theme\n')

class XcursorImage(ctypes.Structure):
    _fields_ = [('version', ctypes.c_uint), ('size', ctypes.c_uint), ('width', ctypes.c_uint),
                ('height', ctypes.c_uint), ('xhot', ctypes.c_uint), ('yhot', ctypes.c_uint),
                ('delay', ctypes.c_uint), ('pixels', ctypes.POINTER(ctypes.c_uint))]

class XcursorImages(ctypes.Structure):
    _fields_ = [('nimage', ctypes.c_int), ('images', ctypes.POINTER(ctypes.POINTER(XcursorImage))),
                ('name', ctypes.c_char_p)]

x = ctypes.CDLL(ctypes.util.find_library('Xcursor'))
x.XcursorFilenameLoadAllImages.restype = ctypes.POINTER(XcursorImages)
x.XcursorFilenameLoadAllImages.argtypes = [ctypes.c_char_p]

def load(name):
    p = x.XcursorFilenameLoadAllImages(os.path.join(cursors, name).encode())
    assert p, name
    out = []
    for i in range(p.contents.nimage):
        im = p.contents.images[i].contents
        px = [im.pixels[k] for k in range(im.width * im.height)]
        out.append((im.size, im.width, im.height, im.xhot, im.yhot, im.delay, px))
    x.XcursorImagesDestroy(p)
    return out

def straight(p):
    a = p >> 24
    if a == 0:
        return (0, 0, 0, 0)
    return tuple(min(255, ((p >> s & 255) * 255 + a // 2) // a) for s in (16, 8, 0)) + (a,)

written = json.load(open(listing))['written']
def decoded(file, frame, width):
    for w in written:
        if w['file'].endswith(file) and w['frame'] == frame and w['width'] == width:
            return w, list(Image.open(w['path']).convert('RGBA').getdata())
    raise KeyError((file, frame, width))

def same(px, want):
    for p, q in zip(px, want):
        r = straight(p)
        assert r[3] == q[3] and (q[3] == 0 or max(abs(r[i] - q[i]) for i in range(3)) <= 1 + 255 // q[3])

# Roles from the .inf: Arrow (a name in other case), AppStarting, Wait,
# IBeam, SizeAll from the list, Hand from a value of its own.
for name, target in [('default', 'left_ptr'), ('progress', 'left_ptr_watch'), ('wait', 'watch'),
                     ('text', 'xterm'), ('move', 'fleur'), ('pointer', 'hand2')]:
    assert os.readlink(os.path.join(cursors, name)) == target, name
# The static arrow: both sizes with their hotspots and pixels.
arrow = load('left_ptr')
assert [(i[0], i[1], i[3], i[4], i[5]) for i in arrow] == [(32, 32, 1, 1, 0), (48, 48, 2, 2, 0)], \
    [(i[0], i[1], i[3], i[4], i[5]) for i in arrow]
for im in arrow:
    same(im[6], decoded('Normal.cur', None, im[1])[1])
# Wait: two steps of 6 and 12 jiffies at each of its two sizes.
wait = load('watch')
assert [(i[0], i[5]) for i in wait] == [(16, 100), (16, 200), (32, 100), (32, 200)], \
    [(i[0], i[5]) for i in wait]
for k, im in enumerate(wait[2:]):
    w, px = decoded('Busy.ani', k, 32)
    assert (im[3], im[4]) == (w['hotspot']['x'], w['hotspot']['y'])
    same(im[6], px)
# A file named after no role keeps its name; the sequence repeats frames.
seq = load('seq')
assert [(i[0], i[5]) for i in seq if i[0] == 32] == [(32, 100), (32, 200), (32, 100), (32, 50)]
same([i for i in seq if i[0] == 32][2][6], decoded('seq.ani', 0, 32)[1])
# A frame without the size the other has is scaled to it, its hotspot too.
sizes = load('sizes')
assert [(i[0], i[1], i[3], i[4], i[5]) for i in sizes] == \
    [(32, 32, 8, 8, 50), (32, 32, 8, 8, 150), (64, 64, 16, 16, 50), (64, 64, 16, 16, 150)], \
    [(i[0], i[1], i[3], i[4], i[5]) for i in sizes]
# Every size of a static cursor, a PNG image included.
assert [(i[0], i[3], i[4]) for i in load('multi')] == [(16, 2, 4), (32, 4, 8), (48, 6, 12), (64, 8, 16)]
same(load('multi')[3][6], decoded('multi.cur', None, 64)[1])
# The module's cursors that are no standard cursor are left out.
assert sorted(f for f in os.listdir(cursors) if not os.path.islink(os.path.join(cursors, f))) == \
    ['fleur', 'hand2', 'left_ptr', 'left_ptr_watch', 'multi', 'seq', 'sizes', 'watch', 'xterm']
PY
echo "cursor peer check passed: $checked cursors against wrestool ($real real modules), .cur files against icotool and Pillow, the theme through libXcursor"
