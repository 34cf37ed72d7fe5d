#!/usr/bin/env bash
# Installs the build into a staging folder as a package does (DESTDIR) and
# checks what the desktop finds there: every file in its XDG place, the
# desktop entry and the AppStream data valid, the MIME types typing .dll and
# .icl files as types the thumbnailer claims (and leaving the system's own as
# they were), the thumbnailer's Exec line run as a file manager runs it, both
# man pages and the shell completion. desktop_clients.sh asks the real
# clients.
#   bash desktop_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
src="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"
need update-mime-database gio desktop-file-validate appstreamcli
[ -d /usr/share/mime ] || skip "no system MIME database"
fail() { echo "FAIL: $*"; exit 1; }
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
root="$work/stage/usr"

# --- files and their places ---------------------------------------------------
for f in bin/tessellon bin/tessellon-cli; do
  [ -x "$root/$f" ] || fail "$f is not installed as a program"
done
for f in share/applications/tessellon.desktop share/icons/hicolor/scalable/apps/tessellon.svg \
         share/icons/hicolor/256x256/apps/tessellon.png share/thumbnailers/tessellon.thumbnailer \
         share/mime/packages/tessellon.xml share/metainfo/example.quenvik.tessellon.metainfo.xml \
         share/man/man1/tessellon.1 share/man/man1/tessellon-cli.1; do
  [ -s "$root/$f" ] || fail "$f is missing or empty"
done
cmp -s "$root/share/mime/packages/tessellon.xml" "$src/data/tessellon.xml" ||
  fail "the MIME package differs from data/tessellon.xml"
"$root/bin/tessellon-cli" --version | grep -qx 'tessellon-cli [0-9.]*' || fail "installed CLI does not run"

# --- desktop entry and thumbnailer entry ------------------------------------------
desktop="$root/share/applications/tessellon.desktop"
thumbnailer="$root/share/thumbnailers/tessellon.thumbnailer"
said="$(desktop-file-validate "$desktop" 2>&1)" || true
[ -z "$said" ] || fail "desktop-file-validate: $said"
metainfo="$root/share/metainfo/example.quenvik.tessellon.metainfo.xml"
said="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "appstreamcli validate: $said"
grep -q '<launchable type="desktop-id">tessellon.desktop</launchable>' "$metainfo" ||
  fail "the AppStream data does not launch the desktop entry"
value() { sed -n "s/^$2=//p" "$1"; }
[ "$(value "$desktop" Exec)" = "tessellon %F" ] || fail "desktop Exec: $(value "$desktop" Exec)"
[ "$(head -n1 "$thumbnailer")" = "[Thumbnailer Entry]" ] || fail "thumbnailer group"
[ "$(value "$thumbnailer" TryExec)" = "tessellon-cli" ] || fail "thumbnailer TryExec"
exec_line="$(value "$thumbnailer" Exec)"
[ "$exec_line" = "tessellon-cli thumbnail -s %s %i %o" ] || fail "thumbnailer Exec: $exec_line"
claimed=";$(value "$thumbnailer" MimeType)"
for t in application/x-ms-dos-executable application/x-msdownload \
         application/vnd.microsoft.portable-executable application/x-dosexec \
         application/x-ms-ne-executable image/vnd.microsoft.icon image/x-ico image/x-icon \
         image/x-win-bitmap application/x-navi-animation; do
  [[ "$claimed" == *";$t;"* ]] || fail "the thumbnailer does not claim $t"
done
# The one type the desktop entry names, so that it is a default for none
# that another application claims (desktop_clients.sh checks the defaults).
[ "$(value "$desktop" MimeType)" = "application/x-tessellon-icon-source;" ] ||
  fail "the desktop entry names $(value "$desktop" MimeType)"

# --- samples --------------------------------------------------------------------
cli="$root/bin/tessellon-cli"
in="$work/in put" # a blank in the path, as file managers pass paths
mkdir -p "$in"
cp "$src/tests/fixtures/pe/icons64.dll" "$in/sample.dll"
cp "$src/tests/fixtures/pe/icons64.dll" "$in/program.exe"
cp "$src/tests/fixtures/pe/noicons64.dll" "$in/noicons.dll"
"$cli" save-icl "$in/library.icl" "$src/tests/fixtures/pe/icons64.dll" >/dev/null
"$cli" save-icon 0 "$in/icon.ico" "$src/tests/fixtures/pe/icons64.dll" >/dev/null
printf 'MZ\x90\x00a DOS program, no new header' >"$in/dos.exe"
cp "$in/library.icl" "$in/ne16.exe"
printf 'no icons here\n' >"$in/notes.txt"
if wine="$(wine64_dir)"; then cp "$wine/shell32.dll" "$in/shell32.dll"; fi

# --- MIME types -------------------------------------------------------------------
update-mime-database "$root/share/mime" 2>/dev/null
for kind in 'application/vnd.microsoft.portable-executable application/x-ms-dos-executable' \
            'application/x-ms-ne-executable application/x-ms-dos-executable' \
            'application/x-ms-dos-executable application/x-tessellon-icon-source' \
            'image/vnd.microsoft.icon application/x-tessellon-icon-source'; do
  grep -qx "$kind" "$root/share/mime/subclasses" || fail "no kind: $kind"
done
mkdir -p "$work/home"
typeof() { # FILE [DATA_DIRS]: the type GIO gives the file
  XDG_DATA_HOME="$work/home" XDG_DATA_DIRS="$2" gio info -a standard::content-type "$1" |
    sed -n 's/^ *standard::content-type: //p'
}
with="$root/share:/usr/share"
expect() { # FILE TYPE
  local got
  got="$(typeof "$in/$1" "$with")"
  [ "$got" = "$2" ] || fail "$1 is typed $got, not $2"
  [[ "$claimed" == *";$got;"* ]] || fail "the thumbnailer does not claim $got ($1)"
}
expect sample.dll application/vnd.microsoft.portable-executable
expect library.icl application/x-ms-ne-executable
# What the system types stays so: programs by name, icons, a module without
# an extension by its content.
cp "$in/sample.dll" "$in/module"
for f in program.exe dos.exe ne16.exe icon.ico module notes.txt; do
  before="$(typeof "$in/$f" /usr/share)"
  after="$(typeof "$in/$f" "$with")"
  [ "$before" = "$after" ] || fail "$f was $before, is $after with the package"
done
expect icon.ico image/vnd.microsoft.icon
expect program.exe application/x-ms-dos-executable

# --- the Exec line, run as a file manager runs it ---------------------------------------
# %s the size, %i the file's path, %o the PNG to write, each one argument;
# the program found through PATH, as TryExec was.
thumb() { # INPUT OUTPUT: runs the line, answers its status
  local words=() w
  read -ra words <<<"$exec_line"
  local argv=()
  for w in "${words[@]}"; do
    case "$w" in
    %s) argv+=(128) ;;
    %i) argv+=("$1") ;;
    %o) argv+=("$2") ;;
    *) argv+=("$w") ;;
    esac
  done
  PATH="$root/bin:$PATH" "${argv[@]}"
}
[ "$(PATH="$root/bin:$PATH" command -v tessellon-cli)" = "$root/bin/tessellon-cli" ] ||
  fail "TryExec does not find the installed program"
out="$work/out put"
mkdir -p "$out"
side() { # PNG: "WIDTH HEIGHT" from its header
  [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "no PNG"; return; }
  od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'
}
pictures=(library.icl icon.ico sample.dll)
[ -f "$in/shell32.dll" ] && pictures+=(shell32.dll) || echo "note: Wine's shell32.dll missing, not tried"
for f in "${pictures[@]}"; do
  thumb "$in/$f" "$out/$f.png" || fail "the thumbnailer failed on $f"
  [ "$(side "$out/$f.png")" = "128 128" ] || fail "$f gave $(side "$out/$f.png")"
done
for f in noicons.dll notes.txt; do
  status=0
  thumb "$in/$f" "$out/$f.png" 2>/dev/null || status=$?
  [ "$status" = 1 ] || fail "$f: status $status, not 1"
  [ ! -e "$out/$f.png" ] || fail "$f left a thumbnail"
done
[ "$(find "$out" -type f | wc -l)" = "${#pictures[@]}" ] || fail "stray files in the output folder"

# --- man pages ---------------------------------------------------------------------------
man1="$root/share/man/man1"
grep -q '^\.SH SYNOPSIS' "$man1/tessellon.1" || fail "tessellon(1) has no synopsis"
grep -A2 '^\.SH SYNOPSIS' "$man1/tessellon.1" | grep -q 'FILE' || fail "tessellon(1) does not show its usage"
verbs="$("$cli" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\).*/\1/p')"
[ -n "$verbs" ] || fail "no verbs in tessellon-cli --help"
for v in $verbs; do
  grep -qx "\.SS $v" "$man1/tessellon-cli.1" || fail "tessellon-cli(1) lacks the verb $v"
done
for page in tessellon tessellon-cli; do
  for section in EXAMPLES "EXIT STATUS"; do
    grep -qx "\.SH \"\?$section\"\?" "$man1/$page.1" || fail "$page(1) has no $section section"
  done
done
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$man1/tessellon-cli.1" 2>&1 | grep -q 'thumbnail' || fail "man cannot show tessellon-cli(1)"
fi

# --- shell completion, where the shells look under /usr ------------------------------------
for f in share/bash-completion/completions/tessellon-cli share/zsh/vendor-completions/_tessellon-cli \
         share/fish/vendor_completions.d/tessellon-cli.fish; do
  [ -s "$root/$f" ] || fail "$f is missing or empty"
done
cmp -s "$root/share/bash-completion/completions/tessellon-cli" <("$cli" completion bash) ||
  fail "the installed bash completion is not the program's own"
echo "installed and checked in $root: ${#pictures[@]} thumbnails, $(echo $verbs | wc -w) verbs"
