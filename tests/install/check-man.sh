#!/usr/bin/env bash
# recman(1) as man shows it: every command recman --help lists has its own
# section there, with that command's usage line.
# Usage: check-man.sh RECMAN MANPAGE
set -uo pipefail
recman=$1 page=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

shown=$(MANWIDTH=200 man -l "$page" 2>&1) || fail "man -l $page failed"
commands=$("$recman" --help | sed -n '/^commands:/,/^$/s/^  \([a-z]*\) .*/\1/p')
[ -n "$commands" ] || fail "recman --help lists no commands"
for command in $commands; do
  grep -qx "   $command" <<<"$shown" || fail "no section for $command"
  usage=$("$recman" "$command" --help | head -1 | sed 's/  */ /g')
  grep -qF -- "$usage" <<<"$(sed 's/  */ /g' <<<"$shown")" || fail "$command: the page lacks [$usage]"
done
grep -q '^NAME' <<<"$shown" && grep -q 'recman - ' <<<"$shown" || fail "no NAME section"

if [ $failures -ne 0 ]; then exit 1; fi
echo "$page: every command of recman --help, with its usage"
