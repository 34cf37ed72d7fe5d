#!/usr/bin/env bash
# Saves on a file system without unnamed files (O_TMPFILE), as FUSE, NFS and
# sshfs are: bindfs over a folder. The outputs are those of a save on the
# folder itself; stopped by INT or TERM a save leaves nothing; a KILL leaves
# at most one temporary, NAME.tessellon-XXXXXX, which the next save into the
# folder removes (save_kill_test.sh with SAVE_KILL_NAMED=1).
#
#   tests/scripts/fuse_save_test.sh CLI SRC [TRIALS]
#
# Skips (77) where FUSE cannot be mounted: no bindfs, no /dev/fuse, no right
# to mount.
set -euo pipefail
cli="$1"
src="$2"
trials="${3:-54}"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need bindfs fusermount3
[ -c /dev/fuse ] || skip "no /dev/fuse"
mnt="$work/mnt"
mkdir "$work/real" "$mnt"
bindfs "$work/real" "$mnt" 2>"$work/mount.err" || skip "bindfs cannot mount: $(cat "$work/mount.err")"
trap 'fusermount3 -u "$mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
"$PY" - "$mnt" <<'PY' || skip "bindfs offers unnamed files here: nothing to test"
import os, sys
try:
    os.close(os.open(sys.argv[1], os.O_TMPFILE | os.O_RDWR, 0o600))
except OSError:
    sys.exit(0)
sys.exit(1)
PY

# The same saves, on the folder and through FUSE, new and over old files.
"$PY" "$src/tests/scripts/hostile_files.py" many-pe "$work/m.dll" 40 32
fail=0
for where in "$work/plain" "$mnt/fuse"; do
  mkdir -p "$where"
  for round in new replace; do
    "$cli" save-icl "$where/set.icl" "$work/m.dll"
    "$cli" save-icon 3 "$where/one.ico" "$work/m.dll"
    "$cli" save-icons "$where/icons" "$work/m.dll"
    "$cli" export -o "$where/png" "$work/m.dll" >/dev/null 2>&1
    "$cli" export --format ico -o "$where/ico" "$work/m.dll" >/dev/null 2>&1
  done
done
if ! diff -r "$work/plain" "$work/real/fuse" >"$work/diff"; then
  echo "FAIL: saves through FUSE differ from saves on the folder:"
  head "$work/diff"
  fail=1
fi
if find "$work/real/fuse" -name '*.tessellon-*' | grep -q .; then
  echo "FAIL: saves through FUSE left temporaries:"
  find "$work/real/fuse" -name '*.tessellon-*' | head
  fail=1
fi

# Stopped saves, every kind and signal, with their temporaries on FUSE.
TMPDIR="$mnt" SAVE_KILL_NAMED=1 bash "$src/tests/scripts/save_kill_test.sh" "$cli" "$src" "$trials" ||
  fail=1
[ "$fail" = 0 ] && echo "saves through FUSE hold"
exit "$fail"
