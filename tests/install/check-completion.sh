#!/usr/bin/env bash
# The bash completion as built, against recman itself: each line of the
# table below is what Tab offers after the words; every command recman --help
# lists completes from its first letters, and every option a command's help
# names is offered after that command.
# Usage: check-completion.sh RECMAN COMPLETION_SCRIPT
set -uo pipefail
recman=$1 script=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -f /usr/share/bash-completion/bash_completion ] && source /usr/share/bash-completion/bash_completion
source "$script" || { echo "FAIL: $script does not load"; exit 1; }
complete_words() {  # complete_words WORD...: what _recman offers for the last word
  COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE="$*" COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _recman recman "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/^ *//; s/ *$//'
}

# words | expected
cases=(
  "recman cr|create"
  "recman c|check clone copy create"
  "recman --v|--version"
  "recman load FILE SRC --c|--commit-every"
  "recman dump FILE --e|--escaped"
  "recman create FILE --key 0,6,d|0,6,desc 0,6,dup"
  "recman create FILE --key 0,6,dup+20,10,n|0,6,dup+20,10,nocase"
  "recman create FILE --key 0,6,uint|0,6,uint 0,6,uint-be"
  "recman create FILE --key 0,|"
  "recman dump FILE --key |"
  "recman status |"
)
for case in "${cases[@]}"; do
  read -r -a words <<<"${case%%|*}"
  [[ ${case%%|*} == *" " ]] && words+=("")
  got=$(complete_words "${words[@]}")
  [ "$got" = "${case#*|}" ] || fail "[${case%%|*}]: expected [${case#*|}], got [$got]"
done

commands=$("$recman" --help | sed -n '/^commands:/,/^$/s/^  \([a-z]*\) .*/\1/p')
for command in $commands; do
  got=$(complete_words recman "${command:0:-1}")
  [[ " $got " == *" $command "* ]] || fail "${command:0:-1}: [$got] lacks $command"
  # The options of the usage lines and of the option list.
  help=$("$recman" "$command" --help)
  options=$( { sed -n '1,/^$/p' <<<"$help" | grep -oE -- '--[a-z][a-z-]*'
               grep -oE -- '^ +--[a-z][a-z-]*' <<<"$help" | tr -d ' '; } | sort -u)
  offered=" $(complete_words recman "$command" x --) "
  for option in $options; do
    [[ $offered == *" $option "* ]] || fail "recman $command: $option is not offered"
  done
done

if [ $failures -ne 0 ]; then exit 1; fi
echo "$script: completes recman's commands, options and key words"
