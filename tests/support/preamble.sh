# What every test script would otherwise repeat, sourced by those in
# tests/scripts and tests/gui (bash, under set -euo pipefail):
#   source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
# It makes the script's own working folder, $work, removed however the
# script ends; a script that needs another EXIT trap removes $work there too.

# The system's Python, with the modules Debian packages for it.
PY=/usr/bin/python3

# Ends the test as skipped (ctest's SKIP_RETURN_CODE), saying why.
skip() {
  echo "skipped: $*"
  exit 77
}

# Skips the test unless every TOOL is on the PATH.
need() { # TOOL...
  local tool
  for tool; do
    command -v "$tool" >/dev/null || skip "$tool missing"
  done
}

# Skips the test unless the system's Python imports MODULE; NAME is what
# to install.
need_python() { # MODULE NAME
  "$PY" -c "import $1" 2>/dev/null || skip "$2 missing"
}

# The folders that may hold Wine's modules, for the scripts that try real
# modules besides the fixtures.
WINE_DIRS=(/usr/lib/wine /usr/lib64/wine /usr/lib/x86_64-linux-gnu/wine /usr/lib/i386-linux-gnu/wine
  /opt/wine*/lib/wine "$HOME/.wine/drive_c/windows/system32")

# The folder of Wine's 64-bit modules (libwine), which holds shell32.dll;
# status 1 when there is none.
wine64_dir() {
  local d
  for d in /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows \
    /usr/lib64/wine/x86_64-windows; do
    [ -f "$d/shell32.dll" ] && { echo "$d"; return 0; }
  done
  return 1
}

# Runs COMMAND on an X screen of its own, 800 x 600, as the real window runs
# on a desktop (not on the offscreen platform of the Qt tests).
on_display() { # COMMAND...
  unset QT_QPA_PLATFORM
  xvfb-run -a -s "-screen 0 800x600x24" "$@"
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
