#!/usr/bin/env bash
# Instructions per record call, each way, counted by callgrind inside the
# loop functions only; the difference is what the library adds to a call.
# Usage: callgrind-count.sh PLAIN_BENCH [CALLS]
set -uo pipefail
program=$1 calls=${2:-1000000}
if ! command -v valgrind >/dev/null; then
  echo "callgrind: valgrind is not installed, no instruction counts"
  exit 0
fi

count() {  # way function: prints the count; fails when the program or a call failed
  local out
  out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$2" \
    "$program" --count "$1" "$calls" 2>&1 </dev/null) || { echo "callgrind: $1 run failed:" >&2; echo "$out" >&2; return 1; }
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$out"
}
direct=$(count direct RunEngineDirectly) || exit 1
library=$(count library RunThroughLibrary) || exit 1
if [ -z "$direct" ] || [ -z "$library" ]; then
  echo "callgrind: no counts (direct [$direct], library [$library])" >&2
  exit 1
fi
awk -v n="$calls" -v d="$direct" -v l="$library" 'BEGIN {
  printf "callgrind: %d calls each way, instructions per call (the loop included)\n", n
  printf "  %-32s %8.1f\n", "EngineCall directly", d / n
  printf "  %-32s %8.1f\n", "_BTRV through the library", l / n
  printf "  %-32s %8.1f\n", "added by the library", (l - d) / n
}'
