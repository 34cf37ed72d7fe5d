#!/usr/bin/env bash
# The full run of tests/scripts/save_kill_test.sh: 204 saves per signal
# (34 of each kind: save-icl, save-icon and save-icons, to new files and over
# old ones), each stopped at a random moment, with KILL, then INT, then TERM.
#
#   bench/save_kill.sh [CLI] [TRIALS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$root/build/release/cli/tessellon-cli}"
trials="${2:-204}"
for sig in KILL INT TERM; do
  echo "SIG$sig, $trials trials:"
  bash "$root/tests/scripts/save_kill_test.sh" "$cli" "$root" "$trials" "$sig" | sed 's/^/  /'
done
