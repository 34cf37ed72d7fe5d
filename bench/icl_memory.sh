#!/usr/bin/env bash
# Memory and time of save-icl near the format's limits, whole processes under
# /usr/bin/time -v:
#   - 32,758 icons of one 56-byte image each: 65,516 resources force 64 KiB
#     units, so 1.8 MB of images make a file of 4.3 GB (mostly fill);
#   - 4,000 icons of three 128 x 128 32-bit images: a 1 GB library (16 KiB
#     units).
# Prints, per CLI given, the peak resident memory, the memory beyond the
# image bytes of the set, the time, the file's size and the disk it takes;
# for the 1 GB set also the floor (reading the inputs and copying the output).
#
#   bench/icl_memory.sh [CLI...]
#
# CLI defaults to build/release/cli/tessellon-cli. Needs about 1 GB of disk
# per CLI for the large set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -gt 0 ] || set -- "$root/build/release/cli/tessellon-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$root/tests/scripts/dibicons.py" "$work/t.ico" 1:1
/usr/bin/python3 "$root/tests/scripts/dibicons.py" "$work/b.ico" 128:32:0 128:32:1 128:32:2

image_bytes() { # file: the bytes of its images (all of it but the directory)
  local n
  n=$(od -An -tu2 -j4 -N2 "$1" | tr -d ' ')
  echo $(($(stat -c %s "$1") - 6 - 16 * n))
}

names() { awk -v n="$1" -v f="$2" 'BEGIN { for (i = 0; i < n; i++) print f }'; }

run() { # label cli icons ico
  local label="$1" cli="$2" icons="$3" ico="$4" set rss secs size disk
  set=$(($(image_bytes "$work/$ico") * icons))
  rm -f "$work/out.icl"
  # Relative names keep 32,758 arguments within the system's limit.
  (cd "$work" && names "$icons" "$ico" | xargs -x -s 2000000 /usr/bin/time -v -o time.txt \
    "$cli" save-icl out.icl >/dev/null 2>"$work/err.txt") || { cat "$work/err.txt"; return; }
  rss=$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt")
  secs=$(awk -F': ' '/Elapsed/ {print $2}' "$work/time.txt")
  size=$(stat -c %s "$work/out.icl")
  disk=$(du -k "$work/out.icl" | cut -f1)
  printf '  %-10s peak %7d MB, %6d MB beyond the %d MB of images; %s; file %d MB on %d MB of disk\n' \
    "$label" $((rss / 1024)) $(((rss * 1024 - set) / 1048576)) $((set / 1048576)) "$secs" \
    $((size / 1048576)) $((disk / 1024))
  [ -s "$work/err.txt" ] && sed 's/^/             /' "$work/err.txt"
  return 0
}

floor() { # icons ico: reading the inputs and copying the output
  local t0 t1
  sync
  t0=$(date +%s%N)
  (cd "$work" && names "$1" "$2" | xargs cat >/dev/null && cp out.icl copy.icl)
  t1=$(date +%s%N)
  rm -f "$work/copy.icl"
  printf '  %-10s %.2f s (cat of the inputs, cp of the output)\n' floor "$(awk -v t=$((t1 - t0)) 'BEGIN {print t / 1e9}')"
}

for cli in "$@"; do
  cli="$(realpath "$cli")"
  echo "$cli"
  echo " 32,758 icons of one 56-byte image:"
  run save-icl "$cli" 32758 t.ico
  echo " 4,000 icons of three 128 x 128 32-bit images:"
  run save-icl "$cli" 4000 b.ico
  floor 4000 b.ico
done
