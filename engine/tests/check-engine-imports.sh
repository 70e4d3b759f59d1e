#!/usr/bin/env bash
# Checks a built w64btrv.dll or wbtrv32.dll: its machine type, that it
# imports from Windows' own DLLs only (the list below), so that it runs from
# any folder with nothing installed beside it, and that libpq and OpenSSL,
# which server files need, are inside it rather than imported.
# Usage: check-engine-imports.sh OBJDUMP DLL
set -uo pipefail
objdump=$1 dll=$2

case $(basename "$dll") in
  w64btrv.dll) format=pei-x86-64 ;;
  wbtrv32.dll) format=pei-i386 ;;
  *) echo "unknown library: $dll"; exit 2 ;;
esac

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

headers=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
grep -q "file format $format\$" <<<"$headers" || fail "machine: not $format"

imports=$(awk '/^[[:space:]]*DLL Name:/ { print tolower($3) }' <<<"$headers" | sort -u)
[ -n "$imports" ] || fail "no import table found"
for name in $imports; do
  case $name in
    kernel32.dll | msvcrt.dll | ntdll.dll | ucrtbase.dll | api-ms-win-*.dll | ws2_32.dll | secur32.dll | \
      crypt32.dll | advapi32.dll | user32.dll | shell32.dll | bcrypt.dll | gdi32.dll | wldap32.dll | \
      iphlpapi.dll | userenv.dll) ;;
    *) fail "imports from $name, which is not a Windows DLL" ;;
  esac
done
# Nothing may be loaded by name at run time either: no import is delay-loaded.
delay=$(awk '/Delay Import Directory$/ { print $4 }' <<<"$headers")
[ "$delay" = 00000000 ] || fail "has delay-loaded imports (delay import directory size [$delay])"

# libpq's option names and a TLS 1.3 cipher suite of OpenSSL's table: there
# only when their code is linked in.
text=$(LC_ALL=C grep -a -o -e PGPASSFILE -e sslrootcert -e TLS_AES_256_GCM_SHA384 "$dll" | sort -u)
for want in PGPASSFILE sslrootcert TLS_AES_256_GCM_SHA384; do
  grep -q "^$want" <<<"$text" || fail "no '$want' inside: libpq or OpenSSL is not linked in"
done

if [ $failures -ne 0 ]; then
  echo "$dll: $failures import check(s) failed"
  echo "imports: $(xargs <<<"$imports")"
  exit 1
fi
echo "$dll: $format, imports only Windows DLLs ($(xargs <<<"$imports")), libpq and OpenSSL inside"
