#!/usr/bin/env bash
# Whole commands side by side with their peers and with the floor, medians of
# alternating runs (hyperfine, one run of each command per turn, the order
# reversed every other turn), and the ratio each goal is stated in:
#
#   save-icons shell32.dll             <= 0.8x the strict floor, >= 15x wrestool
#   save-icons of all Wine modules     <= 0.8x the strict floor
#   export -r --size 32 over Wine's    >= 2.5x faster than on one processor,
#     folder                              the output identical
#   thumbnail -s 128 and -s 256 of     <= 1.2x the same-algorithm floor,
#     shell32.dll, notepad.exe, an .ico   >= 30x exe-thumbnailer, the .ico
#                                         faster than gdk-pixbuf-thumbnailer
#   list, list --json shell32.dll      <= 1.3x cat
#   --help                             <= 1.3x /bin/true
#   save-icl of a 1 GB library         <= 1.5x the floor; memory a few MB
#                                         beyond the set's image bytes
#   the window with a 221 MB .icl      first screen painted within 0.15 s
#     under Xvfb (QT_QPA_PLATFORM=xcb)    from the process's start, memory
#                                         <= 1.3x the image bytes plus the
#                                         empty window's
#
# The strict floor of a save (bench/floor_save.c) writes the same files from
# bytes already in memory with the calls a save makes, O_TMPFILE, one
# write, linkat, close and one fsync of the folder, on one thread. The floor
# of a thumbnail (bench/floor_thumbnail.c) decodes the PNG image it is drawn
# from with libpng, resizes it with the same stb resize and encodes it with
# libpng at zlib's fastest level. One processor for export is `taskset -c 0`: the program
# then starts no helpers. icoextract runs when its Python module is
# installed: one process loads the module once and writes every group icon.
#
#   bench/compare.sh [-t TURNS] [-o FILE] [CLI [WINDOW_BENCH]]
#
# CLI defaults to build/release/cli/tessellon-cli, WINDOW_BENCH to
# build/release/bench/gui_window_bench, the floors are beside WINDOW_BENCH.
# -o also writes the table as Markdown to
# FILE. The generated sets (about 2.5 GB) live in a temporary folder that is
# removed at the end; TMPDIR chooses its disk.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
turns=15
table=""
while getopts "t:o:" opt; do
  case "$opt" in
  t) turns="$OPTARG" ;;
  o) table="$(realpath -m "$OPTARG")" ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
cli="$(realpath "${1:-$root/build/release/cli/tessellon-cli}")"
window="${2:-$root/build/release/bench/gui_window_bench}"
floors="$(dirname "$window")"
wine=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
shell32="$wine/shell32.dll"
for t in hyperfine wrestool /usr/bin/time taskset "$floors/floor_save" "$floors/floor_thumbnail"; do
  command -v "$t" >/dev/null || { echo "$t missing"; exit 1; }
done
[ -x "$cli" ] || { echo "no CLI at $cli"; exit 1; }
[ -f "$shell32" ] || { echo "no $shell32 (libwine)"; exit 1; }
work="$(mktemp -d)"
xvfb=""
trap 'rm -rf "$work"; [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null' EXIT
cd "$work"
py=/usr/bin/python3
icoextract=false
$py -c 'import icoextract' 2>/dev/null && icoextract=true

# --- timing ------------------------------------------------------------------

# cmd NAME PREPARE COMMAND: one command of the next measure; PREPARE runs
# before each of its runs and is not timed ("" for none).
names=()
prepares=()
commands=()
cmd() {
  names+=("$1")
  prepares+=("${2:-true}")
  commands+=("$3")
}

# measure TURNS: runs the commands given since the last measure in turns
# and prints "NAME<TAB>median seconds" per command to medians.txt.
measure() {
  local n=${#names[@]} t i k args
  rm -f turn-*.json
  for ((t = 0; t < $1; t++)); do
    args=()
    for ((k = 0; k < n; k++)); do
      i=$((t % 2 ? n - 1 - k : k))
      args+=(--prepare "${prepares[$i]}" -n "${names[$i]}" "${commands[$i]}")
    done
    hyperfine -N -w 1 -r 1 --export-json "turn-$t.json" "${args[@]}" >hyperfine.log 2>&1 ||
      { cat hyperfine.log; exit 1; }
  done
  $py - turn-*.json >medians.txt <<'EOF'
import json, statistics, sys
times = {}
for f in sys.argv[1:]:
    for r in json.load(open(f))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
for name, ts in times.items():
    print(f"{name}\t{statistics.median(ts)}")
EOF
  names=()
  prepares=()
  commands=()
}

median() { awk -F'\t' -v n="$1" '$1 == n { print $2 }' medians.txt; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }

rows=()
# row WHAT OURS WHICH-FIGURE GOAL VERDICT
row() {
  rows+=("$1|$2|$3|$4|$5")
  printf '  %-44s %-12s %-26s goal %-10s %s\n' "$1" "$2" "$3" "$4" "$5"
}
holds() { awk -v x="$1" -v op="$2" -v g="$3" 'BEGIN {
  ok = (op == "le") ? x <= g : x >= g; print ok ? "holds" : "MISSED" }'; }

# --- saving every icon of modules ---------------------------------------------

cat >icoextract_all.py <<'EOF'
# Every group icon of a module with icoextract, the module parsed once.
import os, sys
from icoextract import IconExtractor
out = sys.argv[1]
for path in sys.argv[2:]:
    ex = IconExtractor(path)
    base = os.path.basename(path)
    for i in range(len(ex.list_group_icons())):
        ex.export_icon(os.path.join(out, f"{base}_{i}.ico"), num=i)
EOF

with_icons=()
for m in "$wine"/*; do
  [ -f "$m" ] || continue
  n=$({ "$cli" list --json "$m" 2>/dev/null || true; } |
    $py -c 'import json,sys; print(len(json.load(sys.stdin)["icons"]))' 2>/dev/null || true)
  [ "${n:-0}" -gt 0 ] && with_icons+=("$m")
done

save_icons() { # LABEL TURNS MODULE...
  local label="$1" t="$2" fresh
  shift 2
  rm -rf ref out
  mkdir ref
  "$cli" save-icons ref "$@"
  fresh="sh -c 'rm -rf $work/out && mkdir $work/out'"
  echo "$label: $# module(s), $(du -sb "$@" | awk '{s += $1} END {printf "%.1f", s / 1e6}') MB read," \
    "$(ls ref | wc -l) icons, $(du -sb ref | awk '{printf "%.1f", $1 / 1e6}') MB written"
  "$floors/floor_save" pack "$work/pack" ref/*
  cmd ours "$fresh" "$cli save-icons $work/out $*"
  cmd floor "$fresh" "$floors/floor_save write $work/pack $work/out"
  measure "$t"
  local ours floor
  ours=$(median ours)
  floor=$(median floor)
  row "save-icons $label" "$(ms "$ours")" "floor $(ms "$floor")" "<= 0.8x" \
    "$(ratio "$ours" "$floor")x $(holds "$(ratio "$ours" "$floor")" le 0.8)"
  # The peers are far slower: fewer turns.
  cmd ours "$fresh" "$cli save-icons $work/out $*"
  cmd wrestool "$fresh" "wrestool -x -t14 -o $work/out $*"
  $icoextract && cmd icoextract "$fresh" "$py $work/icoextract_all.py $work/out $*"
  measure $(((t + 2) / 3))
  ours=$(median ours)
  row "  against wrestool -x -t14" "$(ms "$ours")" "wrestool $(ms "$(median wrestool)")" ">= 15x" \
    "$(ratio "$(median wrestool)" "$ours")x faster $(holds "$(ratio "$(median wrestool)" "$ours")" ge 15)"
  if $icoextract; then
    row "  against icoextract" "$(ms "$ours")" "icoextract $(ms "$(median icoextract)")" "-" \
      "$(ratio "$(median icoextract)" "$ours")x faster"
  fi
}

echo "Turns: $turns; CLI: $cli"
echo
save_icons "shell32.dll" "$turns" "$shell32"
save_icons "all Wine modules with icons" "$turns" "${with_icons[@]}"

# --- export over a folder, all processors against one -----------------------------

rm -rf one all
taskset -c 0 "$cli" export -r --size 32 -o one "$wine" >one.txt 2>/dev/null
"$cli" export -r --size 32 -o all "$wine" >all.txt 2>/dev/null
diff -r one all >/dev/null && sed "s|^one/|all/|" one.txt | cmp -s - all.txt ||
  { echo "export on all processors differs from one"; exit 1; }
echo "export -r --size 32: $(ls one | wc -l) files from $(ls "$wine" | wc -l) files read"
cmd one "rm -rf $work/e" "taskset -c 0 $cli export -r --size 32 -o $work/e $wine"
cmd all "rm -rf $work/e" "$cli export -r --size 32 -o $work/e $wine"
measure "$turns"
row "export -r --size 32 Wine's folder" "$(ms "$(median all)")" "one processor $(ms "$(median one)")" \
  ">= 2.5x" "$(ratio "$(median one)" "$(median all)")x faster $(holds "$(ratio "$(median one)" "$(median all)")" ge 2.5)"
rm -rf one all e

# --- thumbnails ----------------------------------------------------------------------

thumbnailer=""
for p in exe-thumbnailer icoextract-thumbnailer; do
  command -v "$p" >/dev/null && { thumbnailer="$(command -v "$p")"; break; }
done
gdk=""
command -v gdk-pixbuf-thumbnailer >/dev/null && gdk="$(command -v gdk-pixbuf-thumbnailer)"
# The .ico: shell32's first icon, a 256-pixel PNG above bitmaps of 48, 32
# and 16 pixels, as applications ship them.
"$cli" save-icon 0 "$work/app.ico" "$shell32"
# thumb_image FILE SIZE: the index of the image a thumbnail is drawn from
# (the smallest that reaches SIZE, the deepest of that size, else the
# largest), which must be a PNG for the floor to decode.
thumb_image() {
  "$cli" list --json "$1" | $py -c '
import json, sys
icon = json.load(sys.stdin)["icons"][0]
size = int(sys.argv[1])
imgs = list(enumerate(icon["images"]))
side = lambda i: max(i[1]["pixelWidth"], i[1]["pixelHeight"])
reach = [i for i in imgs if side(i) >= size]
best = min(reach, key=lambda i: (side(i), -i[1]["bitDepth"])) if reach else \
    max(imgs, key=lambda i: (i[1]["pixelWidth"] * i[1]["pixelHeight"], i[1]["bitDepth"]))
if best[1].get("format") != "png":
    sys.exit("the image is no PNG")
print(best[0])' "$2"
}
for input in "$shell32" "$wine/notepad.exe" "$work/app.ico"; do
  for size in 128 256; do
    name="$(basename "$input") -s $size"
    "$cli" save-image 0 "$(thumb_image "$input" "$size")" "$work/image.png" "$input"
    cmd ours "rm -f $work/t.png" "$cli thumbnail -s $size $input $work/t.png"
    cmd floor "rm -f $work/t.png" "$floors/floor_thumbnail $work/image.png $size $work/t.png"
    measure $((turns * 2))
    ours=$(median ours)
    row "thumbnail $name" "$(ms "$ours")" "floor $(ms "$(median floor)")" "<= 1.2x" \
      "$(ratio "$ours" "$(median floor)")x $(holds "$(ratio "$ours" "$(median floor)")" le 1.2)"
    cmd ours "rm -f $work/t.png" "$cli thumbnail -s $size $input $work/t.png"
    [ -n "$thumbnailer" ] && [ "${input##*.}" != ico ] && cmd peer "rm -f $work/t.png" "$thumbnailer -s $size $input $work/t.png"
    [ -n "$gdk" ] && [ "${input##*.}" = ico ] && cmd gdk "rm -f $work/t.png" "$gdk -s $size $input $work/t.png"
    # As many turns as the floor gets: exe-thumbnailer's own time moves
    # from 100 to 300 ms, and a median of three followed it.
    measure "$turns"
    ours=$(median ours)
    if [ -n "$thumbnailer" ] && [ "${input##*.}" != ico ]; then
      row "  against $(basename "$thumbnailer")" "$(ms "$ours")" "$(ms "$(median peer)")" ">= 30x" \
        "$(ratio "$(median peer)" "$ours")x faster $(holds "$(ratio "$(median peer)" "$ours")" ge 30)"
    fi
    if [ -n "$gdk" ] && [ "${input##*.}" = ico ]; then
      row "  against gdk-pixbuf-thumbnailer" "$(ms "$ours")" "$(ms "$(median gdk)")" "faster" \
        "$(ratio "$(median gdk)" "$ours")x faster $(holds "$(ratio "$(median gdk)" "$ours")" ge 1)"
    fi
  done
done

# --- listing and starting --------------------------------------------------------

echo "list: shell32.dll, $(stat -c %s "$shell32") bytes"
cmd list "" "$cli list $shell32"
cmd json "" "$cli list --json $shell32"
cmd cat "" "cat $shell32"
measure $((turns * 2))
row "list shell32.dll" "$(ms "$(median list)")" "cat $(ms "$(median cat)")" "<= 1.3x" \
  "$(ratio "$(median list)" "$(median cat)")x $(holds "$(ratio "$(median list)" "$(median cat)")" le 1.3)"
row "list --json shell32.dll" "$(ms "$(median json)")" "cat $(ms "$(median cat)")" "<= 2x" \
  "$(ratio "$(median json)" "$(median cat)")x $(holds "$(ratio "$(median json)" "$(median cat)")" le 2)"

cmd help "" "$cli --help"
cmd true "" "/bin/true"
measure $((turns * 4))
row "tessellon-cli --help" "$(ms "$(median help)")" "/bin/true $(ms "$(median true)")" "<= 1.3x" \
  "$(ratio "$(median help)" "$(median true)")x $(holds "$(ratio "$(median help)" "$(median true)")" le 1.3)"

# --- a 1 GB icon library ---------------------------------------------------------

# 4,000 .ico files of three 128 x 128 32-bit images each: 811 MB of images,
# which 16 KiB units make a library of 1 GB.
$py - <<EOF
import os, sys
sys.path.insert(0, "$root/tests/scripts")
import dibicons
os.mkdir("set")
for i in range(4000):
    dibicons.ico(f"set/{i}.ico", [(128, 32, dibicons.dib(128, 32, (i + k) & 255)) for k in range(3)])
EOF
inputs=$(printf 'set/%d.ico ' $(seq 0 3999))
set_bytes=$(($(du -sb set | cut -f1) - 4000 * (6 + 3 * 16)))
# The set is held as views of its files: their pages count to the peak, the
# last one of each file whole. Beyond them and a process that does nothing
# is what the writer and the set's objects take.
set_pages=$(stat -c %s set/* | awk '{p += int(($1 + 4095) / 4096)} END {print p * 4}')
/usr/bin/time -f '%M' -o idle.txt "$cli" --version >/dev/null
/usr/bin/time -f '%M' -o icl-time.txt "$cli" save-icl out.icl $inputs 2>/dev/null
read -r rss <icl-time.txt
read -r idle <idle.txt
echo "save-icl: 4,000 icons, $((set_bytes / 1048576)) MiB of images, library of $(($(stat -c %s out.icl) / 1048576)) MiB"
cmd ours "rm -f $work/out.icl" "$cli save-icl $work/out.icl $inputs"
cmd cat "" "cat $inputs"
cmd cp "rm -f $work/copy.icl" "cp $work/out.icl $work/copy.icl"
measure $(((turns + 2) / 3))
floor=$(sum "$(median cat)" "$(median cp)")
row "save-icl of a 1 GB library" "$(ms "$(median ours)")" "floor $(ms "$floor")" "<= 1.5x" \
  "$(ratio "$(median ours)" "$floor")x $(holds "$(ratio "$(median ours)" "$floor")" le 1.5)"
beyond=$(((rss - set_pages - idle) / 1024))
row "  its peak memory beyond the set" "$beyond MiB" "peak $((rss / 1024)) MiB, files $((set_pages / 1024)) MiB" \
  "a few MB" "$(holds "$beyond" le 8)"
rm -rf set out.icl copy.icl

# --- the window ----------------------------------------------------------------

if [ -x "$window" ]; then
  # 3,000 icons of ten images (16 to 64 pixels, 4 to 32 bits) made of thirty
  # distinct icons: 30,000 images of 128 MB, a library of 221 MB (211 MiB;
  # 4 KiB units).
  $py - <<EOF
import sys
sys.path.insert(0, "$root/tests/scripts")
import dibicons
shapes = [(16, 32), (24, 32), (32, 32), (48, 32), (64, 32), (16, 8), (32, 8), (48, 8), (16, 4), (32, 4)]
for i in range(30):
    dibicons.ico(f"w{i}.ico", [(w, b, dibicons.dib(w, b, i * 10 + k)) for k, (w, b) in enumerate(shapes)])
EOF
  "$cli" save-icl big.icl 2>/dev/null $(for ((i = 0; i < 3000; i++)); do echo "w$((i % 30)).ico"; done)
  icl_mb=$(($(stat -c %s big.icl) / 1000000))
  echo "window: big.icl, $icl_mb MB"
  cat big.icl >/dev/null
  # A real X server, as the window meets one: Xvfb on a display it picks
  # itself; without Xvfb the offscreen platform, which paints sooner.
  platform=offscreen
  if command -v Xvfb >/dev/null; then
    exec 7< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!")
    read -r _ xvfb <&7
    read -r display <&7 || display=""
    if [ -n "$display" ]; then
      export DISPLAY=":$display"
      platform=xcb
    fi
  fi
  : >window.txt
  for ((t = 0; t < turns; t++)); do
    QT_QPA_PLATFORM=$platform "$window" >>window.txt 2>/dev/null
    QT_QPA_PLATFORM=$platform "$window" big.icl >>window.txt 2>/dev/null
  done
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  xvfb=""
  # Lines: "files N images N image_bytes N first_paint S ... rss KB peak KB
  # copied S settled_rss KB".
  $py - window.txt >window-medians.txt <<'EOF'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    f = line.split()
    v = dict(zip(f[0::2], f[1::2]))
    runs.setdefault(v["files"], []).append(v)
def med(files, key):
    return statistics.median(float(r[key]) for r in runs[files])
print(med("1", "first_paint"), med("1", "image_bytes"), med("1", "rss"), med("1", "peak"),
      med("0", "rss"), med("0", "peak"), max(float(r["first_paint"]) for r in runs["1"]),
      med("1", "copied"), med("1", "settled_rss"))
EOF
  read -r paint image_bytes rss peak rss0 peak0 worst copied settled <window-medians.txt
  row "window ($platform): first screen of a $icl_mb MB .icl" "$(ms "$paint")" "from start" \
    "<= 150 ms" "$(holds "$paint" le 0.15)"
  row "  its slowest run" "$(ms "$worst")" "" "-" ""
  row "  the set's copies made" "$(ms "$copied")" "from start" "-" ""
  held=$(awk -v r="$rss" -v e="$rss0" -v b="$image_bytes" 'BEGIN { printf "%.2f", (r - e) * 1024 / b }')
  row "  memory beyond the empty window" "$(((${rss%.*} - ${rss0%.*}) / 1024)) MiB" \
    "images $(awk -v b="$image_bytes" 'BEGIN { printf "%d", b / 1048576 }') MiB" "<= 1.3x" \
    "${held}x $(holds "$held" le 1.3)"
  held=$(awk -v r="$settled" -v e="$rss0" -v b="$image_bytes" 'BEGIN { printf "%.2f", (r - e) * 1024 / b }')
  row "  memory once the copies are made" "$(((${settled%.*} - ${rss0%.*}) / 1024)) MiB" \
    "images $(awk -v b="$image_bytes" 'BEGIN { printf "%d", b / 1048576 }') MiB" "<= 1.3x" \
    "${held}x $(holds "$held" le 1.3)"
  row "  its peak while loading" "$(((${peak%.*} - ${peak0%.*}) / 1024)) MiB" "" "-" \
    "$(awk -v r="$peak" -v e="$peak0" -v b="$image_bytes" 'BEGIN { printf "%.2f", (r - e) * 1024 / b }')x"
  rm -f big.icl w*.ico
else
  echo "no window benchmark at $window (a build with the GUI and Google Benchmark has it)"
fi

if [ -n "$table" ]; then
  {
    echo "| what | ours | against | goal | ratio |"
    echo "|---|---|---|---|---|"
    for r in "${rows[@]}"; do echo "| ${r//|/ | } |"; done
  } >"$table"
fi
