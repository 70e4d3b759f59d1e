#!/usr/bin/env bash
# Checks a built RECLINK64.dll or RECLINK32.dll: machine type, exactly the six
# exports at this build's ordinals, engine imports by ordinal only, no DLL but
# Windows' own and the engine's, and the version resource.
# Usage: check-pe-structure.sh OBJDUMP WINDRES DLL
set -uo pipefail
objdump=$1 windres=$2 dll=$3

case $(basename "$dll") in
  RECLINK64.dll)
    format=pei-x86-64 magic='020b[[:space:]]+[(]PE32[+][)]' engine=w64btrv.dll version='1, 0, 0, 1'
    exports='1 _BTRV
2 _BTRVID
3 _BTRVINIT
4 _BTRVSTOP
5 _INT2X
6 _X2INT' ;;
  RECLINK32.dll)
    format=pei-i386 magic='010b[[:space:]]+[(]PE32[)]' engine=wbtrv32.dll version='1, 1, 0, 0'
    exports='1 _BTRV
2 _BTRVINIT
3 _BTRVSTOP
4 _INT2X
5 _X2INT
6 _BTRVID' ;;
  *) echo "unknown library: $dll"; exit 2 ;;
esac
engine_ordinals='1 2 5 6'

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
same() {  # what expected actual
  [ "$2" = "$3" ] || fail "$1: expected [$2], found [$3]"
}

headers=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }

grep -q "file format $format\$" <<<"$headers" || fail "machine: not $format"
grep -qE "^Magic[[:space:]]+$magic\$" <<<"$headers" || fail "optional header: not $magic"

# Exports: "[ n] name" in the name table, n counted from the ordinal base.
base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\)/\1/p' <<<"$headers")
found=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' \
          <<<"$headers" | awk -v base="$base" '{ print $1 + base, $2 }' | sort -n)
same "exports (ordinal name)" "$exports" "$found"
# Every address in the export table has one of those names: no ordinal-only extras.
count=$(sed -n '/^Number in:/,/^Table Addresses/s/^[[:space:]]*Export Address Table[[:space:]]*\([0-9a-f]*\)$/\1/p' \
          <<<"$headers")
same "export address table entries" 00000006 "$count"

# Imports: DLL by DLL, each member either "ordinal <none>" or "hint name".
imports=$(awk '
  /^[[:space:]]*DLL Name:/ { dll = tolower($3); print "dll", dll; next }
  /^The Export Tables/ || /^The Function Table/ { dll = "" }
  dll != "" && $NF == "<none>" && NF == 3 { print "ordinal", dll, $2 + 0; next }
  dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print "name", dll, $3 }
' <<<"$headers")
engine_lower=$(tr 'A-Z' 'a-z' <<<"$engine")
same "ordinals imported from $engine" "$engine_ordinals" \
  "$(awk -v d="$engine_lower" '$1 == "ordinal" && $2 == d { print $3 }' <<<"$imports" | sort -n | xargs)"
named=$(awk -v d="$engine_lower" '$1 == "name" && $2 == d { print $3 }' <<<"$imports" | xargs)
same "names imported from $engine" "" "$named"
others=$(awk -v d="$engine_lower" '$1 == "dll" && $2 != d { print $2 }' <<<"$imports")
for other in $others; do
  case $other in
    kernel32.dll | msvcrt.dll | ntdll.dll | ucrtbase.dll | api-ms-win-*) ;;
    *) fail "imports from $other, which is neither a Windows DLL nor the engine" ;;
  esac
done

# Version resource, as windres reads it back from the DLL.
resources=$("$windres" -i "$dll" -J coff -O rc 2>&1) || fail "windres cannot read the resources"
dotted=$(tr -d ' ' <<<"$version" | tr , .)
grep -q "^ *FILEVERSION $version\$" <<<"$resources" || fail "file version is not $version"
grep -q "^ *PRODUCTVERSION $version\$" <<<"$resources" || fail "product version is not $version"
grep -q "VALUE \"FileVersion\", \"$dotted\"" <<<"$resources" || fail "FileVersion text is not $dotted"
grep -q "VALUE \"ProductVersion\", \"$dotted\"" <<<"$resources" || fail "ProductVersion text is not $dotted"

if [ $failures -ne 0 ]; then
  echo "$dll: $failures structure check(s) failed"
  exit 1
fi
echo "$dll: $format, exports and ordinals, engine imports by ordinal, version $dotted: as required"
