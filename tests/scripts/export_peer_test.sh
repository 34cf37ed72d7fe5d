#!/usr/bin/env bash
# export, list --json and create against wrestool, icotool and Pillow on Wine's
# 64-bit modules (libwine): shell32's icons exported as PNG equal Pillow's
# decoding of each icon's largest image, --size 48 gives its 48-pixel images,
# --size 16,32,48,256 one image per size and --theme the icon theme's sizes
# each icon has, damaged PNG images are refused where pngcheck finds damage,
# a walk over the folder finds every icon wrestool finds, the resource ids
# come in wrestool's order, and an .ico made from PNG files reads back
# exactly in icotool and Pillow.
set -euo pipefail
cli="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need wrestool icotool
need_python PIL Pillow
wine="$(wine64_dir)" || skip "Wine's 64-bit modules (libwine) missing"
fail=0

# --- shell32: the largest images, the 48-pixel ones, several sizes at once and
# an icon theme --------------------------------------------------------------
mkdir -p "$work/groups"
wrestool -x -t14 -o "$work/groups" "$wine/shell32.dll"
"$cli" export -o "$work/largest" --json "$wine/shell32.dll" >"$work/largest.json"
"$cli" export -o "$work/s48" --size 48 --json "$wine/shell32.dll" >"$work/s48.json"
"$cli" export -o "$work/multi" --size 16,32,48,256 --json "$wine/shell32.dll" >"$work/multi.json"
"$cli" export --theme "$work/theme" --all-icons --json "$wine/shell32.dll" >"$work/theme.json"
"$cli" list --json "$wine/shell32.dll" >"$work/list.json"
wrestool -l -t14 "$wine/shell32.dll" >"$work/wrestool.txt"

$PY - "$work" <<'PY' || fail=1
import io, json, os, re, struct, sys
from PIL import Image, IcoImagePlugin

work = sys.argv[1]

def entries(data):
    # (index, width, height, bpp, offset) in file order; 0 stands for 256
    n = struct.unpack_from('<H', data, 4)[0]
    out = []
    for i in range(n):
        w, h, _, _, _, bpp, _, off = struct.unpack_from('<BBBBHHII', data, 6 + 16 * i)
        out.append((i, w or 256, h or 256, bpp, off))
    return out

def frame(data, offset):
    ico = IcoImagePlugin.IcoFile(io.BytesIO(data))
    k = next(k for k, e in enumerate(ico.entry) if e['offset'] == offset)
    return ico.frame(k).convert('RGBA')

def same(a, b):
    # Alpha everywhere, colour where a pixel shows.
    if a.size != b.size:
        return False
    for p, q in zip(a.getdata(), b.getdata()):
        if p[3] != q[3] or (p[3] and p[:3] != q[:3]):
            return False
    return True

def group_file(rid):
    return os.path.join(work, 'groups', 'shell32.dll_14_%s_0.ico' % rid)

def resource_id(r):
    return str(r['id']) if 'id' in r else r['name']

def group(r):
    rid = resource_id(r)
    return open(group_file(rid), 'rb').read(), rid

def deepest_of(data, side, square):
    # The deepest image of that side, the first of equals.
    of = [e for e in entries(data) if (e[1] == e[2] == side if square else max(e[1], e[2]) == side)]
    return max(of, key=lambda e: (e[3], -e[0])) if of else None

bad = 0
wrestool_ids = [m.group(1) or m.group(2) for m in
                re.finditer(r"--name=(?:'([^']*)'|(\S+))", open(os.path.join(work, 'wrestool.txt')).read())]
listed = [resource_id(i['resource']) for i in json.load(open(os.path.join(work, 'list.json')))['icons']]
if listed != wrestool_ids:
    print('FAIL list --json ids differ from wrestool: %d vs %d' % (len(listed), len(wrestool_ids)))
    bad += 1

largest = json.load(open(os.path.join(work, 'largest.json')))['written']
if len(largest) != 184 or len(os.listdir(os.path.join(work, 'largest'))) != 184:
    print('FAIL expected 184 files, got %d' % len(largest))
    bad += 1
for w in largest:
    rid = resource_id(w['resource'])
    data = open(group_file(rid), 'rb').read()
    # Of equal images the first, as Windows chooses.
    best = max(entries(data), key=lambda e: (e[1] * e[2], e[3], -e[0]))
    want = frame(data, best[4])
    got = Image.open(w['path']).convert('RGBA')
    if not same(got, want):
        print('FAIL largest image of %s: ours %s, Pillow %s' % (rid, got.size, want.size))
        bad += 1

exact = 0
for w in json.load(open(os.path.join(work, 's48.json')))['written']:
    rid = resource_id(w['resource'])
    got = Image.open(w['path']).convert('RGBA')
    if got.size != (48, 48):
        print('FAIL --size 48 of %s gave %s' % (rid, got.size))
        bad += 1
        continue
    data = open(group_file(rid), 'rb').read()
    deepest = deepest_of(data, 48, False)
    if deepest:
        exact += 1
        if not same(got, frame(data, deepest[4])):
            print('FAIL 48-pixel image of %s differs from Pillow\'s' % rid)
            bad += 1
if exact == 0:
    print('FAIL no shell32 icon has a 48-pixel image: is the module right?')
    bad += 1
print('shell32: %d largest images, %d of 48 pixels compared' % (len(largest), exact))

exact_multi = 0
multi = json.load(open(os.path.join(work, 'multi.json')))['written']
for w in multi:
    data, rid = group(w['resource'])
    got = Image.open(w['path']).convert('RGBA')
    if not re.search(r'_%d\.png$' % w['width'], w['path']) or max(got.size) not in (16, 32, 48, 256):
        print('FAIL --size 16,32,48,256 of %s wrote %s at %s' % (rid, w['path'], got.size))
        bad += 1
        continue
    best = deepest_of(data, max(got.size), False)
    if best:
        exact_multi += 1
        if not same(got, frame(data, best[4])):
            print('FAIL %d-pixel image of %s differs from Pillow\'s' % (max(got.size), rid))
            bad += 1
icons = len({json.dumps(w['resource']) for w in multi})
if len(multi) != 4 * icons or exact_multi == 0:
    print('FAIL --size 16,32,48,256: %d files for %d icons, %d exact' % (len(multi), icons, exact_multi))
    bad += 1

themed = json.load(open(os.path.join(work, 'theme.json')))['written']
for w in themed:
    data, rid = group(w['resource'])
    m = re.search(r'/hicolor/(\d+)x(\d+)/apps/shell32_([^/]*)\.png$', w['path'])
    if not m or m.group(1) != m.group(2) or m.group(3) != rid or not w['path'].startswith(work + '/theme/'):
        print('FAIL theme file %s' % w['path'])
        bad += 1
        continue
    side = int(m.group(1))
    got = Image.open(w['path']).convert('RGBA')
    best = deepest_of(data, side, True)
    standard = {e[1] for e in entries(data) if e[1] == e[2] and e[1] in (16, 22, 24, 32, 48, 64, 128, 256)}
    if best is None and standard:
        print('FAIL theme of %s has %d, not one of its sizes %s' % (rid, side, sorted(standard)))
        bad += 1
    elif best is not None and not same(got, frame(data, best[4])):
        print('FAIL theme image %dx%d of %s differs from Pillow\'s' % (side, side, rid))
        bad += 1
    elif got.size[0] != side and got.size[1] != side:
        print('FAIL theme image of %s in %dx%d is %s' % (rid, side, side, got.size))
        bad += 1
print('sizes and theme: %d files for %d icons (%d exact), %d theme files' % (len(multi), icons, exact_multi, len(themed)))
sys.exit(1 if bad else 0)
PY

# --- damaged PNG images: refused where pngcheck finds them damaged ------------
$PY - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
def chunk(t, d, bad=False):
    c = zlib.crc32(t + d) ^ (0xFFFFFFFF if bad else 0)
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', c)
raw = b''.join(b'\0' + b''.join(bytes((x * 30, y * 30, 99, 255)) for x in range(8)) for y in range(8))
ihdr = struct.pack('>IIBBBBB', 8, 8, 8, 6, 0, 0, 0)
sig = b'\x89PNG\r\n\x1a\n'
idat = chunk(b'IDAT', zlib.compress(raw))
variants = {
    'whole': sig + chunk(b'IHDR', ihdr) + idat + chunk(b'IEND', b''),
    'text': sig + chunk(b'IHDR', ihdr) + idat + chunk(b'tEXt', b'k\0v') + chunk(b'IEND', b''),
    'ihdr-crc': sig + chunk(b'IHDR', ihdr, True) + idat + chunk(b'IEND', b''),
    'idat-crc': sig + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(raw), True) + chunk(b'IEND', b''),
    'text-crc': sig + chunk(b'IHDR', ihdr) + idat + chunk(b'tEXt', b'k\0v', True) + chunk(b'IEND', b''),
    'cut': (sig + chunk(b'IHDR', ihdr) + idat)[:-9],
}
for name, png in variants.items():
    ico = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 8, 8, 0, 0, 1, 32, len(png), 22) + png
    open('%s/png-%s.ico' % (work, name), 'wb').write(ico)
    open('%s/png-%s.in.png' % (work, name), 'wb').write(png)
PY
if command -v pngcheck >/dev/null; then
  for f in "$work"/png-*.ico; do
    base="${f%.ico}"
    damaged=0
    pngcheck -q "$base.in.png" >/dev/null 2>&1 || damaged=1
    refused=0
    "$cli" save-image 0 0 "$base.png" "$f" 2>"$base.err" || refused=1
    if [ "$refused" != "$damaged" ]; then
      echo "FAIL $(basename "$f"): save-image refuses=$refused, pngcheck finds damage=$damaged"
      cat "$base.err"; fail=1
    elif [ "$refused" = 1 ] && ! grep -qx "tessellon-cli: $f: icon 0, image 0: Icon image is not valid." "$base.err"; then
      echo "FAIL $(basename "$f"): $(cat "$base.err")"; fail=1
    elif [ "$refused" = 0 ] && ! cmp -s "$base.png" "$base.in.png"; then
      echo "FAIL $(basename "$f"): the whole PNG is not passed on as it is"; fail=1
    fi
  done
else
  echo "pngcheck missing: damaged PNG images not compared"
fi

# --- the whole folder ------------------------------------------------------
"$cli" export -r -o "$work/all" --json "$wine" >"$work/all.json" 2>"$work/all.err" ||
  { echo "FAIL export -r exited $?"; cat "$work/all.err"; fail=1; }
: >"$work/wrestool-all.txt"
for f in "$wine"/*; do
  [ -f "$f" ] || continue
  wrestool -l -t14 "$f" 2>/dev/null | sed "s|^|$(basename "$f")\t|" >>"$work/wrestool-all.txt" || true
done
$PY - "$work" <<'PY' || fail=1
import json, os, re, sys
work = sys.argv[1]
want = set()
for line in open(os.path.join(work, 'wrestool-all.txt')):
    f, rest = line.split('\t', 1)
    m = re.search(r"--name=(?:'([^']*)'|(\S+))", rest)
    want.add((f, m.group(1) or m.group(2)))
got = set()
for w in json.load(open(os.path.join(work, 'all.json')))['written']:
    r = w['resource']
    got.add((os.path.basename(w['file']), str(r['id']) if 'id' in r else r['name']))
missing, extra = want - got, got - want
for m in sorted(missing)[:10]:
    print('FAIL wrestool finds %s %s, export -r does not' % m)
for e in sorted(extra)[:10]:
    print('FAIL export -r finds %s %s, wrestool does not' % e)
print('folder: %d icons in %d files' % (len(got), len({f for f, _ in got})))
sys.exit(1 if missing or extra else 0)
PY

# --- create from three PNG files ----------------------------------------------
$PY - "$work" <<'PY'
import random, sys
from PIL import Image
random.seed(14)
for side in (16, 32, 48):
    im = Image.new('RGBA', (side, side))
    im.putdata([(random.randrange(256), random.randrange(256), random.randrange(256),
                 random.choice((0, 0, 255, 255, 128, random.randrange(256))))
                for _ in range(side * side)])
    im.save('%s/p%d.png' % (sys.argv[1], side))
PY
for mode in png bmp; do
  flag=""
  [ "$mode" = bmp ] && flag="--bmp"
  "$cli" create "$work/made-$mode.ico" "$work/p16.png" "$work/p32.png" "$work/p48.png" $flag
  icotool -l "$work/made-$mode.ico" >"$work/icotool-$mode.txt"
  rm -rf "$work/x-$mode" && mkdir "$work/x-$mode"
  icotool -x -o "$work/x-$mode" "$work/made-$mode.ico"
  $PY - "$work" "$mode" <<'PY' || fail=1
import glob, io, os, re, sys
from PIL import Image, IcoImagePlugin
work, mode = sys.argv[1], sys.argv[2]
bad = 0
lines = open(os.path.join(work, 'icotool-%s.txt' % mode)).read().split('\n')
sizes = [tuple(map(int, re.search(r'--width=(\d+) --height=(\d+)', l).groups())) for l in lines if l]
if sizes != [(16, 16), (32, 32), (48, 48)]:
    print('FAIL icotool -l of the %s icon: %s' % (mode, sizes))
    bad += 1
ico = IcoImagePlugin.IcoFile(open(os.path.join(work, 'made-%s.ico' % mode), 'rb'))
data = open(os.path.join(work, 'made-%s.ico' % mode), 'rb').read()
for side in (16, 32, 48):
    src = list(Image.open(os.path.join(work, 'p%d.png' % side)).convert('RGBA').getdata())
    if mode == 'bmp':
        # Fully transparent pixels are stored black: a reader that ignores
        # alpha and goes by the AND mask shows no hidden colour.
        src = [(0, 0, 0, 0) if p[3] == 0 else p for p in src]
        k = next(k for k, e in enumerate(ico.entry) if e['width'] == side)
        off = ico.entry[k]['offset']
        xor = off + 40
        mask = xor + side * side * 4
        stride = ((side + 31) // 32) * 4
        fringe = 0
        for y in range(side):
            for x in range(side):
                row = side - 1 - y
                transparent = data[mask + row * stride + x // 8] >> (7 - x % 8) & 1
                b, g, r = data[xor + (row * side + x) * 4:xor + (row * side + x) * 4 + 3]
                if transparent and (r or g or b):
                    fringe += 1
        if fringe:
            print('FAIL %d transparent pixels of the %d-pixel bitmap keep their colour' % (fringe, side))
            bad += 1
    k = next(k for k, e in enumerate(ico.entry) if e['width'] == side)
    if list(ico.frame(k).convert('RGBA').getdata()) != src:
        print('FAIL Pillow reads the %d-pixel image of the %s icon differently' % (side, mode))
        bad += 1
    out = glob.glob(os.path.join(work, 'x-%s' % mode, '*_%dx%dx32.png' % (side, side)))
    if len(out) != 1 or list(Image.open(out[0]).convert('RGBA').getdata()) != src:
        print('FAIL icotool extracts the %d-pixel image of the %s icon differently' % (side, mode))
        bad += 1
print('create (%s): 3 images read back exactly' % mode if not bad else '')
sys.exit(1 if bad else 0)
PY
done

[ "$fail" = 0 ] && echo "export and create agree with wrestool, icotool and Pillow"
exit "$fail"
