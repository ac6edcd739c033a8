#!/usr/bin/env bash
# The shell completion `arvenzactl completion bash|zsh` writes: loaded into
# bash it is bound to arvenzactl and completes subcommands at any depth,
# each path's options, and file names after an option that takes a value,
# past options and values already typed; zsh's, with its completion
# functions stood in for, offers the same. Installed, both are where the
# shells look.
set -euo pipefail
build=$1
program="$build/bin/arvenzactl"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
"$program" completion bash > "$tmp/arvenzactl.bash"
"$program" completion zsh > "$tmp/_arvenzactl"
touch "$tmp/adapter-folder-marker"

# Each case: the words typed (the last one being completed), then words the
# answer must hold, then after "!" words it must not.
cases=(
  "ve|verify|!list"
  "create r|raid0 raid1 raid01 raid10|!jbod verify"
  "verify --|--fix --all --no-fix --adapter --help|!--yes --json"
  "--adapter $tmp/x li|list|"
  "--settings $tmp/s.reg log a|add|!list"
  "log add --|--help|!--json"
  "verify --adapter $tmp/adapter-folder|$tmp/adapter-folder-marker|!verify"
  "spare |add remove|!verify"
  "monitor --listen 127.0.0.1:9715 --|--metrics --auto-add-disk|"
)

complete_bash() {  # words typed → the completions, one per line
  bash --norc --noprofile -c '
    source "$1"; shift
    complete -p arvenzactl | grep -q -- "-F _arvenzactl" || { echo "not bound"; exit 1; }
    COMP_WORDS=(arvenzactl "$@"); COMP_CWORD=$#
    _arvenzactl
    printf "%s\n" "${COMPREPLY[@]}"' _ "$tmp/arvenzactl.bash" "$@"
}

# zsh's completion system stood in for: what _describe and _files would
# offer is printed, so the word loop and the tables are what is tested.
complete_zsh() {
  zsh -f -c '
    compdef() { :; }
    _describe() { local entry; for entry in "${(@P)4}"; do print -r -- "${entry%%:*}"; done; }
    _files() { print -l -- "$PREFIX"*; }
    source "$1"; shift
    words=(arvenzactl "$@"); CURRENT=$(( $# + 1 )); PREFIX=${words[CURRENT]}
    _arvenzactl | while read -r word; do [[ $word != "$PREFIX"* ]] || print -r -- $word; done' _ \
    "$tmp/_arvenzactl" "$@"
}

check_case() {  # shell, case
  local shell=$1 typed want avoid answer word
  IFS='|' read -r typed want avoid <<<"$2"
  read -ra words <<<"$typed"
  [[ $typed == *" " ]] && words+=("")
  answer=$("complete_$shell" "${words[@]}") || fail "$shell: $typed: $answer"
  for word in $want; do
    grep -qxF -- "$word" <<<"$answer" || fail "$shell: '$typed' does not offer $word: $(tr '\n' ' ' <<<"$answer")"
  done
  for word in ${avoid#!}; do
    ! grep -qxF -- "$word" <<<"$answer" || fail "$shell: '$typed' offers $word"
  done
}

for c in "${cases[@]}"; do check_case bash "$c"; done
if command -v zsh >/dev/null; then
  zsh -n "$tmp/_arvenzactl" || fail "zsh: syntax"
  for c in "${cases[@]}"; do check_case zsh "$c"; done
else
  echo "no zsh: only its script's creation checked"
fi

# Every subcommand the program's help lists is completed at the top.
top=$(complete_bash "")
while read -r command; do
  grep -qxF "$command" <<<"$top" || fail "bash does not complete the command $command"
done < <("$program" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF { print $1 }')

cmake --install "$build" --prefix "$tmp/prefix" --component tools >/dev/null
cmp -s "$tmp/arvenzactl.bash" "$tmp/prefix/share/bash-completion/completions/arvenzactl" \
  || fail "the installed bash completion is not the program's"
cmp -s "$tmp/_arvenzactl" "$tmp/prefix/share/zsh/vendor-completions/_arvenzactl" \
  || fail "the installed zsh completion is not the program's"
echo "bash and zsh complete arvenzactl's commands, options and file names"
