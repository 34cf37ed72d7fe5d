#!/usr/bin/env bash
# Whole-command speed of "save every icon of a module" against wrestool on
# the same large module: thousands of group icons and several MB of images,
# built here with windres and ld (nothing is committed). Prints the median of
# several runs of each and the ratio.
#
#   bench/save_icons_vs_wrestool.sh [CLI] [GROUPS] [RUNS] [MODULE...]
#
# CLI defaults to build/release/cli/tessellon-cli; extra MODULEs (a real
# system module, say) are measured too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$root/build/release/cli/tessellon-cli}"
groups="${2:-2000}"
runs="${3:-5}"
shift $(($# < 3 ? $# : 3))
[ -x "$cli" ] || { echo "no CLI at $cli (build it: cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build/release tessellon-cli)"; exit 1; }
command -v wrestool >/dev/null || { echo "wrestool missing (icoutils)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for k in 0 1 2 3; do
  /usr/bin/python3 "$root/tests/scripts/dibicons.py" "$work/i$k.ico" 16:4:$k 32:8:$k 32:32:$k
done
{
  echo "LANGUAGE 0, 0"
  for ((i = 1; i <= groups; i++)); do echo "$i ICON \"i$((i % 4)).ico\""; done
} >"$work/big.rc"
(cd "$work" && x86_64-w64-mingw32-windres --preprocessor=cpp -O coff -F pe-x86-64 -i big.rc -o big.o)
x86_64-w64-mingw32-ld --dll --no-insert-timestamp -e 0 -s -o "$work/big.dll" "$work/big.o"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.1f", m/1e6}'; }

measure() { # module
  local m="$1" t0 t1 a b
  : >"$work/t.tn"
  : >"$work/t.wr"
  for ((r = 0; r < runs; r++)); do
    rm -rf "$work/out.tn" "$work/out.wr"
    mkdir "$work/out.tn" "$work/out.wr"
    sync
    t0=$(now); "$cli" save-icons "$work/out.tn" "$m" 2>/dev/null; t1=$(now)
    echo $((t1 - t0)) >>"$work/t.tn"
    t0=$(now); wrestool -x -t14 -o "$work/out.wr" "$m" 2>/dev/null; t1=$(now)
    echo $((t1 - t0)) >>"$work/t.wr"
  done
  a=$(median <"$work/t.tn")
  b=$(median <"$work/t.wr")
  printf '%s: %d bytes, %s icons written by tessellon, %s by wrestool\n' "$(basename "$m")" \
    "$(stat -c %s "$m")" "$(ls "$work/out.tn" | wc -l)" "$(ls "$work/out.wr" | wc -l)"
  printf '  median of %d runs: tessellon-cli save-icons %s ms, wrestool -x -t14 %s ms, ratio %.1fx\n' \
    "$runs" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN {print b / a}')"
}

measure "$work/big.dll"
for m in "$@"; do measure "$m"; done
