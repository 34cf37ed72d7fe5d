#!/usr/bin/env bash
# thumbnail writes into OUTPUT itself, as thumbnail services need (they make
# the file and read it back through the descriptor they hold), and what a
# failure or a signal leaves: strace stops the two writes of the PNG (the
# body, then the signature) with an error or a signal at either one.
#   - an error: status 1, a made file removed, the client's file emptied;
#   - INT, TERM, HUP: the process dies of the signal and leaves the same;
#   - KILL (no handler runs): whatever is left starts with no PNG signature.
#   tests/scripts/thumbnail_inplace_test.sh CLI SRC
set -euo pipefail
cli="$1"
src="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need strace
strace -o /dev/null true 2>/dev/null || skip "strace cannot trace here"
fail() { echo "FAIL: $*"; exit 1; }
input="$src/tests/fixtures/pe/icons64.dll"
$PY "$src/tests/scripts/cursor_files.py" "$work/cursors"

# The client's way: it makes the file, holds it open, runs the thumbnailer and
# reads what its descriptor sees; for an icon and a cursor.
$PY - "$cli" "$work" "$input" "$work/cursors/alpha.cur" <<'PY' ||
import os, subprocess, sys
cli, work, inputs = sys.argv[1], sys.argv[2], sys.argv[3:]
for src in inputs:
    out = os.path.join(work, 'held.png')
    fd = os.open(out, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
    inode = os.fstat(fd).st_ino
    subprocess.run([cli, 'thumbnail', '-s', '256', src, out], check=True)
    seen = os.pread(fd, 1 << 24, 0)
    drawn = subprocess.run([cli, 'thumbnail', '-s', '256', src, '-'], check=True,
                           capture_output=True).stdout
    if seen != drawn or os.stat(out).st_ino != inode or not drawn.startswith(b'\x89PNG'):
        sys.exit(src + ': the held descriptor saw another file')
    os.close(fd)
    os.unlink(out)
PY
  fail "thumbnails are not written into the file named"
rm -rf "$work/cursors"

signature() { od -An -tx1 -N8 "$1" | tr -d ' \n'; }
png=89504e470d0a1a0a
checked=0
for stop in error=ENOSPC signal=INT signal=TERM signal=HUP signal=KILL; do
  for when in 1 2; do
    for before in missing client; do
      out="$work/out.png"
      rm -f "$out"
      [ "$before" = client ] && : >"$out"
      status=0
      strace -o /dev/null -e trace=pwrite64 -e "inject=pwrite64:$stop:when=$when" \
        "$cli" thumbnail -s 256 "$input" "$out" 2>"$work/said" || status=$?
      what="$stop at write $when, $before file"
      case "$stop" in
      error=*)
        [ "$status" = 1 ] || fail "$what: status $status"
        grep -qx "tessellon-cli: $out: Cannot create file: No space left on device." "$work/said" ||
          fail "$what said: $(cat "$work/said")"
        ;;
      signal=*)
        [ "$status" = $((128 + $(kill -l "${stop#signal=}"))) ] ||
          fail "$what: status $status, not death by the signal"
        ;;
      esac
      if [ "$stop" = signal=KILL ]; then
        [ ! -s "$out" ] || [ "$(signature "$out")" != "$png" ] || fail "$what left a PNG"
      elif [ "$before" = missing ]; then
        [ ! -e "$out" ] || fail "$what left $(stat -c %s "$out") bytes"
      else
        [ -f "$out" ] && [ ! -s "$out" ] || fail "$what: the client's file is not left empty"
      fi
      checked=$((checked + 1))
    done
  done
done
rm -f "$work/out.png" "$work/said"
[ -z "$(ls -A "$work")" ] || fail "stray files: $(ls -A "$work")"
echo "in place for a held descriptor; $checked stopped writes left no thumbnail"
