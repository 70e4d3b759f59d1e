#!/usr/bin/env bash
# Checks a built libRECLINK64.so: x86-64, exactly the six exports visible,
# and the engine's client library among its load-time dependencies.
# Usage: check-elf-structure.sh READELF NM LIBRARY
set -uo pipefail
readelf=$1 nm=$2 library=$3

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Each listing is read whole before grep looks at it: with pipefail, a grep -q
# that stops early would make the writer's SIGPIPE the pipe's status.
header=$("$readelf" -h "$library") || fail "readelf -h failed"
grep -q 'Machine:[[:space:]]*Advanced Micro Devices X86-64' <<<"$header" ||
  fail "machine: not x86-64"

expected='_BTRV _BTRVID _BTRVINIT _BTRVSTOP _INT2X _X2INT'
found=$("$nm" -D --defined-only "$library" | awk '{ print $NF }' | sort | xargs)
[ "$found" = "$expected" ] || fail "visible symbols: expected [$expected], found [$found]"

dynamic=$("$readelf" -d "$library") || fail "readelf -d failed"
grep -q 'NEEDED.*\[libw64btrv\.so\]' <<<"$dynamic" ||
  fail "libw64btrv.so is not a load-time dependency"

if [ $failures -ne 0 ]; then
  echo "$library: $failures structure check(s) failed"
  exit 1
fi
echo "$library: x86-64, the six exports alone, bound to libw64btrv.so: as required"
