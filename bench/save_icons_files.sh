#!/usr/bin/env bash
# What save-icons costs in files: the system calls per icon (strace -c) and
# the whole command's time (hyperfine), into a new folder and over the files
# of an earlier run (each then replaced and flushed), against the floor of
# reading the module and copying the same output files.
#
#   bench/save_icons_files.sh [MODULE] [CLI...]
#
# MODULE defaults to Wine's 64-bit shell32.dll, CLI to
# build/release/cli/tessellon-cli; give two CLIs to compare a change.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
module="${1:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/shell32.dll}"
shift $(($# > 0 ? 1 : 0))
[ $# -gt 0 ] || set -- "$root/build/release/cli/tessellon-cli"
for t in strace hyperfine; do
  command -v "$t" >/dev/null || { echo "$t missing"; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/ref"
"$1" save-icons "$work/ref" "$module"
icons=$(ls "$work/ref" | wc -l)
echo "$(basename "$module"): $icons icons, $(du -sk "$work/ref" | cut -f1) KB written"

for cli in "$@"; do
  echo
  echo "$cli"
  for how in new replace; do
    rm -rf "$work/out"
    mkdir "$work/out"
    [ "$how" = replace ] && "$cli" save-icons "$work/out" "$module"
    strace -f -c -o "$work/strace.txt" "$cli" save-icons "$work/out" "$module"
    echo " $how files, calls per icon (of $icons):"
    awk -v n="$icons" '$NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $4 >= n / 2 {
      printf "   %-12s %5.2f%s\n", $NF, $4 / n, ($5 ~ /^[0-9]+$/ ? sprintf(" (%d failed)", $5) : "") }' \
      "$work/strace.txt"
  done
done

echo
args=()
for cli in "$@"; do
  args+=(--command-name "new: $cli" --prepare "sh -c 'rm -rf $work/out && mkdir $work/out'"
    "$cli save-icons $work/out $module")
done
args+=(--command-name "floor" --prepare "sh -c 'rm -rf $work/out && mkdir $work/out'"
  "sh -c 'cat $module >/dev/null; cp -r $work/ref/. $work/out/'")
hyperfine -N -w 3 -r 30 "${args[@]}" 2>&1 | grep -E 'Benchmark|Time'
args=()
for cli in "$@"; do
  args+=(--command-name "replace: $cli" "$cli save-icons $work/out $module")
done
hyperfine -N -w 2 -r 15 "${args[@]}" 2>&1 | grep -E 'Benchmark|Time'
