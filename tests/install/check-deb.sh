#!/usr/bin/env bash
# Makes the .deb from TREE (scripts/deb), unpacks it into an empty folder with
# dpkg-deb -x and runs the examples against what it holds (run-examples.sh);
# checks its control files and that its binaries are stripped, and that
# lintian reports no error.
# Usage: check-deb.sh TREE WORK SOURCE_DIR
set -uo pipefail
tree=$1 work=$2 source=$3
rm -rf "$work" && mkdir -p "$work/out"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

deb=$(bash "$source/scripts/deb" "$tree" "$work/out") || { echo "FAIL: scripts/deb"; exit 1; }
version=$(sed -n 's/^project(reclink VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ "$(basename "$deb")" = "reclink_${version}_$(dpkg --print-architecture).deb" ] || fail "package file named $(basename "$deb")"
dpkg-deb -c "$deb" >"$work/contents.txt"

mkdir "$work/root" "$work/control"
dpkg-deb -x "$deb" "$work/root" && dpkg-deb -e "$deb" "$work/control" || fail "dpkg-deb could not unpack $deb"
[ "$(cat "$work/control/shlibs")" = "libRECLINK64 1 reclink (>= $version)" ] || fail "shlibs: $(cat "$work/control/shlibs")"
grep -qx 'activate-noawait ldconfig' "$work/control/triggers" || fail "no ldconfig trigger"
depends=$(sed -n 's/^Depends: //p' "$work/control/control")
for needed in libc6 libpq5 libstdc++6; do
  [[ $depends == *"$needed "* ]] || fail "Depends lacks $needed: [$depends]"
done
[ -f "$work/root/usr/share/man/man1/recman.1.gz" ] || fail "no recman.1.gz"
[ -f "$work/root/usr/share/doc/reclink/copyright" ] || fail "no copyright file"
while IFS= read -r binary; do
  file "$binary" | grep -q 'not stripped' && fail "not stripped: ${binary#"$work/root"}"
done < <(find "$work/root" -type f \( -name '*.so*' -o -path '*/bin/*' \))

bash "$source/tests/install/run-examples.sh" "$work/root" "$work/examples" "$source" || fail "the examples against the package"

# No lintian error; its warnings are shown (the unversioned library name,
# which COBOL's dynamic CALL opens, in a package named after the source).
lintian --fail-on error "$deb" 2>&1 | grep -v '^running with root privileges' | tee "$work/lintian.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors"

if [ $failures -ne 0 ]; then
  echo "$deb: $failures check(s) failed"
  exit 1
fi
echo "$deb: unpacked, the examples ran against it, lintian reports no error"
