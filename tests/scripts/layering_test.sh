#!/usr/bin/env bash
# The target graph keeps the layers the folders promise: configures a
# scratch tree with --graphviz and walks the edges. No core target reaches
# Qt, the system information does not reach the icon set, only the imaging
# library links libpng, libdeflate and stb, only the cursor library libXcursor, only the
# CLI links CLI11 and nlohmann-json, the cursors and the icon set stand
# beside each other, and the platform libraries stand on io alone.
set -euo pipefail
src="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need cmake

cmake -S "$src" -B "$work/tree" -G Ninja -DTESSELLON_GUI=ON -DTESSELLON_BENCH=ON \
  --graphviz="$work/graph.dot" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }

# One "from to" line per edge, by target name.
awk '
  /^ *"node[0-9]+" \[ label = / {
    match($0, /"node[0-9]+"/); id = substr($0, RSTART, RLENGTH)
    match($0, /label = "[^"]*"/); name[id] = substr($0, RSTART + 9, RLENGTH - 10)
  }
  /^ *"node[0-9]+" -> "node[0-9]+"/ { n++; from[n] = $1; to[n] = $3 }
  END { for (i = 1; i <= n; i++) print name[from[i]], name[to[i]] }
' "$work/graph.dot" >"$work/edges"

fail=0
# Every target reachable from $1, one a line.
reach() {
  awk -v start="$1" '
    { out[$1] = out[$1] " " $2 }
    END {
      todo[1] = start; n = 1; seen[start] = 1
      for (i = 1; i <= n; i++) {
        k = split(out[todo[i]], next_, " ")
        for (j = 1; j <= k; j++)
          if (!(next_[j] in seen)) { seen[next_[j]] = 1; todo[++n] = next_[j]; print next_[j] }
      }
    }' "$work/edges"
}
refuse() { # target, pattern of what it may not reach, why
  if ! grep -q "^$1 " "$work/edges"; then
    echo "FAIL: $1 is not in the target graph"; fail=1; return
  fi
  local bad
  bad="$(reach "$1" | grep -E "$2" || true)"
  if [ -n "$bad" ]; then
    echo "FAIL: $1 reaches $(echo $bad) ($3)"; fail=1
  fi
}

core="tessellon_io tessellon_modules tessellon_imaging tessellon_system tessellon_iconmodel
      tessellon_library tessellon_cursors tessellon_sysinfo tessellon-cli"
for t in $core; do
  refuse "$t" '^Qt' "only app/ links Qt"
done
refuse tessellon_sysinfo '^tessellon_(library|cursors|iconmodel|imaging)$' "system information needs no icons"
# Cursors stand beside the icon set, not on it.
refuse tessellon_cursors '^tessellon_(library|sysinfo|app)$' "cursors live beside the icon set"
refuse tessellon_library '^tessellon_cursors$' "the icon set knows no cursors"
ours='^tessellon_(io|modules|imaging|system|iconmodel|library|cursors|sysinfo|app)$'
refuse tessellon_io "$ours" "io is the lowest layer"
for t in tessellon_modules tessellon_imaging tessellon_system; do
  refuse "$t" "${ours/io|/}" "platform libraries stand on io alone"
done
only() { # linked target, the one target that may link it
  local users
  users="$(awk -v lib="$1" '$2 == lib { print $1 }' "$work/edges" | sort -u | xargs)"
  if [ "$users" != "$2" ]; then
    echo "FAIL: $1 is linked by: $(echo $users) (only $2 may)"; fail=1
  fi
}
# libpng, libdeflate and the scaler's library stay in the imaging library, the command
# line's parsing and JSON in the CLI (whose test reads that JSON back).
only PNG::PNG tessellon_imaging
only PkgConfig::DEFLATE tessellon_imaging
only PkgConfig::STB tessellon_imaging
# libXcursor's file writer in the cursor library only.
only PkgConfig::XCURSOR tessellon_cursors
only CLI11::CLI11 tessellon-cli
only nlohmann_json::nlohmann_json "cli_test tessellon-cli"
# Qt reaches the core only through the window's library.
if ! grep -q '^tessellon_app Qt6::Widgets$' "$work/edges"; then
  echo "FAIL: tessellon_app does not link Qt6::Widgets: is the graph read right?"; fail=1
fi

[ "$fail" = 0 ] && echo "layering holds"
exit "$fail"
