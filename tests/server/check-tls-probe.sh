#!/usr/bin/env bash
# The Windows build's libpq and OpenSSL against the run's own TLS server, under
# wine: a SCRAM login over verify-full TLS with the password read from the file
# PGPASSFILE names as a Windows path; a wrong root certificate and a wrong
# password refused. Prints what the session negotiated.
# Usage: check-tls-probe.sh PROBE CLUSTER_DIR   (the emulator, wine, from $WINE or PATH)
set -uo pipefail
probe=$1 cluster=$2
wine=${WINE:-wine}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
windows_path() { printf 'Z:%s' "$(tr / '\\' <<<"$1")"; }   # wine's Z: is the Linux root

conninfo=$(cat "$cluster/conninfo") || { echo "no server in $cluster"; exit 1; }
# In a connection string a backslash escapes; Windows takes forward slashes too.
root="Z:$cluster/root.crt" wrong="Z:$cluster/wrong-root.crt"

out=$(PGPASSFILE=$(windows_path "$cluster/pgpass") "$wine" "$probe" \
        "$conninfo sslmode=verify-full sslrootcert=$root" </dev/null 2>&1)
rc=$?
echo "$out"
[ $rc -eq 0 ] || fail "verify-full with the server's root certificate: exit $rc"
grep -Eq '^tls TLSv1\.[23] [A-Z0-9_-]+ [0-9]+' <<<"$out" || fail "client does not report TLS 1.2 or 1.3"
grep -Eq '^server t TLSv1\.[23] [A-Z0-9_-]+ SCRAM-SHA-256' <<<"$out" || fail "server does not see TLS and a SCRAM login"

out=$(PGPASSFILE=$(windows_path "$cluster/pgpass") "$wine" "$probe" \
        "$conninfo sslmode=verify-full sslrootcert=$wrong" </dev/null 2>&1)
rc=$?
[ $rc -eq 1 ] || fail "wrong root certificate: exit $rc, expected 1"
grep -q 'certificate verify failed' <<<"$out" || fail "wrong root certificate: [$out]"

out=$("$wine" "$probe" "$conninfo password=not-the-password sslmode=verify-full sslrootcert=$root" </dev/null 2>&1)
rc=$?
[ $rc -eq 1 ] || fail "wrong password: exit $rc, expected 1"
grep -q 'password authentication failed' <<<"$out" || fail "wrong password: [$out]"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "TLS with SCRAM, a Windows PGPASSFILE, and both refusals: as required"
