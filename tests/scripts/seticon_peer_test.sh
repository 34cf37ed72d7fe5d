#!/usr/bin/env bash
# set-icon against icoutils and pefile, on the small programs of
# tests/fixtures/exe (64-bit and 32-bit; with icons, with only a version
# block, without resources, the resource section last and not last, an
# overlay, a checksum, COFF symbols, a signature), the resource-only DLLs
# of tests/fixtures/pe and a few of Wine's modules when installed: icons of
# 16 to 256 pixels, bitmaps and PNG, go in; wrestool gives each back and
# every other resource unchanged, pefile reads the result without warnings
# (seticon_check.py); save-icon gives the icon back byte for byte; a
# module's own icon set onto itself changes no resource; what must be
# refused is refused, with a message and no file.
set -euo pipefail
cli="$1"
src="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need wrestool
need_python pefile python3-pefile
need_python PIL python3-pil
fx="$src/tests/fixtures/exe"
check="$src/tests/scripts/seticon_check.py"
$PY "$src/tests/scripts/seticon_icons.py" "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Every resource as wrestool extracts it, one file per resource.
dump() { # module dir
  mkdir -p "$2"
  wrestool -l "$1" | sed -n "s/^--type=\([^ ]*\) --name=\('[^']*'\|[^ ]*\) --language=\([0-9]*\).*/\1 \2 \3/p" |
    while read -r t n l; do
      n="${n#\'}"
      n="${n%\'}"
      wrestool -x --raw --type="$t" --name="$n" --language="$l" "$1" >"$2/$t-$n-$l"
    done
}

modules=("$fx"/icons64.exe "$fx"/icons32.exe "$fx"/version64.exe "$fx"/version32.exe
  "$fx"/nores64.exe "$fx"/nores32.exe "$fx"/last64.exe "$fx"/symbols64.exe "$fx"/checksum64.exe
  "$fx"/iconprobe64.exe "$fx"/iconprobe32.exe "$src"/tests/fixtures/pe/icons64.dll
  "$src"/tests/fixtures/pe/icons32.dll "$src"/tests/fixtures/pe/noicons64.dll)
icons=(small bitmaps pngs windows large)
n=0
for m in "${modules[@]}"; do
  for i in "${icons[@]}"; do
    n=$((n + 1))
    out="$work/out-$n.exe"
    if ! "$cli" set-icon -o "$out" "$m" "$work/$i.ico" 2>"$work/err"; then
      fail "set-icon $(basename "$m") $i.ico: $(cat "$work/err")"
      continue
    fi
    $PY "$check" "$m" "$out" "$work/$i.ico" || fail "$(basename "$m") with $i.ico"
    group=$(wrestool -l -t14 "$m" 2>/dev/null | sed -n "1s/.*--name=\('[^']*'\|[^ ]*\).*/\1/p" | tr -d "'")
    "$cli" save-icon --id "${group:-1}" "$work/back.ico" "$out" 2>"$work/err" ||
      fail "save-icon of $(basename "$m") with $i.ico: $(cat "$work/err")"
    cmp -s "$work/back.ico" "$work/$i.ico" || fail "$(basename "$m"): save-icon does not give $i.ico back"
  done
done
echo "$n modules written and checked"

# A module's own icon onto itself changes no resource's bytes.
for m in "$fx"/icons64.exe "$fx"/icons32.exe "$fx"/iconprobe64.exe "$src"/tests/fixtures/pe/icons64.dll; do
  "$cli" set-icon -o "$work/self.exe" "$m" "$m" || { fail "set-icon of $m onto itself"; continue; }
  rm -rf "$work/a" "$work/b"
  dump "$m" "$work/a"
  dump "$work/self.exe" "$work/b"
  diff -r "$work/a" "$work/b" >/dev/null || fail "$(basename "$m") onto itself changed resources"
done

# Another group of the module: --id replaces that one, --id of a group it
# lacks adds one, a named one in capitals.
"$cli" set-icon --id 2 -o "$work/g2.exe" "$fx/icons64.exe" "$work/pngs.ico"
$PY "$check" "$fx/icons64.exe" "$work/g2.exe" "$work/pngs.ico" 2 || fail "--id 2"
"$cli" set-icon --id MyApp -o "$work/named.exe" "$fx/icons64.exe" "$work/small.ico"
$PY "$check" "$fx/icons64.exe" "$work/named.exe" "$work/small.ico" MYAPP || fail "--id MyApp"
wrestool -l -t14 "$work/named.exe" | grep -q "name='MYAPP'" || fail "the new named group is not MYAPP"
# The icon of another module, chosen by its resource.
"$cli" set-icon --from-id 2 -o "$work/from.exe" "$fx/nores64.exe" "$fx/icons64.exe"
"$cli" save-icon --id 2 "$work/want.ico" "$fx/icons64.exe"
"$cli" save-icon --id 1 "$work/got.ico" "$work/from.exe"
cmp -s "$work/want.ico" "$work/got.ico" || fail "--from-id 2 did not take group 2"

# Replacing MODULE itself keeps its permissions; --dry-run writes nothing.
cp "$fx/icons64.exe" "$work/replace.exe"
chmod 0751 "$work/replace.exe"
"$cli" set-icon --dry-run "$work/replace.exe" "$work/large.ico" >"$work/dry.txt"
cmp -s "$fx/icons64.exe" "$work/replace.exe" || fail "--dry-run changed the module"
grep -q "dry run" "$work/dry.txt" && grep -q "moved up after it: .reloc" "$work/dry.txt" ||
  fail "--dry-run says: $(cat "$work/dry.txt")"
"$cli" set-icon "$work/replace.exe" "$work/large.ico"
$PY "$check" "$fx/icons64.exe" "$work/replace.exe" "$work/large.ico" || fail "replacing MODULE"
[ "$(stat -c %a "$work/replace.exe")" = 751 ] || fail "replacing MODULE lost its permissions"
ls "$work" | grep -q 'tmp-' && fail "a temporary was left beside MODULE"

# MODULE is never written in place: where no temporary can be made beside
# it (a folder the user may not write, the file itself writable), it is
# refused, where other saves write the file in place.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  chmod 711 "$work"
  mkdir -m 755 "$work/locked"
  cp "$fx/icons64.exe" "$work/locked/m.exe"
  chmod 666 "$work/locked/m.exe"
  chmod 644 "$work/small.ico"
  as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  if as_nobody "$cli" set-icon "$work/locked/m.exe" "$work/small.ico" 2>"$work/err"; then
    fail "a module that could only be written in place was written"
  fi
  grep -q "cannot be replaced safely" "$work/err" || fail "in-place refusal says: $(cat "$work/err")"
  cmp -s "$fx/icons64.exe" "$work/locked/m.exe" || fail "the module was changed in place"
  as_nobody "$cli" set-icon -o - "$work/locked/m.exe" "$work/small.ico" >"$work/stdout.exe" ||
    fail "the module could not be written elsewhere"
  $PY "$check" "$fx/icons64.exe" "$work/stdout.exe" "$work/small.ico" || fail "written to standard output"
else
  echo "not root or no setpriv: the in-place refusal is not tried"
fi

# The overlay stays where it is when the icon fits; refused when it would move.
"$cli" set-icon -o "$work/overlay.exe" "$fx/overlay64.exe" "$work/small.ico"
$PY "$check" "$fx/overlay64.exe" "$work/overlay.exe" "$work/small.ico" || fail "overlay kept"
if "$cli" set-icon -o "$work/overlay2.exe" "$fx/overlay64.exe" "$work/large.ico" 2>"$work/err"; then
  fail "an overlay that must move was not refused"
fi
grep -q "overlay" "$work/err" || fail "overlay refusal says: $(cat "$work/err")"
[ ! -e "$work/overlay2.exe" ] || fail "a refused overlay module was written"

# A signature is refused unless --strip-signature drops it.
if "$cli" set-icon -o "$work/signed.exe" "$fx/signed64.exe" "$work/small.ico" 2>"$work/err"; then
  fail "a signed module was not refused"
fi
grep -q -- "--strip-signature" "$work/err" || fail "signature refusal says: $(cat "$work/err")"
[ ! -e "$work/signed.exe" ] || fail "a refused signed module was written"
"$cli" set-icon --strip-signature -o "$work/signed.exe" "$fx/signed64.exe" "$work/small.ico"
$PY "$check" "$fx/signed64.exe" "$work/signed.exe" "$work/small.ico" || fail "--strip-signature"
$PY -c "
import pefile, sys
pe = pefile.PE(sys.argv[1])
d = pe.OPTIONAL_HEADER.DATA_DIRECTORY[4]
sys.exit(1 if d.VirtualAddress or d.Size else 0)" "$work/signed.exe" || fail "the certificate table is still named"
[ "$(stat -c %s "$work/signed.exe")" -lt "$(stat -c %s "$fx/signed64.exe")" ] ||
  [ "$(stat -c %s "$work/signed.exe")" -gt 0 ] || fail "--strip-signature"

# 16-bit modules and .icl libraries, icons and other files are refused by name.
"$cli" save-icl "$work/lib.icl" "$work/small.ico" 2>/dev/null
for f in "$work/lib.icl" "$work/small.ico" "$check"; do
  if "$cli" set-icon -o "$work/no.exe" "$f" "$work/small.ico" 2>"$work/err"; then
    fail "$(basename "$f") was taken as a module"
  fi
  grep -q "$(basename "$f")" "$work/err" || fail "refusal does not name the file: $(cat "$work/err")"
done
grep -q "16-bit" <("$cli" set-icon -o "$work/no.exe" "$work/lib.icl" "$work/small.ico" 2>&1) ||
  fail ".icl refusal does not say 16-bit"
[ ! -e "$work/no.exe" ] || fail "a refused module was written"

# Real modules built by others, 64-bit and 32-bit, when Wine's are installed.
real=0
for d in "${WINE_DIRS[@]}"; do
  for name in {x86_64,i386}-windows/{notepad.exe,winemine.exe,regedit.exe,comctl32.dll}; do
    m="$d/$name"
    [ -f "$m" ] || continue
    real=$((real + 1))
    for i in windows large; do
      "$cli" set-icon -o "$work/real.exe" "$m" "$work/$i.ico" 2>"$work/err" ||
        { fail "set-icon $m $i.ico: $(cat "$work/err")"; continue; }
      $PY "$check" "$m" "$work/real.exe" "$work/$i.ico" || fail "$m with $i.ico"
    done
  done
done
[ "$real" -gt 0 ] || echo "no Wine modules installed; fixtures only"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "set-icon: all checks passed"
