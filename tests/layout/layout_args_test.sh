#!/usr/bin/env bash
# scripts/layout-args on small layout files: what it prints for good ones, and
# for each kind of malformed one exit status 2, a message naming the fault and
# nothing on standard output (a caller must not get half an argument list).
# Usage: layout_args_test.sh SCRATCH_DIR
set -uo pipefail
reader=$(cd "$(dirname "$0")/../.." && pwd)/scripts/layout-args
dir=$1
rm -rf "$dir" && mkdir -p "$dir"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# name | layout (\n between lines) | what | expected output
good=(
  "keys out of field order, comments, blank lines|# c\n\nrecord 10  # len\nfield A 4 text\nfield B 6 text\nkey B dup\nkey A|create|--record 10 --key 4,6,dup --key 0,4"
  "fields|record 10\nfield A 4 text\nfield B 6 text\nkey A|fields|4,6"
  "fixed keys, either word first|record 10\nfield A 4 text\nfield B 6 text\nkey A fixed\nkey B fixed dup|create|--record 10 --key 0,4,fixed --key 4,6,dup,fixed"
)
for case in "${good[@]}"; do
  IFS='|' read -r name text what want <<<"$case"
  printf "$text\n" >"$dir/good.layout"
  got=$(bash "$reader" "$dir/good.layout" "$what" 2>&1) || fail "$name: exit $?: $got"
  [ "$got" = "$want" ] || fail "$name: printed [$got], want [$want]"
done

# name | layout | message expected on standard error
bad=(
  "no record line|field A 4 text\nkey A|no record line"
  "fields short of the record|record 10\nfield A 4 text\nkey A|the fields take 4 bytes of a 10-byte record"
  "fields beyond the record|record 3\nfield A 4 text\nkey A|the fields take 4 bytes of a 3-byte record"
  "no keys|record 4\nfield A 4 text|no keys"
  "key on an unknown field|record 4\nfield A 4 text\nkey B|:3: no field named B"
  "unknown key word|record 4\nfield A 4 text\nkey A unique|:3: expected: key FIELD [dup] [fixed]"
  "a key word twice|record 4\nfield A 4 text\nkey A fixed fixed|:3: expected: key FIELD [dup] [fixed]"
  "unknown field type|record 4\nfield A 4 binary\nkey A|:2: unknown field type"
  "zero width|record 4\nfield A 0 text\nkey A|:2: expected: field NAME WIDTH text"
  "field twice|record 8\nfield A 4 text\nfield A 4 text\nkey A|:3: a second field named A"
  "record twice|record 4\nrecord 4\nfield A 4 text\nkey A|:2: a second record line"
  "field after a key|record 8\nfield A 4 text\nkey A\nfield B 4 text|:4: the fields come before the keys"
  "unknown line|record 4\nfield A 4 text\nkey A\nindex A|:4: unknown line"
)
for case in "${bad[@]}"; do
  IFS='|' read -r name text message <<<"$case"
  printf "$text\n" >"$dir/bad.layout"
  for what in create fields; do
    out=$(bash "$reader" "$dir/bad.layout" "$what" 2>"$dir/err"); rc=$?
    [ "$rc" -eq 2 ] || fail "$name ($what): exit $rc, want 2"
    [ -z "$out" ] || fail "$name ($what): printed [$out]"
    grep -qF -- "$message" "$dir/err" || fail "$name ($what): message [$(cat "$dir/err")] lacks [$message]"
  done
done
bash "$reader" "$dir/missing.layout" create 2>/dev/null; [ $? -eq 2 ] || fail "a missing file: exit not 2"
bash "$reader" "$dir/good.layout" 2>/dev/null; [ $? -eq 2 ] || fail "no create|fields: exit not 2"

[ "$failures" -eq 0 ] && echo "layout-args: all cases pass"
exit $((failures > 0))
