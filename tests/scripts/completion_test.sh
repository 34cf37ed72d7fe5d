#!/usr/bin/env bash
# Shell completion as the shells run it: the bash script's function called
# as bash calls it (COMP_WORDS, COMP_CWORD) over a folder of files; fish's
# own "complete -C"; zsh's completion system driven through a pseudo
# terminal. Every verb and every option the program's help lists must be
# offered, option values from their kinds (folders, fixed words, files).
#   bash completion_test.sh CLI SOURCE_DIR
set -euo pipefail
cli="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

"$cli" completion bash >"$work/tessellon-cli.bash"
"$cli" completion zsh >"$work/_tessellon-cli"
"$cli" completion fish >"$work/tessellon-cli.fish"
bash -n "$work/tessellon-cli.bash" || bad "bash -n"
mkdir -p "$work/files/sub dir" "$work/files/other"
: >"$work/files/a.ico"
: >"$work/files/b file.dll"
cd "$work/files"

# What bash offers for the words, the last the one being completed.
offered() {
  bash -c 'source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tessellon_cli
           printf "%s\n" "${COMPREPLY[@]}" | sort' "$work/tessellon-cli.bash" tessellon-cli "$@"
}
expect() { # WANT WORDS...: exactly these lines, sorted, separated by '|'
  local want="$1"
  shift
  local got
  got="$(offered "$@" | paste -sd'|')"
  [ "$got" = "$want" ] || bad "bash: tessellon-cli $* -> '$got', not '$want'"
}
verbs="$("$cli" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\).*/\1/p' | sort | paste -sd'|')"
[ -n "$verbs" ] || bad "no verbs in --help"
expect "$verbs" ""
expect "export" ex
expect "--help|--version" -
expect "--format" export --fo
expect "bmp|ico|png" export --format ""
expect "bmp|ico|png" export --format = ""
expect "png" export --format = p
expect "all|largest" export --size ""
expect "other|sub dir" export -o ""
expect "other|sub dir" export --theme ""
expect "" export --name ""
expect "" export --id ""
expect "a.ico|b file.dll|other|sub dir" list ""
expect "b file.dll" list --json b
expect "a.ico|b file.dll|other|sub dir" save-icon 0 out.ico ""
expect "bash|fish|zsh" completion ""
expect "" sysinfo ""
expect "--xml" sysinfo --x

# Every option of every verb, as its help lists it.
for verb in ${verbs//|/ }; do
  want="$("$cli" "$verb" --help | sed -n '/^Options:/,/^$/p' |
    grep -oE '^  (-[a-zA-Z],)?--[a-z][a-z-]*' | sed 's/^  //; s/,/\n/' | sort | paste -sd'|')"
  got="$(offered "$verb" - ; offered "$verb" --)"
  got="$(printf '%s\n' "$got" | sort -u | grep -v '^$' | paste -sd'|')"
  [ "$got" = "$want" ] || bad "bash: $verb's options '$got', its help '$want'"
done

# --- fish ------------------------------------------------------------------------
if command -v fish >/dev/null; then
  fish --no-execute "$work/tessellon-cli.fish" || bad "fish --no-execute"
  ffish() { fish -N -c "source '$work/tessellon-cli.fish'; complete -C'$1'" | cut -f1 | sort | paste -sd'|'; }
  [ "$(ffish 'tessellon-cli ex')" = export ] || bad "fish: ex -> $(ffish 'tessellon-cli ex')"
  [ "$(ffish 'tessellon-cli ')" = "$verbs" ] || bad "fish: the verbs -> $(ffish 'tessellon-cli ')"
  [ "$(ffish 'tessellon-cli export --format ')" = "bmp|ico|png" ] ||
    bad "fish: --format -> $(ffish 'tessellon-cli export --format ')"
  [ "$(ffish 'tessellon-cli export -o ')" = "other/|sub dir/" ] ||
    bad "fish: -o -> $(ffish 'tessellon-cli export -o ')"
  [ "$(ffish 'tessellon-cli list a')" = "a.ico" ] || bad "fish: list a -> $(ffish 'tessellon-cli list a')"
  [ "$(ffish 'tessellon-cli completion ')" = "bash|fish|zsh" ] ||
    bad "fish: completion -> $(ffish 'tessellon-cli completion ')"
  [ "$(ffish 'tessellon-cli export --the')" = "--theme" ] || bad "fish: --the"
else
  echo "fish missing: its completion not run"
fi

# --- zsh ---------------------------------------------------------------------------
if command -v zsh >/dev/null; then
  zsh -n "$work/_tessellon-cli" || bad "zsh -n"
  registered="$(zsh -fc "fpath=('$work' \$fpath); autoload -Uz compinit; compinit -u -D; print -r -- \$_comps[tessellon-cli]")"
  [ "$registered" = "_tessellon-cli" ] || bad "zsh: compinit registers '$registered'"
  # The completion system run in an interactive zsh on a pseudo terminal;
  # every candidate it is offered is printed.
  cat >"$work/capture.zsh" <<'ZSH'
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PROMPT='' RPROMPT=''; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z 'compadd () {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return $?; fi
  typeset -a __hits
  builtin compadd -A __hits "$@"
  local h; for h in $__hits; do echo "<""hit>$h"; done
}'
zpty -w z 'finish() { echo "<""done>"; exit }; comppostfuncs=(finish)'
shift
zpty -w z "$*"$'\t'
while zpty -r z line; do
  [[ $line == *'<done>'* ]] && break
  [[ $line == *'<hit>'* ]] && print -r -- "${${${line#*<hit>}//$'\r'}//$'\n'}"
done
zpty -d z
ZSH
  zcomp() { PATH="$(dirname "$cli"):$PATH" timeout 20 zsh -f "$work/capture.zsh" "$work" "$1" | sort -u | paste -sd'|'; }
  [ "$(zcomp 'tessellon-cli ex')" = export ] || bad "zsh: ex -> $(zcomp 'tessellon-cli ex')"
  [ "$(zcomp 'tessellon-cli ')" = "$verbs" ] || bad "zsh: the verbs -> $(zcomp 'tessellon-cli ')"
  [ "$(zcomp 'tessellon-cli export --format ')" = "bmp|ico|png" ] ||
    bad "zsh: --format -> $(zcomp 'tessellon-cli export --format ')"
  [ "$(zcomp 'tessellon-cli export --fo')" = "--format" ] || bad "zsh: --fo -> $(zcomp 'tessellon-cli export --fo')"
  [ "$(zcomp 'tessellon-cli completion ')" = "bash|fish|zsh" ] ||
    bad "zsh: completion -> $(zcomp 'tessellon-cli completion ')"
  case "|$(zcomp 'tessellon-cli list ')|" in
  *"|a.ico|"*) ;;
  *) bad "zsh: list offers no files: $(zcomp 'tessellon-cli list ')" ;;
  esac
else
  echo "zsh missing: its completion not run"
fi

[ "$fail" = 0 ] && echo "bash, fish and zsh complete every verb and option"
exit "$fail"
