#!/usr/bin/env bash
# `tessellon-cli version` against pefile on PE modules: the fixed file
# version and the five strings of the first translation's string table must
# agree, and a module without a version resource must be reported as such.
# Runs on the committed fixtures and on real modules when any are installed
# (wine's DLLs, the launchers of pip and setuptools, or TESSELLON_PE_MODULES,
# a colon-separated list of files).
set -euo pipefail
cli="$1"
src="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need_python pefile pefile

modules=("$src"/tests/fixtures/version/*.dll "$src"/tests/fixtures/pe/*.dll)
for d in "${WINE_DIRS[@]}"; do
  [ -d "$d" ] || continue
  while IFS= read -r f; do modules+=("$f"); done < <(find "$d" -maxdepth 3 -type f \
    \( -iname '*.dll' -o -iname '*.exe' \) | sort | head -n 60)
done
# The Windows launchers that Python's pip and setuptools ship carry version
# resources of real toolchains.
for d in /usr/lib/python3/dist-packages /usr/local/lib/python3*/*-packages \
  "$HOME"/.pyenv/versions/*/lib/python*/site-packages "$HOME"/.local/lib/python*/site-packages; do
  for sub in pip/_vendor/distlib setuptools; do
    [ -d "$d/$sub" ] || continue
    for f in "$d/$sub"/*.exe; do [ -f "$f" ] && modules+=("$f"); done
  done
done
if [ -n "${TESSELLON_PE_MODULES:-}" ]; then
  IFS=: read -r -a extra <<<"$TESSELLON_PE_MODULES"
  modules+=("${extra[@]}")
fi

checked=0
with_version=0
fail=0
for m in "${modules[@]}"; do
  [ -f "$m" ] || continue
  set +e
  ours="$("$cli" version --json "$m" 2>&1)"
  code=$?
  set -e
  verdict="$($PY - "$m" "$code" "$ours" <<'PY'
import json, struct, sys
import pefile

path, code, ours = sys.argv[1], int(sys.argv[2]), sys.argv[3]
try:
    pe = pefile.PE(path)
except pefile.PEFormatError:
    print("skip not a PE file")
    sys.exit(0)
fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
infos = getattr(pe, "FileInfo", None)
if not fixed:
    if infos:
        print("skip version block without fixed information")
    elif code == 1 and ": no version information" in ours:
        print("ok none")
    else:
        print("FAIL expected no version information, got exit %d: %s" % (code, ours))
    sys.exit(0)
if len(fixed) != 1:
    print("skip %d version resources" % len(fixed))
    sys.exit(0)
f = fixed[0]
want = {"FileName": path,
        "Major": f.FileVersionMS >> 16, "Minor": f.FileVersionMS & 0xFFFF,
        "Release": f.FileVersionLS >> 16, "Build": f.FileVersionLS & 0xFFFF}
want["FileVersion"] = "%d.%d.%d.%d" % (want["Major"], want["Minor"], want["Release"], want["Build"])
keys = ["ProductName", "CompanyName", "FileDescription", "Comments", "LegalCopyright"]
for k in keys:
    want[k] = ""
# pefile keeps the last pair of the Translation value; the first pair is
# read at the value's place in the node pefile found.
lang = None
tables = []
for group in infos or []:
    for fi in group:
        if fi.Key == b"VarFileInfo":
            for var in fi.Var:
                if b"Translation" in var.entry:
                    at = var.get_file_offset() + 32
                    if var.ValueLength >= 4 and at + 4 <= len(pe.__data__):
                        l, cp = struct.unpack_from("<HH", pe.__data__, at)
                        if var.ValueLength == 4 and var.entry[b"Translation"] != "0x%04x 0x%04x" % (l, cp):
                            print("FAIL translation read at the wrong place")
                            sys.exit(0)
                        if lang is None:
                            lang = "%04X%04X" % (l, cp)
        if fi.Key == b"StringFileInfo":
            tables.extend(fi.StringTable)
if lang is not None:
    for t in tables:
        if t.LangID.decode("ascii", "replace").upper() == lang:
            for k in keys:
                v = t.entries.get(k.encode())
                if v is not None:
                    want[k] = v.decode("utf-8", "replace")
            break
if code != 0:
    print("FAIL exit %d: %s" % (code, ours))
    sys.exit(0)
got = json.loads(ours)
diff = [k for k in want if got.get(k) != want[k]]
if diff:
    print("FAIL " + "; ".join("%s: ours %r pefile %r" % (k, got.get(k), want[k]) for k in diff))
else:
    print("ok version")
PY
)"
  case "$verdict" in
    ok\ version) checked=$((checked + 1)); with_version=$((with_version + 1)) ;;
    ok*) checked=$((checked + 1)) ;;
    skip*) echo "$m: $verdict" ;;
    *) echo "$m: $verdict"; fail=1 ;;
  esac
done
echo "checked $checked modules, $with_version with version information"
[ "$with_version" -ge 5 ] || { echo "too few modules with version information"; exit 1; }
exit $fail
