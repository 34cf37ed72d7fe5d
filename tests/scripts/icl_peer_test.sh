#!/usr/bin/env bash
# Every .icl we write must be listed and extracted by wrestool (icoutils):
# one group icon per icon, one icon per image, and the .ico files it
# extracts carry images byte-identical to those we stored.
set -euo pipefail
cli="$1"
src="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need wrestool
need_python PIL Pillow

# Sources: PNG images up to 256 pixels, plain bitmaps of 4, 8 and 32 bits,
# and a large noisy PNG that pushes the library past 64 KiB (shift > 0).
$PY "$src/tests/scripts/sample_icons.py" "$work"
$PY - "$work" <<'PY'
import sys, random
from PIL import Image
d = sys.argv[1]
random.seed(7)
noise = Image.frombytes("RGBA", (256, 256), bytes(random.getrandbits(8) for _ in range(256 * 256 * 4)))
noise.save(f"{d}/noise.ico", sizes=[(256, 256), (24, 24)])
Image.new("RGBA", (32, 32), (0, 128, 255, 255)).save(f"{d}/one.ico", sizes=[(32, 32)])
PY
cp "$src/fuzz/corpus/ico_fuzz/dib.ico" "$work/bmp.ico"

# A 16-bit module whose first group directory is refused: its icon comes
# through without images and must still be written as a group of its own.
$PY - "$work" <<'PY'
import struct, sys
d = sys.argv[1]
ico = open(f"{d}/one.ico", "rb").read()
w, h, c, r, p, b, size, off = struct.unpack_from("<BBBBHHII", ico, 6)
image = ico[off:off + size]
good = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHIH", w, h, c, r, p, b, size, 1)
refused = struct.pack("<HHH", 1, 1, 0)
types = [(0x800E, [(0x8001, refused), (0x8002, good)]), (0x8003, [(0x8001, image)])]
tsize = 2 + sum(8 + 12 * len(x) for _, x in types) + 2
pos = (0x80 + tsize + 1 + 15) // 16 * 16
table, blobs = struct.pack("<H", 0), []
for t, res in types:
    table += struct.pack("<HHI", t, len(res), 0)
    for rid, data in res:
        table += struct.pack("<HHHHHH", pos, len(data), 0x1C30, rid, 0, 0)
        blobs.append((pos, data))
        pos += len(data)
table += b"\0\0"
out = bytearray(pos)
out[0:2] = b"MZ"
struct.pack_into("<I", out, 0x3C, 0x40)
out[0x40:0x42] = b"NE"
struct.pack_into("<HH", out, 0x40 + 0x24, 0x40, 0x40 + tsize)
out[0x80:0x80 + len(table)] = table
for at, data in blobs:
    out[at:at + len(data)] = data
open(f"{d}/empty.dll", "wb").write(out)
PY

# Images of an .ico file in entry order: (entry fields, bytes).
cat > "$work/ico.py" <<'PY'
import struct
def images(path):
    d = open(path, "rb").read()
    reserved, kind, n = struct.unpack_from("<HHH", d, 0)
    assert reserved == 0 and kind == 1, path
    out = []
    for i in range(n):
        w, h, c, r, p, b, size, off = struct.unpack_from("<BBBBHHII", d, 6 + 16 * i)
        out.append(((w, h, c, p, b, size), d[off:off + size]))
    return out
PY

check() {
  local name="$1"; shift
  local icl="$work/$name.icl"
  "$cli" save-icl "$icl" "$@"
  "$cli" list --json "$icl" > "$work/$name.json"
  wrestool -l "$icl" > "$work/$name.wl"
  mkdir "$work/$name.x"
  wrestool -x -t14 -o "$work/$name.x" "$icl"
  # Our own view of every icon, as .ico files, for the byte comparison.
  local count
  count=$($PY -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["icons"]))' "$work/$name.json")
  mkdir "$work/$name.ours"
  for ((i = 0; i < count; i++)); do
    "$cli" save-icon "$i" "$work/$name.ours/$i.ico" "$icl" 2>/dev/null || true
  done
  $PY - "$work" "$name" "$@" <<'PY'
import json, os, re, sys
sys.path.insert(0, sys.argv[1])
import ico
work, name, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
listing = json.load(open(f"{work}/{name}.json"))["icons"]
lines = open(f"{work}/{name}.wl").read().splitlines()
groups = [l for l in lines if "type=group_icon" in l]
icons = [l for l in lines if "type=icon" in l]
images = sum(i["imageCount"] for i in listing)
assert len(groups) == len(listing), (len(groups), len(listing))
assert len(icons) == images, (len(icons), images)
# Group i (numbered from 1) is icon i-1; wrestool rebuilds one .ico per group.
# Each .ico source is one icon; other sources are compared with ours only.
want = None
if all(s.endswith(".ico") for s in sources):
    want = [ico.images(s) for s in sources]
for i, entry in enumerate(listing):
    path = f"{work}/{name}.x/{name}.icl_14_{i + 1}.ico"
    if entry["imageCount"] == 0:
        continue
    got = ico.images(path)
    assert len(got) == entry["imageCount"], (path, len(got))
    # Byte-identical to the images the sources held, and to ours.
    if want is not None:
        src = want[i]
        assert [g[1] for g in got] == [s[1] for s in src], f"{path}: image bytes differ from the source"
        assert [g[0] for g in got] == [s[0] for s in src], f"{path}: entries differ from the source"
    ours = ico.images(f"{work}/{name}.ours/{i}.ico")
    assert [g[1] for g in got] == [o[1] for o in ours], f"{path}: image bytes differ from ours"
print(f"{name}: {len(groups)} group icons, {len(icons)} icons agree with wrestool")
PY
}

check small "$work/one.ico"
check mixed "$work/png.ico" "$work/bmp.ico" "$work/one.ico"
check large "$work/noise.ico" "$work/png.ico" "$work/bmp.ico"
check empty "$work/empty.dll" "$work/png.ico"
# The large library needs an alignment shift above 0.
shift=$($PY -c 'import struct,sys; print(struct.unpack_from("<H", open(sys.argv[1],"rb").read(), 0xC0)[0])' "$work/large.icl")
[ "$shift" -gt 0 ] || { echo "large library written with shift 0"; exit 1; }
# What we read back from our own library writes the same library again.
"$cli" save-icl "$work/again.icl" "$work/mixed.icl"
"$cli" list --json "$work/again.icl" > "$work/again.json"
$PY - "$work" <<'PY'
import json, sys
w = sys.argv[1]
a = json.load(open(f"{w}/mixed.json"))["icons"]
b = json.load(open(f"{w}/again.json"))["icons"]
strip = lambda icons: [(i["imageCount"], i["size"], i["images"]) for i in icons]
assert strip(a) == strip(b), "re-saved library differs"
PY
echo "icl peer check passed"
