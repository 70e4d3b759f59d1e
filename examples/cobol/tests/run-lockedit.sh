#!/usr/bin/env bash
# Two copies of LOCKEDIT on one record of one file: the second waits while
# the first holds its lock, a NOWAIT copy is told at once (84, exit 2), and
# both changes are kept in turn (1000 + 100 + 20).
# Usage: run-lockedit.sh COBC SOURCE_DIR LIBRARY_DIR RECMAN WORK_DIR
set -euo pipefail
cobc=$1 source=$2 library=$3 recman=$4 work=$5
rm -rf "$work" && mkdir -p "$work" && cd "$work"
"$cobc" -x -Wall -fstatic-call -I "$source" -o lockedit "$source/LOCKEDIT.cob" \
  -L "$library" -lRECLINK64 -Q "-Wl,-rpath,$library"

fail() { echo "FAIL: $*"; for f in first.out second.out nowait.out; do [ -f $f ] && { echo "--- $f"; cat $f; }; done; exit 1; }
# Waits until FILE holds TEXT, for at most 20 s.
await() { for _ in $(seq 200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done; fail "no '$2' in $1"; }

mkfifo first.in second.in
./lockedit accounts.dat A-1 100 <first.in >first.out 2>&1 &
first=$!
exec 3>first.in
await first.out "A-1 holds 1000; press Enter"

# Told at once, changing nothing.
set +e
./lockedit accounts.dat A-1 5 NOWAIT </dev/null >nowait.out 2>&1
rc=$?
set -e
[ $rc -eq 2 ] || fail "the NOWAIT copy exited $rc"
grep -q "A-1 is being changed by another user" nowait.out || fail "the NOWAIT copy was not told"

# Waits while the first holds the record.
./lockedit accounts.dat A-1 20 <second.in >second.out 2>&1 &
second=$!
exec 4>second.in
sleep 1
grep -q "holds" second.out && fail "the second copy read the locked record"
kill -0 $second || fail "the second copy ended while it should wait"

echo >&3
wait $first || fail "the first copy failed"
grep -q "A-1 now holds 1100" first.out || fail "the first copy's change"
# The second's read, done afresh after the wait, sees the first's change.
await second.out "A-1 holds 1100; press Enter"
echo >&4
wait $second || fail "the second copy failed"
grep -q "A-1 now holds 1120" second.out || fail "the second copy's change"

"$recman" check accounts.dat >/dev/null || fail "recman check"
"$recman" dump accounts.dat --fields 8,20,10,2 | grep -q "0000001120" || fail "the file does not hold 1120"
cat first.out nowait.out second.out
echo "LOCKEDIT: both changes kept in turn"
