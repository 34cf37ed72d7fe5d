#!/usr/bin/env bash
# One file manager thumbnail (128 pixels) of a module, as the thumbnailer
# entry runs it, against Debian's Python thumbnailer (icoextract-thumbnailer,
# whose program is exe-thumbnailer in Debian 12) when it is installed.
# Prints the median of several runs of each and the ratio.
#
#   bench/thumbnail_vs_icoextract.sh [CLI] [MODULE] [RUNS] [SIZE]
#
# CLI defaults to build/release/cli/tessellon-cli, MODULE to Wine's 64-bit
# shell32.dll.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$root/build/release/cli/tessellon-cli}"
module="${2:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/shell32.dll}"
runs="${3:-21}"
size="${4:-128}"
[ -x "$cli" ] || { echo "no CLI at $cli (build it: cmake --build build/release --target tessellon-cli)"; exit 1; }
[ -f "$module" ] || { echo "no module at $module (Wine's is in libwine)"; exit 1; }
other=""
for p in icoextract-thumbnailer exe-thumbnailer; do
  command -v "$p" >/dev/null && { other="$(command -v "$p")"; break; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.1f", m/1e6}'; }
measure() { # LABEL COMMAND...: median in ms; %o in the command is the PNG
  local label="$1" t0 t1 r
  shift
  : >"$work/$label"
  for ((r = 0; r < runs; r++)); do
    rm -f "$work/$label.png"
    local argv=("${@//%o/$work/$label.png}")
    t0=$(now)
    "${argv[@]}" >/dev/null 2>&1
    t1=$(now)
    [ -s "$work/$label.png" ] || { echo "$label wrote no thumbnail" >&2; exit 1; }
    echo $((t1 - t0)) >>"$work/$label"
  done
  median <"$work/$label"
}

ours=$(measure tessellon "$cli" thumbnail -s "$size" "$module" %o)
printf '%s (%d bytes), %s pixels, median of %d runs:\n' "$(basename "$module")" \
  "$(stat -c %s "$module")" "$size" "$runs"
printf '  tessellon-cli thumbnail  %s ms\n' "$ours"
if [ -z "$other" ]; then
  echo "  icoextract-thumbnailer is not installed (apt-get install icoextract-thumbnailer): no ratio"
  exit 0
fi
theirs=$(measure icoextract "$other" -s "$size" "$module" %o)
printf '  %-24s %s ms\n' "$(basename "$other")" "$theirs"
printf '  ratio %.1fx (tessellon takes %.1f%% of the time)\n' \
  "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {print b / a}')" \
  "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {print 100 * a / b}')"
