#!/usr/bin/env bash
# Checks the engine's layers by their includes: no file of the local store
# (src/local) includes a file of the server store (src/server) or the other
# way round; what spans both kinds goes through src/core (file_kind.h).
# Usage: check-store-layers.sh ENGINE_SRC
set -uo pipefail
src=$1
failures=0
for pair in "local server" "server local"; do
  set -- $pair
  [ -d "$src/$1" ] || { echo "FAIL: no folder $src/$1"; exit 1; }
  while IFS= read -r line; do
    echo "FAIL: $line (the $1 store includes the $2 store)"
    failures=$((failures + 1))
  done < <(grep -Hn "^#include \"$2/" "$src/$1"/*.cc "$src/$1"/*.h)
done
[ "$failures" -eq 0 ] && echo "ok: no file of one store includes a file of the other"
exit $((failures > 0))
