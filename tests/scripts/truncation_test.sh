#!/usr/bin/env bash
# A file truncated while the CLI reads it: list, save-icl, save-icons and
# export (as .ico, and every image as PNG) on a 20 MB module whose last page
# holds image bytes, cut after a random delay at a random size, or inside
# its last page (where the bytes lost read as zeros without a fault), TRIALS
# times (default 100). No run may die of a signal, and a run that succeeds
# must have written what an untouched run writes, or what a run on the cut
# file writes (when the cut came first): never bytes the file lost meanwhile.
#
#   tests/scripts/truncation_test.sh CLI SOURCE_DIR [TRIALS]
set -euo pipefail
cli="$1"
src="$2"
trials="${3:-100}"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"

# The trial's copy has the same name as the original: icons are named after it.
mkdir "$work/orig" "$work/trial"
python3 "$src/tests/scripts/hostile_files.py" many-pe "$work/orig/m.dll" 300 128
size=$(stat -c %s "$work/orig/m.dll")

# What a run leaves: its exit code, then its output, as one digest.
run() { # verb file out
  local verb="$1" file="$2" out="$3" code=0
  rm -rf "$out" && mkdir -p "$out"
  case "$verb" in
  list) "$cli" list "$file" >"$out/list" 2>"$out/err" || code=$? ;;
  save-icl) "$cli" save-icl "$out/set.icl" "$file" 2>"$out/err" || code=$? ;;
  save-icons) mkdir "$out/icons" && "$cli" save-icons "$out/icons" "$file" 2>"$out/err" || code=$? ;;
  export-ico) "$cli" export --format ico -o "$out/ico" "$file" >/dev/null 2>"$out/err" || code=$? ;;
  export-all) "$cli" export --size all -o "$out/png" "$file" >/dev/null 2>"$out/err" || code=$? ;;
  esac
  echo "$code"
}
digest() { # out
  (cd "$1" && find . -type f ! -name err | sort | xargs -r md5sum) | md5sum
}

verbs=(list save-icl save-icons export-ico export-all)
declare -A want
# The reference runs on the trial's path too: list prints each icon's file.
cp "$work/orig/m.dll" "$work/trial/m.dll"
for verb in "${verbs[@]}"; do
  [ "$(run "$verb" "$work/trial/m.dll" "$work/ref")" = 0 ] || { echo "$verb fails on the whole file"; exit 1; }
  want[$verb]=$(digest "$work/ref")
done

deaths=0 damaged=0 failed=0
for ((i = 0; i < trials; i++)); do
  verb=${verbs[$((i % ${#verbs[@]}))]}
  cp "$work/orig/m.dll" "$work/trial/m.dll"
  if (((i / ${#verbs[@]}) % 2 == 0)); then
    cut=$((RANDOM * 32768 % size + RANDOM % 4096))
  else
    cut=$((size - 1 - RANDOM % (size % 4096 ? size % 4096 : 4096)))
  fi
  delay=$(printf '0.%03d' $((RANDOM % 40)))
  (sleep "$delay" && truncate -s "$cut" "$work/trial/m.dll") &
  code=$(run "$verb" "$work/trial/m.dll" "$work/out")
  wait
  if [ "$code" -ge 128 ]; then
    deaths=$((deaths + 1))
    echo "trial $i: $verb died with signal $((code - 128)) (cut at $cut after ${delay}s)"
  elif [ "$code" = 0 ]; then
    got=$(digest "$work/out")
    if [ "$got" != "${want[$verb]}" ]; then
      [ "$(run "$verb" "$work/trial/m.dll" "$work/again")" = 0 ] && again=$(digest "$work/again") || again=none
      if [ "$got" != "$again" ]; then
        damaged=$((damaged + 1))
        echo "trial $i: $verb succeeded with damaged output (cut at $cut after ${delay}s)"
      fi
    fi
  else
    failed=$((failed + 1))
    grep -q "m.dll: \|Cannot open file" "$work/out/err" ||
      { echo "trial $i: $verb failed without naming the file:"; cat "$work/out/err"; damaged=$((damaged + 1)); }
  fi
done
echo "$trials trials: $deaths signal deaths, $damaged damaged results, $failed clean failures"
[ "$deaths" = 0 ] && [ "$damaged" = 0 ]
