#!/usr/bin/env bash
# The Debian package against the desktop's real clients. Builds the package
# from the build (cpack), installs it into /usr with apt (GNOME's sandbox
# binds only /usr), and checks
#   - the file types GIO gives: those the system types stay as they were, the
#     names it leaves untyped get the package's types;
#   - the defaults: with a Wine that claims the executable types and an image
#     viewer that claims icons, in either order of XDG_DATA_DIRS, every file and
#     type opens with what it opened with before; Tessellon is offered for
#     every Windows file (Open With) and is a default only where nothing else
#     opened the file;
#   - tumbler over D-Bus (a private bus, a fresh HOME) and GNOME's thumbnail
#     factory (python3-gi, thumbnailers run in bubblewrap): an .exe, a .dll,
#     an .icl, an .ico, a .cur and an .ani each get a stored thumbnail with
#     the pixels `tessellon-cli thumbnail -s 256` draws: with Tessellon's
#     entry alone, and as installed for the files no other entry claims;
#   - the caches the dpkg triggers refresh, the installed AppStream data and
#     desktop entry;
# then removes the package and checks that nothing of it is left and every
# type and default is as before.
#   bash desktop_clients.sh BUILD_DIR SOURCE_DIR
# Needs root and a system without Tessellon in /usr; skips otherwise (in CI,
# where it must run, a skip fails).
set -euo pipefail
build="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
PY=/usr/bin/python3
helper="$src/tests/scripts/desktop_clients.py"
skip() {
  echo "skipped: $*"
  [ "${CI:-}" = true ] && { echo "FAIL: CI must run this test"; exit 1; }
  exit 77
}
fail() { echo "FAIL: $*"; exit 1; }

[ "$(id -u)" = 0 ] || skip "not root: the package is installed into /usr"
for tool in apt-get dpkg cpack dbus-run-session gio bwrap update-desktop-database appstreamcli \
            desktop-file-validate; do
  command -v "$tool" >/dev/null || skip "$tool missing"
done
tumblerd="$(ls /usr/lib/*/tumbler-1/tumblerd 2>/dev/null | head -n1)"
[ -n "$tumblerd" ] || skip "tumbler missing"
$PY -c 'import gi; gi.require_version("GnomeDesktop", "3.0"); from gi.repository import GnomeDesktop; import PIL' \
  2>/dev/null || skip "python3-gi with GnomeDesktop 3.0, or python3-pil, missing"
[ -f "$build/CPackConfig.cmake" ] || fail "$build has no CPackConfig.cmake"

# One run at a time on the machine: every run installs into the same /usr.
exec 9>/run/lock/tessellon-desktop-clients.lock
flock -w 900 9 || fail "another run holds the lock"
marker=/run/lock/tessellon-desktop-clients.installed
if dpkg-query -W -f='${Status}' tessellon 2>/dev/null | grep -q 'ok installed'; then
  # Left by a run that was killed before it could remove it.
  [ -e "$marker" ] || skip "a Tessellon package is installed already; this test installs its own"
  apt-get remove -y -qq tessellon >/dev/null
fi
rm -f "$marker"
for f in /usr/bin/tessellon /usr/bin/tessellon-cli /usr/share/thumbnailers/tessellon.thumbnailer; do
  [ ! -e "$f" ] || skip "$f is installed already; this test installs its own"
done

work="$(mktemp -d)"
chmod 755 "$work" # the sandbox and tumbler read the samples
cleanup() {
  if [ -e "$marker" ]; then
    apt-get remove -y -qq tessellon >/dev/null 2>&1 || true
    rm -f "$marker"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- the package ----------------------------------------------------------------
cli_build="$build/cli/tessellon-cli"
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
[[ "$("$cli_build" --version)" == "tessellon-cli $version"* ]] || fail "package version $version"
arch="$(dpkg --print-architecture)"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.txt" 2>&1) ||
  fail "cpack -G DEB: $(tail -n5 "$work/cpack.txt")"
deb="$work/pkg/tessellon_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/pkg")"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libpng16-16 libdeflate0 libqt6widgets6; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib (shlibdeps): $depends"
done
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | grep -v '^\./usr/' &&
  fail "the package installs outside /usr"

# --- samples ----------------------------------------------------------------------
in="$work/files"
mkdir "$in"
wine64=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
if [ -f "$wine64/notepad.exe" ] && [ -f "$wine64/shell32.dll" ]; then
  cp "$wine64/notepad.exe" "$in/notepad.exe"
  cp "$wine64/shell32.dll" "$in/shell32.dll"
else
  echo "note: Wine's modules missing, the fixture stands for them"
  cp "$src/tests/fixtures/pe/icons64.dll" "$in/notepad.exe"
  cp "$src/tests/fixtures/pe/icons64.dll" "$in/shell32.dll"
fi
"$cli_build" save-icl "$in/library.icl" "$in/shell32.dll" >/dev/null
"$cli_build" save-icon 0 "$in/icon.ico" "$in/shell32.dll" >/dev/null
for ext in ocx cpl scr mun mui acm ax bpl; do cp "$src/tests/fixtures/pe/icons64.dll" "$in/module.$ext"; done
cp "$src/tests/fixtures/pe/icons64.dll" "$in/module-without-extension"
printf 'MZ\x90\x00a DOS program, no new header' >"$in/dos.exe"
cp "$in/library.icl" "$in/ne16.exe"
$PY "$src/tests/scripts/cursor_files.py" "$work/cursors"
cp "$work/cursors/alpha.cur" "$in/arrow.cur"
cp "$work/cursors/sizes.ani" "$in/busy.ani"
printf 'no icons here\n' >"$in/notes.txt"
chmod -R a+rX "$in"
modules=("$in/notepad.exe" "$in/shell32.dll" "$in/library.icl")
images=("$in/icon.ico" "$in/arrow.cur" "$in/busy.ani")
thumbs=("${modules[@]}" "${images[@]}")
all=("$in"/*)

# A Wine that claims the executable types and an image viewer that claims icons.
apps="$work/apps"
mkdir -p "$apps/applications"
cat >"$apps/applications/wine.desktop" <<'EOF'
[Desktop Entry]
Type=Application
Name=Wine Windows Program Loader
Exec=true start /unix %f
MimeType=application/x-ms-dos-executable;application/x-msdownload;application/x-msi;application/x-ms-shortcut;
NoDisplay=true
EOF
cat >"$apps/applications/viewer.desktop" <<'EOF'
[Desktop Entry]
Type=Application
Name=Image Viewer
Exec=true %U
MimeType=image/vnd.microsoft.icon;image/x-win-bitmap;image/png;
EOF
update-desktop-database "$apps/applications"
orders=(with-apps-first "$apps:/usr/share" with-apps-last "/usr/share:$apps" system-alone /usr/share)

states() { # WHEN: the state under every order, into $work/WHEN.ORDER.json
  local k
  for ((k = 0; k < ${#orders[@]}; k += 2)); do
    mkdir -p "$work/home-$1"
    HOME="$work/home-$1" XDG_DATA_HOME="$work/home-$1/data" XDG_DATA_DIRS="${orders[k + 1]}" \
      $PY "$helper" state "${all[@]}" >"$work/$1.${orders[k]}.json"
  done
}
# What tumbler and GNOME's factory say, each in a fresh HOME, as installed
# ("system": every thumbnailer entry there is, and tumbler's own plugins)
# or with Tessellon's entry alone ("alone": the system's data folder seen
# through links but for its thumbnailers, and tumbler's image plugin off).
# A client picks among entries that claim one type by the order it reads
# them in, so only the second tells for sure who drew what.
view="$work/view"
mkdir -p "$view/thumbnailers"
for d in /usr/share/*; do
  [ "$(basename "$d")" = thumbnailers ] || ln -s "$d" "$view/"
done
thumbnails() { # WHEN system|alone
  local at="$work/$1-$2" dirs=/usr/local/share:/usr/share
  mkdir -p "$at/tumbler/config/tumbler" "$at/gnome"
  if [ "$2" = alone ]; then
    dirs="$view"
    printf '[PixbufThumbnailer]\nDisabled=true\n' >"$at/tumbler/config/tumbler/tumbler.rc"
  fi
  HOME="$at/tumbler" XDG_CACHE_HOME= XDG_CONFIG_HOME="$at/tumbler/config" XDG_DATA_HOME= \
    XDG_DATA_DIRS="$dirs" dbus-run-session -- $PY "$helper" tumbler "${thumbs[@]}" \
    >"$at/tumbler.txt" 2>/dev/null
  HOME="$at/gnome" XDG_CACHE_HOME= XDG_DATA_HOME= XDG_DATA_DIRS="$dirs" \
    $PY "$helper" gnome "${thumbs[@]}" >"$at/gnome.txt" 2>/dev/null
}

states before
thumbnails before system

# --- install --------------------------------------------------------------------------
touch "$marker"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.txt" 2>&1 ||
  fail "apt install: $(tail -n5 "$work/apt.txt")"
dpkg -L tessellon | sort >"$work/owned.txt"
for f in /usr/bin/tessellon /usr/bin/tessellon-cli /usr/share/applications/tessellon.desktop \
         /usr/share/thumbnailers/tessellon.thumbnailer /usr/share/mime/packages/tessellon.xml \
         /usr/share/metainfo/example.quenvik.tessellon.metainfo.xml \
         /usr/share/icons/hicolor/256x256/apps/tessellon.png /usr/share/man/man1/tessellon-cli.1; do
  grep -qx "$f" "$work/owned.txt" || fail "the package does not install $f"
done
# The triggers of shared-mime-info, desktop-file-utils and hicolor-icon-theme.
grep -qx 'application/x-ms-dos-executable application/x-tessellon-icon-source' /usr/share/mime/subclasses ||
  fail "the MIME database was not refreshed"
grep -q '^application/x-tessellon-icon-source=.*tessellon.desktop' /usr/share/applications/mimeinfo.cache ||
  fail "the desktop database was not refreshed"
if [ -f /usr/share/icons/hicolor/icon-theme.cache ]; then
  grep -aq tessellon /usr/share/icons/hicolor/icon-theme.cache || fail "the icon cache was not refreshed"
fi
said="$(appstreamcli validate --no-net /usr/share/metainfo/example.quenvik.tessellon.metainfo.xml 2>&1)" ||
  fail "appstreamcli validate: $said"
said="$(desktop-file-validate /usr/share/applications/tessellon.desktop 2>&1)" && [ -z "$said" ] ||
  fail "desktop-file-validate: $said"

states after
ln -s /usr/share/thumbnailers/tessellon.thumbnailer "$view/thumbnailers/"
thumbnails after system
thumbnails after alone

# --- types and defaults, before and after ----------------------------------------------
for ((k = 0; k < ${#orders[@]}; k += 2)); do
  $PY - "${orders[k]}" "$work/before.${orders[k]}.json" "$work/after.${orders[k]}.json" <<'PY' ||
import json, os, sys
order, before, after = sys.argv[1], json.load(open(sys.argv[2])), json.load(open(sys.argv[3]))
ours = {'.dll': 'application/vnd.microsoft.portable-executable', '.icl': 'application/x-ms-ne-executable'}
for ext in ('.ocx', '.cpl', '.scr', '.mun', '.mui', '.acm', '.ax', '.bpl'):
    ours[ext] = ours['.dll']
windows = set(ours) | {'.exe', '.ico', ''}
bad = []
for f, b in sorted(before['files'].items()):
    a = after['files'][f]
    ext = os.path.splitext(f)[1]
    name = os.path.basename(f)
    if ext in ours:
        if a['type'] != ours[ext]:
            bad.append('%s is typed %s, not %s' % (name, a['type'], ours[ext]))
    elif a['type'] != b['type']:
        bad.append('%s changed type: %s, was %s' % (name, a['type'], b['type']))
    if b['default'] is not None and a['default'] != b['default']:
        bad.append('%s opens with %s, opened with %s' % (name, a['default'], b['default']))
    if ext in windows and name != 'notes.txt':
        if 'tessellon.desktop' not in a['offered']:
            bad.append('%s (%s): Tessellon is not offered' % (name, a['type']))
        if b['default'] is None and a['default'] != 'tessellon.desktop':
            bad.append('%s opens with %s, not Tessellon, where nothing else opens it' % (name, a['default']))
    elif 'tessellon.desktop' in a['offered']:
        bad.append('%s (%s): Tessellon is offered' % (name, a['type']))
# Another thumbnailer of Windows modules (icoextract's entry claims these
# types) still gets every module it got; an .icl file, a 16-bit library, has
# a type of its own now.
other = {'application/x-ms-dos-executable', 'application/x-dosexec', 'application/x-msdownload',
         'application/vnd.microsoft.portable-executable'}
for f, b in sorted(before['files'].items()):
    if f.endswith('.icl'):
        continue
    if b['type'] in other and after['files'][f]['type'] not in other:
        bad.append('%s is no longer of a type icoextract-thumbnailer claims' % os.path.basename(f))
for t, b in sorted(before['types'].items()):
    a = after['types'][t]
    if b['default'] is not None and a['default'] != b['default']:
        bad.append('gio mime %s: %s, was %s' % (t, a['default'], b['default']))
for line in bad:
    print('%s: %s' % (order, line))
sys.exit(1 if bad else 0)
PY
    fail "types or defaults changed (${orders[k]})"
done

# --- thumbnails -------------------------------------------------------------------
cli=/usr/bin/tessellon-cli
cache=.cache/thumbnails/large
for client in tumbler gnome; do
  for v in system alone; do
    for f in "${thumbs[@]}"; do
      grep -qx "$f READY" "$work/after-$v/$client.txt" ||
        fail "$client ($v): $(grep -F "$f" "$work/after-$v/$client.txt")"
    done
  done
  $PY "$helper" same "$work/after-alone/$client/$cache" "$cli" "${thumbs[@]}" >"$work/same.txt" ||
    fail "$client's thumbnails through Tessellon's entry: $(cat "$work/same.txt")"
  # As installed, the files no other entry claims are drawn by this one.
  mine=()
  for f in $($PY "$helper" unclaimed /usr/local/share:/usr/share tessellon.thumbnailer "${thumbs[@]}"); do
    # tumbler's image plugin outranks every entry for icons and cursors.
    [ "$client" = tumbler ] && [[ " ${images[*]} " == *" $f "* ]] && continue
    mine+=("$f")
  done
  if [ ${#mine[@]} -gt 0 ]; then
    $PY "$helper" same "$work/after-system/$client/$cache" "$cli" "${mine[@]}" >"$work/same.txt" ||
      fail "$client's thumbnails as installed: $(cat "$work/same.txt")"
  fi
  echo "$client as installed drew by Tessellon's entry: ${mine[*]##*/}"
done

# --- removal ----------------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tessellon >"$work/apt.txt" 2>&1 ||
  fail "apt remove: $(tail -n5 "$work/apt.txt")"
rm -f "$marker"
dpkg-query -W -f='${Status}' tessellon 2>/dev/null | grep -q 'ok installed' && fail "still installed"
while read -r f; do
  [ -d "$f" ] || [ ! -e "$f" ] || fail "$f is left after the removal"
done <"$work/owned.txt"
grep -q tessellon /usr/share/mime/subclasses /usr/share/applications/mimeinfo.cache &&
  fail "the caches still name Tessellon"
states removed
for ((k = 0; k < ${#orders[@]}; k += 2)); do
  cmp -s "$work/before.${orders[k]}.json" "$work/removed.${orders[k]}.json" ||
    fail "after the removal types or defaults differ (${orders[k]}): $(diff "$work/before.${orders[k]}.json" "$work/removed.${orders[k]}.json" | head -n 20)"
done

# --- what the clients gave, for the log -----------------------------------------------
for at in before-system after-system after-alone; do
  for client in tumbler gnome; do
    echo "$client, $at:"
    sed "s|^$in/|  |" "$work/$at/$client.txt"
  done
done
echo "defaults with the applications first, after:"
$PY -c 'import json,sys,os; d=json.load(open(sys.argv[1]))["files"]; [print("  %s: %s -> %s" % (os.path.basename(f), v["type"], v["default"])) for f, v in sorted(d.items())]' \
  "$work/after.with-apps-first.json"
echo "installed $(basename "$deb"), checked with tumbler and GNOME's factory, removed"
