#!/usr/bin/env bash
# Checks a built libRECLINK64.so: x86-64, exactly the six exports visible
# and none of them bound to a version node, SONAME libRECLINK64.so.1, and the
# engine's client library among its load-time dependencies. The tree's copy
# finds the engine beside it first (RUNPATH $ORIGIN, then the private folder
# that an installed copy keeps alone: tests/install/), with no empty entry,
# which would search the current folder.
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
grep -q 'SONAME.*\[libRECLINK64\.so\.1\]' <<<"$dynamic" ||
  fail "SONAME: expected libRECLINK64.so.1"
runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p' <<<"$dynamic")
[ "$runpath" = '$ORIGIN:$ORIGIN/reclink' ] || fail "RUNPATH: expected \$ORIGIN:\$ORIGIN/reclink, found [$runpath]"
# A version definition or a versioned export would tie callers to a node name.
sections=$("$readelf" -S -W "$library") || fail "readelf -S failed"
if grep -q '\.gnu\.version_d' <<<"$sections"; then fail "the library defines a symbol version node"; fi
versioned=$("$readelf" --dyn-syms -W "$library" | grep -E ' _(BTRV|BTRVID|BTRVINIT|BTRVSTOP|INT2X|X2INT)@' || true)
[ -z "$versioned" ] || fail "versioned exports: $versioned"

if [ $failures -ne 0 ]; then
  echo "$library: $failures structure check(s) failed"
  exit 1
fi
echo "$library: x86-64, SONAME libRECLINK64.so.1, the six exports alone and unversioned, bound to libw64btrv.so: as required"
