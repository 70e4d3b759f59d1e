#!/usr/bin/env bash
# check-fault.sh MESSAGE COMMAND...: passes when COMMAND exits nonzero and its
# output holds MESSAGE (a bench run with a fault forced on it).
message=$1; shift
output=$("$@" 2>&1); rc=$?
printf '%s\n' "$output"
if [ "$rc" -eq 0 ]; then echo "check-fault: the run succeeded despite the fault" >&2; exit 1; fi
case $output in *"$message"*) exit 0 ;; esac
echo "check-fault: exited $rc without \"$message\"" >&2
exit 1
