#!/usr/bin/env bash
# Icons of PE modules against wrestool (icoutils): the same number of groups in
# the same order, and every icon we save byte-identical to wrestool's .ico.
# pefile lists the group names as a second opinion on the directory walk.
# Runs on the committed fixtures and on real modules when any are installed
# (wine's DLLs, Python's launcher executables, or TESSELLON_PE_MODULES, a
# colon-separated list of files).
set -euo pipefail
cli="$1"
src="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need wrestool
have_pefile=1
$PY -c 'import pefile' 2>/dev/null || have_pefile=0

modules=("$src"/tests/fixtures/pe/*.dll "$src"/tests/fixtures/pe/*.mun "$src"/tests/fixtures/pe/*.mui)
[ -f "${modules[0]}" ] || skip "no fixtures"
real=()
# Wine's modules that hold group icons (a few dozen of its hundreds of files).
for d in "${WINE_DIRS[@]}"; do
  [ -d "$d" ] || continue
  while IFS= read -r f; do
    [ -n "$(wrestool -l -t14 "$f" 2>/dev/null | head -n 1)" ] && real+=("$f")
  done < <(find "$d" -maxdepth 3 -type f \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.cpl' \
    -o -iname '*.ocx' \) | sort)
done
for py in python3 /usr/bin/python3; do
  d=$("$py" -c 'import os, pip._vendor.distlib as m; print(os.path.dirname(m.__file__))' 2>/dev/null) ||
    continue
  for f in "$d"/*.exe; do [ -f "$f" ] && real+=("$f"); done
done
if [ -n "${TESSELLON_PE_MODULES:-}" ]; then
  IFS=: read -r -a extra <<<"$TESSELLON_PE_MODULES"
  real+=("${extra[@]}")
fi
[ ${#real[@]} -gt 0 ] || echo "no real modules installed; fixtures only"

# Group list as wrestool gives it: one line per name, in order, with the
# language we use (neutral when present, else the first).
groups() {
  wrestool -l -t14 "$1" 2>/dev/null | $PY -c '
import re, sys
seen = {}
order = []
for line in sys.stdin:
    m = re.search(r"--name=(?:\x27([^\x27]*)\x27|(\S+)) --language=(\d+)", line)
    if not m:
        continue
    name = m.group(1) if m.group(1) is not None else m.group(2)
    lang = int(m.group(3))
    if name not in seen:
        seen[name] = []
        order.append(name)
    seen[name].append(lang)
for name in order:
    langs = seen[name]
    print("%s\t%d" % (name, 0 if 0 in langs else langs[0]))
'
}

# wrestool writes as many bytes after the images as the group resource is
# long (its size count starts from the group's size); the .ico its directory
# describes ends before them.
trim_ico() {
  $PY - "$1" <<'PY'
import struct, sys
p = sys.argv[1]
b = open(p, 'rb').read()
n = struct.unpack_from('<H', b, 4)[0]
end = 6 + 16 * n
for i in range(n):
    size, off = struct.unpack_from('<II', b, 6 + 16 * i + 8)
    end = max(end, off + size)
open(p, 'wb').write(b[:end])
PY
}

# Compares a saved .ico with wrestool's. Where a module's own directory says 0
# (256) for a side that the image itself gives as under 256 (a 194 x 313
# image listed as 0 x 0), we store the true side: that entry may differ in
# that byte alone, and is counted.
same_ico() {
  $PY - "$1" "$2" <<'PY'
import struct, sys
want, got = (open(p, 'rb').read() for p in sys.argv[1:3])
if want == got:
    sys.exit(0)
if len(want) != len(got) or want[6 + 16 * struct.unpack_from('<H', want, 4)[0]:] != \
        got[6 + 16 * struct.unpack_from('<H', got, 4)[0]:] or want[:6] != got[:6]:
    sys.exit(1)
def sides(img):
    if img[:8] == b'\x89PNG\r\n\x1a\n':
        return struct.unpack_from('>II', img, 16)
    w, h = struct.unpack_from('<Ii', img, 4)
    return w, (h & 0xFFFFFFFF) >> 1
for i in range(struct.unpack_from('<H', want, 4)[0]):
    a, b = want[6 + 16 * i:22 + 16 * i], got[6 + 16 * i:22 + 16 * i]
    if a == b:
        continue
    size, off = struct.unpack_from('<II', b, 8)
    real = sides(got[off:off + size])
    for side in (0, 1):
        if a[side] != b[side] and not (a[side] == 0 and b[side] == real[side] < 256):
            sys.exit(1)
    if a[2:] != b[2:]:
        sys.exit(1)
    print("true side kept")
PY
}

checked=0
icons=0
true_sides=0
check_module() {
  local m="$1" fixture="$2" base
  base="$work/$(basename "$m")"
  groups "$m" >"$base.groups"
  local want got
  want=$(wc -l <"$base.groups")
  got=$("$cli" list "$m" | grep -c '^[0-9]' || true)
  if [ "$want" != "$got" ]; then
    echo "$m: wrestool lists $want groups, we read $got"
    return 1
  fi
  if [ "$have_pefile" = 1 ]; then
    $PY - "$m" >"$base.pefile" <<'PY'
import pefile, sys
pe = pefile.PE(sys.argv[1], fast_load=True)
pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_RESOURCE']])
for t in getattr(pe, 'DIRECTORY_ENTRY_RESOURCE', None).entries if hasattr(pe, 'DIRECTORY_ENTRY_RESOURCE') else []:
    if t.id == 14 and t.name is None:
        for n in t.directory.entries:
            langs = [l.id for l in n.directory.entries]
            print("%s\t%d" % (str(n.name) if n.name is not None else n.id,
                              0 if 0 in langs else langs[0]))
PY
    if ! diff -u "$base.groups" "$base.pefile"; then
      echo "$m: pefile and wrestool disagree on the groups"
      return 1
    fi
  fi
  rm -rf "$base.all" "$base.want" && mkdir "$base.all" "$base.want"
  # A module without icons is reported as such (exit status 1).
  "$cli" save-icons "$base.all" --prefix i "$m" || [ "$want" = 0 ]
  # One wrestool run for all groups; a name it cannot use as a file name is
  # taken one by one.
  wrestool -x -t14 -o "$base.want" "$m" 2>/dev/null || true
  local i=0 name lang want_ico out
  while IFS=$'\t' read -r name lang; do
    want_ico="$base.want/$(basename "$m")_14_${name}_${lang}.ico"
    if [ "$fixture" = 1 ] || [ ! -f "$want_ico" ]; then
      want_ico="$base.want.ico"
      wrestool -x -t14 -n "$name" -L "$lang" "$m" >"$want_ico" 2>/dev/null
    fi
    trim_ico "$want_ico"
    if [ "$fixture" = 1 ]; then
      "$cli" save-icon "$i" "$base.got.ico" "$m"
      cmp "$want_ico" "$base.got.ico" || { echo "$m: icon $i ($name) differs"; return 1; }
    fi
    if ! cmp -s "$want_ico" "$base.all/i$i.ico"; then
      out=$(same_ico "$want_ico" "$base.all/i$i.ico") || {
        cmp "$want_ico" "$base.all/i$i.ico"
        echo "$m: saved icon $i ($name) differs"
        return 1
      }
      true_sides=$((true_sides + $(grep -c . <<<"$out")))
    fi
    i=$((i + 1))
  done <"$base.groups"
  icons=$((icons + i))
  checked=$((checked + 1))
}

for m in "${modules[@]}"; do check_module "$m" 1; done
for m in "${real[@]}"; do check_module "$m" 0; done
echo "pe peer check passed: $checked modules, $icons icons (${#real[@]} real modules;" \
  "$true_sides entries keep a true side where the module says 256)"
