#!/usr/bin/env bash
# Standard input is read into memory, and no more than 1 GiB of it: an
# endless stream (a file manager's `thumbnail - out.png </dev/zero`) ends
# with a clear message and no output once that much is read, in about that
# much memory; a pipe of exactly 1 GiB is read whole, one byte more is
# refused. Each run is held to 2 GiB of address space, so that a read
# without bound fails here ("Out of memory") instead of taking the machine.
#   tests/scripts/stdin_bound_test.sh CLI SOURCE_DIR
set -euo pipefail
cli="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need head

too_large="tessellon-cli: -: standard input holds more than 1 GiB, the most that is read from it; name the file instead"
fail=0
check() { # WHAT EXPECTED_MESSAGE SHELL_COMMAND
  local what="$1" want="$2" got
  got="$($PY - "$3" <<'PY'
import resource, subprocess, sys
run = subprocess.run(["bash", "-c", "ulimit -v 2097152; " + sys.argv[1]], capture_output=True,
                     text=True)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss  # KiB
print(run.returncode, "big" if peak > 1280 * 1024 else "bounded", run.stderr.strip(), sep="|")
PY
)"
  [ "$got" = "1|bounded|$want" ] || { echo "FAIL: $what: $got"; fail=1; }
}

check "an endless stream" "$too_large" "\"$cli\" thumbnail - \"$work/out.png\" </dev/zero"
[ ! -e "$work/out.png" ] || { echo "FAIL: an endless stream left a thumbnail"; fail=1; }
check "1 GiB and one byte" "$too_large" "head -c 1073741825 /dev/zero | \"$cli\" list -"
check "exactly 1 GiB" "tessellon-cli: -: no icons found" "head -c 1073741824 /dev/zero | \"$cli\" list -"

[ "$fail" = 0 ] && echo "standard input is bounded"
exit "$fail"
