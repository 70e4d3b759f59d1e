#!/usr/bin/env bash
# Installs TREE into a staging folder (DESTDIR, prefix /usr) and runs the
# examples against what it holds (run-examples.sh).
# Usage: check-install.sh TREE WORK SOURCE_DIR
set -euo pipefail
tree=$1 work=$2 source=$3
rm -rf "$work" && mkdir -p "$work"
DESTDIR=$work/root cmake --install "$tree" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log"; exit 1; }
exec bash "$source/tests/install/run-examples.sh" "$work/root" "$work/examples" "$source"
