#!/bin/bash
# Compiles ORDERS with cobc and runs its kill loop: three copies take orders
# at once, each order one transaction over STOCK and ORDERS; all three are
# killed (SIGKILL) at a random moment, then ORDERS REPORT must find stock
# and orders in agreement and `recman check` both files clean. ROUNDS times
# (100 by default); then a customer's orders are browsed in date order.
#
# Usage: run-orders.sh COBC SOURCE_DIR LIBRARY_DIR RECMAN WORK_DIR [ROUNDS]
set -u
cobc=$1 source=$2 library=$3 recman=$4 work=$5 rounds=${6:-100}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
fail() { echo "run-orders: $*" >&2; exit 1; }

"$cobc" -x -Wall -fstatic-call -I "$source" -o orders "$source/ORDERS.cob" -L "$library" -lRECLINK64 \
  -Q "-Wl,-rpath,$library" || fail "cobc failed"
"$recman" create stock.dat --record 32 --key 0,8 >/dev/null || fail "recman create stock.dat"
"$recman" create orders.dat --record 56 --key 0,20 --key 20,22,dup >/dev/null || fail "recman create orders.dat"
./orders SETUP stock.dat >/dev/null || fail "ORDERS SETUP"

RANDOM=25
for round in $(seq 1 "$rounds"); do
  pids=()
  for customer in C00001 C00002 C00003; do
    ./orders TAKE stock.dat orders.dat "$customer" 999999 >"take-$customer.log" 2>&1 &
    pids+=($!)
  done
  sleep "0.0$((RANDOM % 9 + 1))"
  for pid in "${pids[@]}"; do
    kill -KILL "$pid" 2>/dev/null
    sleep "0.00$((RANDOM % 5))"
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  for customer in C00001 C00002 C00003; do
    if grep -q "status" "take-$customer.log"; then fail "round $round, $customer: $(cat "take-$customer.log")"; fi
  done
  report=$(./orders REPORT stock.dat orders.dat 2>&1) || fail "round $round: $report"
  for file in stock.dat orders.dat; do
    check=$("$recman" check "$file" 2>&1) || fail "round $round: recman check $file: $check"
  done
done
echo "run-orders: $rounds rounds killed, stock and orders agreed after each"

browse=$(./orders BROWSE orders.dat C00001) || fail "ORDERS BROWSE: $browse"
dates=$(echo "$browse" | grep -v '^ORDERS:' | cut -c1-15)
[ "$dates" = "$(echo "$dates" | sort)" ] || fail "ORDERS BROWSE: not in date order"
echo "$browse" | tail -1
