#!/usr/bin/env bash
# One data file under two spellings, written by two processes at once; then
# the file must be clean and hold every record of both.
#   two_spellings.sh short WORKER FOLDER          the 8.3 name and the long name, both under wine
#   two_spellings.sh case WORKER NATIVE FOLDER     Y.MKD under wine, y.mkd in the Linux build
# WORKER is a Windows spelling_worker (run with wine), NATIVE the Linux one.
# Exit 77 (skipped) when the Linux worker has not been built.
set -uo pipefail
mode=$1
win() { wine "$worker" "$@"; }
fail() { echo "two_spellings: $*" >&2; exit 1; }

case "$mode" in
  short) worker=$2; folder=$3 ;;
  case) worker=$2; native=$3; folder=$4
        [ -x "$native" ] || { echo "two_spellings: no Linux build at $native: skipped"; exit 77; } ;;
  *) fail "unknown mode $mode" ;;
esac
rm -rf "$folder" && mkdir -p "$folder" || fail "cannot make $folder"

if [ "$mode" = short ]; then
  long=$folder/longfilename_sample.mkd
  win create "$long" || fail "create failed"
  other=$(win short "$long" | tr -d '\r') || fail "no short name"
  [ "$(basename "${other//\\//}")" != longfilename_sample.mkd ] || fail "the short name is the long one: $other"
  echo "spellings: $long and $other"
  first=(win insert "$long"); second=(win insert "$other")
  check=(win check "$long")
else
  wine_name=$folder/Y.MKD
  "$native" create "$folder/y.mkd" || fail "create failed"
  echo "spellings: $wine_name under wine, $folder/y.mkd natively"
  first=(win insert "$wine_name"); second=("$native" insert "$folder/y.mkd")
  check=("$native" check "$folder/y.mkd")
fi

# The first writer has the file open and its log made before the second
# starts: the second must then find that log under its own spelling.
"${first[@]}" 1000 300 "$folder/meet" 2 & a=$!
for _ in $(seq 600); do [ -e "$folder/meet/1000" ] && break; sleep 0.1; done
"${second[@]}" 5000 300 "$folder/meet" 2 & b=$!
wait $a || fail "the first writer failed"
wait $b || fail "the second writer failed"
"${check[@]}" 1000 300 5000 300 || fail "the file is damaged or records are missing"
if [ "$mode" = case ]; then win check "$wine_name" 1000 300 5000 300 || fail "wine reads it otherwise"; fi
ls "$folder"
echo "two_spellings: $mode: clean, 600 records"
