#!/usr/bin/env bash
# Builds and runs the examples against an installed RECLINK under ROOT (a
# DESTDIR staging folder or an unpacked .deb) and nothing else: the C
# example and a walk of the sample file, and CUSTDEMO in COBOL, through
# pkg-config with ROOT as its sysroot and through find_package(RecLink); each
# runs with ROOT's library folders on LD_LIBRARY_PATH against data files that
# ROOT's recman makes. Also checks the installed layout of the libraries.
# Usage: run-examples.sh ROOT WORK SOURCE_DIR
set -uo pipefail
root=$(realpath "$1") work=$2 source=$3
rm -rf "$work" && mkdir -p "$work" && work=$(realpath "$work")

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# run WHAT COMMAND...: runs it in $work, shows its output when it fails.
run() {
  local what=$1; shift
  if ! (cd "$work" && "$@") >"$work/last.log" 2>&1; then
    fail "$what"; sed 's/^/  | /' "$work/last.log"; return 1
  fi
}

arch=$(gcc -print-multiarch)
libdir=$root/usr/lib/$arch
share=$root/usr/share/reclink
recman=$root/usr/bin/recman
expected_dump=$source/examples/cobol/expected-dump.txt
export LD_LIBRARY_PATH=$libdir:$libdir/reclink
unset COB_PRE_LOAD COB_LIBRARY_PATH

# The libraries as a loader and a linker need them.
[ -f "$libdir/reclink/libw64btrv.so" ] || fail "no engine in LIBDIR/reclink"
[ ! -e "$libdir/libw64btrv.so" ] || fail "the engine lies on the system's library path"
[ "$(readlink "$libdir/libRECLINK64.so.1")" = libRECLINK64.so.1.0.0 ] || fail "libRECLINK64.so.1 is not the SONAME link"
[ -e "$libdir/libRECLINK64.so" ] || fail "no unversioned libRECLINK64.so"
runpath=$(readelf -d "$libdir/libRECLINK64.so.1.0.0" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = '$ORIGIN/reclink' ] || fail "installed RUNPATH: expected \$ORIGIN/reclink, found [$runpath]"

# check_walk PROGRAM: the sample file holds every line of the sample data.
records=$(wc -l <"$share/sample/customers.tsv")
run "recman create the sample file" "$recman" create sample.dat --layout "$share/sample/customers.layout" &&
  run "recman load the sample file" "$recman" load sample.dat "$share/sample/customers.tsv"
check_c() {  # check_c HOW VERSION WALK
  local out
  out=$(cd "$work" && "$2" 2>&1); [ "$out" = "record manager 1.0S" ] || fail "$1: version printed [$out]"
  out=$(cd "$work" && "$3" sample.dat 2>&1); [ "$out" = "$records records" ] || fail "$1: walk printed [$out]"
  local engine; engine=$(ldd "$3" | awk '/libw64btrv/ { print $3 }')
  [ "$engine" = "$libdir/reclink/libw64btrv.so" ] || fail "$1: the engine loaded is [$engine]"
}
# check_custdemo HOW PROGRAM [ENV...]: CUSTDEMO on a fresh file, then its dump.
check_custdemo() {
  local how=$1 program=$2; shift 2
  rm -f "$work/$how.dat"
  run "$how: recman create" "$recman" create "$how.dat" --layout "$share/sample/customers.layout" &&
    run "$how: CUSTDEMO" env "$@" "$program" "$how.dat" &&
    run "$how: recman dump" "$recman" dump "$how.dat" "$how.dump" &&
    { cmp -s "$work/$how.dump" "$expected_dump" || fail "$how: the file holds other records than expected-dump.txt"; }
}

# Through pkg-config, ROOT as the sysroot.
export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$libdir/pkgconfig
cflags=$(pkg-config --cflags reclink) libs=$(pkg-config --libs reclink) || fail "pkg-config reclink"
copybooks=$(pkg-config --variable=copybookdir reclink)
cobclibs=$(pkg-config --variable=cobclibs reclink)
[ "$copybooks" = "$share/cobol" ] || fail "copybookdir is [$copybooks]"
run "cc version.c" cc $cflags "$share/c/version.c" $libs -o version-pc &&
  run "cc walk.c" cc -Wall -Werror $cflags "$source/tests/install/walk.c" $libs -o walk-pc &&
  check_c pkg-config "$work/version-pc" "$work/walk-pc"
run "cobc, static call" cobc -x -fstatic-call -I "$copybooks" -o custdemo-static "$copybooks/CUSTDEMO.cob" $libs &&
  check_custdemo static "$work/custdemo-static"
run "cobc, dynamic call with cobclibs" cobc -x -I "$copybooks" -o custdemo-linked "$copybooks/CUSTDEMO.cob" $cobclibs &&
  check_custdemo linked "$work/custdemo-linked"
run "cobc, nothing linked" cobc -x -I "$copybooks" -o custdemo-preload "$copybooks/CUSTDEMO.cob" &&
  check_custdemo preload "$work/custdemo-preload" COB_PRE_LOAD=libRECLINK64 COB_LIBRARY_PATH="$libdir"
unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR

# Through find_package(RecLink).
run "configure the find_package project" cmake -S "$source/tests/install/consumer" -B consumer \
    -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF \
    -DEXAMPLES="$share" -DWALK_SOURCE="$source/tests/install/walk.c" &&
  run "build the find_package project" cmake --build consumer &&
  run "engine_codes" "$work/consumer/engine_codes" &&
  check_c find_package "$work/consumer/version" "$work/consumer/walk" &&
  check_custdemo find_package "$work/consumer/custdemo"

if [ $failures -ne 0 ]; then
  echo "$root: $failures check(s) failed"
  exit 1
fi
echo "$root: the C and COBOL examples built through pkg-config and find_package and ran"
