#!/usr/bin/env bash
# Record locks between a program under wine and a native one on one local
# file: each sees the other's lock (84 to a no-wait bias, a wait that ends
# when the holder does), reads without a bias go on.
#   wine_locks.sh WORKER NATIVE FOLDER
# WORKER is a Windows spelling_worker (run with wine), NATIVE the Linux one.
# Exit 77 (skipped) when the Linux worker has not been built.
set -uo pipefail
worker=$1 native=$2 folder=$3
[ -x "$native" ] || { echo "wine_locks: no Linux build at $native: skipped"; exit 77; }
fail() { echo "wine_locks: $*" >&2; for f in "$folder"/*.out; do echo "--- $f"; cat "$f"; done; exit 1; }
await() { for _ in $(seq 300); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done; fail "no '$2' in $1"; }
rm -rf "$folder" && mkdir -p "$folder" || fail "cannot make $folder"
file=$folder/locks.mkd
"$native" create "$file" || fail "create failed"
"$native" insert "$file" 1 3 "$folder/meet" 1 || fail "insert failed"

# Under wine, a single no-wait lock on record 1, held until go1.
wine "$worker" lock "$file" 1 205 "$folder/go1" >"$folder/wine.out" 2>&1 & held=$!
await "$folder/wine.out" "status 0"
[ "$("$native" lock "$file" 1 205)" = "status 84" ] || fail "the native no-wait read was not refused"
[ "$("$native" lock "$file" 1 5)" = "status 0" ] || fail "a read without a bias was blocked"
[ "$("$native" lock "$file" 2 205)" = "status 0" ] || fail "another record was locked"
# A native wait, which ends when the program under wine lets go.
"$native" lock "$file" 1 105 >"$folder/native.out" 2>&1 & waiter=$!
sleep 1
[ -s "$folder/native.out" ] && fail "the native wait did not wait"
touch "$folder/go1"
wait $held || fail "the program under wine failed"
wait $waiter || fail "the native waiter failed"
[ "$(cat "$folder/native.out")" = "status 0" ] || fail "the native wait did not get the lock"

# The other way round: held natively, refused under wine.
"$native" lock "$file" 3 405 "$folder/go2" >"$folder/held.out" 2>&1 & held=$!
await "$folder/held.out" "status 0"
[ "$(wine "$worker" lock "$file" 3 205 | tr -d '\r')" = "status 84" ] || fail "the no-wait read under wine was not refused"
touch "$folder/go2"
wait $held || fail "the native holder failed"
[ "$(wine "$worker" lock "$file" 3 205 | tr -d '\r')" = "status 0" ] || fail "the lock outlived its holder"
echo "wine_locks: each side sees the other's locks"
