#!/usr/bin/env bash
# Time of `export --size all` over .ico files of N one-pixel images (65,535
# is the most an .ico directory holds): every image gets the same base name,
# so each name after the first takes " (2)", " (3)", ... Naming must stay
# linear in the number of names.
#
#   bench/export_names.sh [CLI] [COUNTS...]   (default 1000 4000 16000 65535)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$root/build/release/cli/tessellon-cli}"
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 4000 16000 65535)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for n in "${counts[@]}"; do
  /usr/bin/python3 - "$work/px$n.ico" "$n" <<'PY'
import struct, sys
path, n = sys.argv[1], int(sys.argv[2])
image = struct.pack('<IiiHHIIiiII', 40, 1, 2, 1, 32, 0, 0, 0, 0, 0, 0) + b'\x10\x20\x30\xff' + bytes(4)
head = struct.pack('<HHH', 0, 1, n)
at = 6 + 16 * n
for k in range(n):
    head += struct.pack('<BBBBHHII', 1, 1, 0, 0, 1, 32, len(image), at + k * len(image))
open(path, 'wb').write(head + image * n)
PY
  rm -rf "$work/out"
  start=$EPOCHREALTIME
  "$cli" export --size all -o "$work/out" "$work/px$n.ico" >/dev/null 2>&1
  end=$EPOCHREALTIME
  files=$(find "$work/out" -type f | wc -l)
  awk -v n="$n" -v s="$start" -v e="$end" -v f="$files" \
    'BEGIN { printf "%6d images: %8.2f s, %d files\n", n, e - s, f }'
done
