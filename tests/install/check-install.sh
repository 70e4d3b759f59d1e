#!/usr/bin/env bash
# Installs TREE into a staging folder (DESTDIR, prefix /usr), runs the
# examples against what it holds (run-examples.sh), and the COBOL block of
# docs/install.md as it stands, with the staging folder as pkg-config's
# sysroot and its /usr/share and /usr/bin in place of the system's.
# Usage: check-install.sh TREE WORK SOURCE_DIR
set -euo pipefail
tree=$1 work=$2 source=$3
rm -rf "$work" && mkdir -p "$work"
DESTDIR=$work/root cmake --install "$tree" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log"; exit 1; }
bash "$source/tests/install/run-examples.sh" "$work/root" "$work/examples" "$source"

root=$(realpath "$work/root") libdir=$(realpath "$work/root")/usr/lib/$(gcc -print-multiarch)
# The fenced block whose first line sets CB from pkg-config.
block=$(awk '/^```/ { if (found) exit; inside = !inside; first = inside; next }
             inside && first && /^CB=\$\(pkg-config/ { found = 1 }
             found { print }
             { first = 0 }' "$source/docs/install.md")
[ -n "$block" ] || { echo "FAIL: docs/install.md has no block starting CB=\$(pkg-config"; exit 1; }
mkdir "$work/docs-block"
out=$(cd "$work/docs-block" &&
  env PKG_CONFIG_SYSROOT_DIR="$root" PKG_CONFIG_LIBDIR="$libdir/pkgconfig" PATH="$root/usr/bin:$PATH" \
      LD_LIBRARY_PATH="$libdir" bash -e <<<"${block//\/usr\/share\/reclink/$root/usr/share/reclink}" 2>&1) ||
  { echo "FAIL: the block of docs/install.md:"; echo "$out"; exit 1; }
grep -q '^exit status 0' <<<"$out" || { echo "FAIL: the block of docs/install.md ran but: $out"; exit 1; }
echo "docs/install.md: its COBOL block builds and runs CUSTDEMO against the staged files"
