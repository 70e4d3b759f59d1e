#!/usr/bin/env bash
# Makes the Windows kit with scripts/dist into a scratch folder and checks it
# as a user meets it: every file there and described in README.txt, the
# programs and DLLs stripped, the checksums and the zip right, the import
# libraries linking a C caller that runs against the kit's DLLs under wine,
# and CUSTMENU.exe started from the kit reaching its main menu.
# Usage: check-kit.sh SOURCE_DIR VERSION NATIVE_TREE WIN64_TREE WIN32_TREE WORK_DIR
# The kit needs all three trees built. When one is missing the check is
# skipped (exit 77), unless RECLINK_TREES (set by scripts/run-tests) names
# that tree: a run over all trees must check the kit.
set -uo pipefail
source_dir=$1 version=$2 native=$3 win64=$4 win32=$5 work=$6

for tree in "native:$native/bin/recman" "win32:$win32/bin/RECLINK32.dll" "win64:$win64/bin/CUSTMENU.exe"; do
  name=${tree%%:*} file=${tree#*:}
  if [ ! -f "$file" ]; then
    case " ${RECLINK_TREES:-} " in
      *" $name "*) echo "FAIL: $file is missing, though this run includes the $name tree"; exit 1 ;;
    esac
    echo "SKIPPED: the kit needs the $name tree built ($file is missing): make build"
    exit 77
  fi
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
kit=$work/windows
kit_name=reclink-$version-windows
if ! DIST_NATIVE=$native DIST_WIN64=$win64 DIST_WIN32=$win32 DIST_OUT=$kit \
     bash "$source_dir/scripts/dist" >"$work/dist.log" 2>&1; then
  cat "$work/dist.log"
  echo "FAIL: scripts/dist failed"
  exit 1
fi

# The listing: exactly these files, the COBOL ones whatever the examples hold.
expected=(LICENSE NOTICE README.txt SHA256SUMS SAMPLEDATA/SAMPLEDATA.MKD
          run/x64/Release/bin/CUSTMENU.exe run/x64/Release/bin/RECLINK64.dll
          run/x64/Release/bin/recman.exe run/x64/Release/bin/w64btrv.dll
          x86/RECLINK32.dll x86/wbtrv32.dll
          cobol/RECLINK64.def cobol/libRECLINK64.dll.a cobol/RECLINK64.lib
          cobol/RECLINK32.def cobol/libRECLINK32.dll.a cobol/RECLINK32.lib cobol/reclink.h
          cobol/engine/client_api.h)
for f in "$source_dir"/examples/cobol/*.cpy "$source_dir"/examples/cobol/*.cob; do
  expected+=("cobol/$(basename "$f")")
done
printf '%s\n' "${expected[@]}" | LC_ALL=C sort >"$work/expected.list"
(cd "$kit" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/kit.list"
diff -u "$work/expected.list" "$work/kit.list" >"$work/list.diff" || fail "the kit's files are not the expected ones:
$(cat "$work/list.diff")"

# README.txt: CR LF throughout, and every file named (by name, or by its
# folder and extension as in cobol\*.cpy).
readme=$kit/README.txt
if grep -q -v $'\r$' "$readme"; then fail "README.txt has lines without CR LF"; fi
while read -r f; do
  base=${f##*/} dir=.
  case $f in */*) dir=${f%/*} ;; esac
  pattern=$(printf '%s\\*.%s' "${dir//\//\\}" "${base##*.}")
  grep -q -F -e "$base" -e "$pattern" "$readme" || fail "README.txt does not say what $f is"
done <"$work/kit.list"
for f in LICENSE NOTICE; do
  if grep -q -v $'\r$' "$kit/$f"; then fail "$f has lines without CR LF"; fi
done
cmp -s "$kit/cobol/reclink.h" "$source_dir/interface/include/reclink/reclink.h" || fail "the kit's reclink.h is not the library's"
cmp -s "$kit/cobol/engine/client_api.h" "$source_dir/engine/include/engine/client_api.h" ||
  fail "the kit's client_api.h is not the engine's"
tr -d '\r' <"$kit/LICENSE" | cmp -s - "$source_dir/LICENSE" || fail "the kit's LICENSE is not the repository's"
grep -q "Apache License" "$source_dir/LICENSE" || fail "LICENSE is not the Apache License"
for part in SQLite libstdc++ libgcc winpthreads "GCC RUNTIME LIBRARY EXCEPTION" "Lucent" "ZPL-2.1" \
            OpenSSL libpq "PostgreSQL Licence" "UNIVERSITY OF CALIFORNIA"; do
  grep -q -F "$part" "$kit/NOTICE" || fail "NOTICE does not name $part"
done

# Stripped: no debug sections and no symbol table; the check itself is shown
# to see them in the build tree's unstripped file.
# The listings are read whole before grep looks at them: with pipefail, a
# grep -q that stops early would make the writer's SIGPIPE the pipe's status.
stripped() {  # stripped OBJDUMP FILE
  local sections symbols
  sections=$("$1" -h "$2") && symbols=$("$1" -t "$2") || return 1
  ! grep -q ' \.debug' <<<"$sections" && grep -q '^no symbols' <<<"$symbols"
}
while read -r f; do
  case $f in x86/*) objdump=i686-w64-mingw32-objdump tree=$win32 ;;
             *) objdump=x86_64-w64-mingw32-objdump tree=$win64 ;; esac
  stripped "$objdump" "$kit/$f" || fail "$f is not stripped"
  if stripped "$objdump" "$tree/bin/${f##*/}"; then
    fail "the build tree's ${f##*/} looks stripped too: the check cannot tell"
  fi
done < <(grep -E '\.(exe|dll)$' "$work/kit.list")

# Checksums: the folder's list, and the zip's file beside it, as HASH  NAME.
(cd "$kit" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the kit's files"
(cd "$kit" && sed 's/^[0-9a-f]*  //' SHA256SUMS | LC_ALL=C sort | diff -q - <(grep -v '^SHA256SUMS$' "$work/kit.list") >/dev/null) ||
  fail "SHA256SUMS does not list every file of the kit"
zip=$work/$kit_name.zip
if [ ! -f "$zip" ] || [ ! -f "$zip.sha256" ]; then
  fail "$kit_name.zip or its .sha256 is missing beside the kit"
else
  grep -q -x "[0-9a-f]\{64\}  $kit_name.zip" "$zip.sha256" || fail "$kit_name.zip.sha256 is not 'HASH  NAME': $(cat "$zip.sha256")"
  (cd "$work" && sha256sum --quiet -c "$kit_name.zip.sha256") || fail "the zip's checksum does not match"
  # The zip holds the folder under the kit's name, byte for byte.
  mkdir "$work/unzipped"
  (cd "$work/unzipped" && cmake -E tar xf "$zip") || fail "the zip does not unpack"
  (cd "$work/unzipped" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/zip.list"
  sed "s|^|$kit_name/|" "$work/kit.list" | diff -u - "$work/zip.list" >"$work/zip.diff" ||
    fail "the zip does not list the kit's files:
$(cat "$work/zip.diff")"
  diff -r -q "$kit" "$work/unzipped/$kit_name" >/dev/null || fail "the zip's files differ from the kit's"
fi

# Each .def states exactly what its DLL exports: the names and ordinals.
dll_exports() {  # dll_exports OBJDUMP DLL: "NAME @ORDINAL" lines, sorted
  "$1" -p "$2" | awk '/^Ordinal Base/ { base = $3 }
    /Ordinal\/Name Pointer/ { on = 1; next } on && NF == 0 { on = 0 }
    on { gsub(/[][]/, " "); print $2 " @" $1 + base }' | LC_ALL=C sort
}
for pair in "64:x86_64:run/x64/Release/bin" "32:i686:x86"; do
  IFS=: read -r bits arch dir <<<"$pair"
  def_lines=$(grep -E '^[A-Za-z_]' "$kit/cobol/RECLINK$bits.def" | grep -v -E '^(LIBRARY|EXPORTS)' | LC_ALL=C sort)
  exports=$(dll_exports "$arch-w64-mingw32-objdump" "$kit/$dir/RECLINK$bits.dll")
  [ -n "$exports" ] && [ "$def_lines" = "$exports" ] ||
    fail "RECLINK$bits.def does not state the DLL's exports: '$def_lines' against '$exports'"
done

# A C caller linked against each import library, run beside the kit's DLLs on
# a copy of the sample file.
expected_walk="records $(grep -c . "$source_dir/demo/sample/customers.tsv") first $(cut -f1 "$source_dir/demo/sample/customers.tsv" | LC_ALL=C sort | head -1) last $(cut -f1 "$source_dir/demo/sample/customers.tsv" | LC_ALL=C sort | tail -1)"
caller_source=$source_dir/tests/kit/kit_caller.c
run_caller() {  # run_caller WHAT DIR: runs DIR/caller.exe there and checks its line
  local out
  out=$(cd "$2" && wine caller.exe </dev/null 2>"$2/stderr" | tr -d '\r')
  [ "$out" = "$expected_walk" ] || fail "$1: printed '$out', expected '$expected_walk' $(cat "$2/stderr")"
}
caller_dir() {  # caller_dir NAME BITS: a folder with the kit's DLLs of that width and the sample
  local dir=$work/$1
  mkdir -p "$dir"
  if [ "$2" = 64 ]; then cp "$kit"/run/x64/Release/bin/*.dll "$dir/"; else cp "$kit"/x86/*.dll "$dir/"; fi
  cp "$kit/SAMPLEDATA/SAMPLEDATA.MKD" "$dir/"
  echo "$dir"
}
for bits in 64 32; do
  case $bits in 64) gcc=x86_64-w64-mingw32-gcc-posix ;; 32) gcc=i686-w64-mingw32-gcc-posix ;; esac
  dir=$(caller_dir mingw$bits $bits)
  if "$gcc" -Wall -Wextra -Werror -I "$kit/cobol" -o "$dir/caller.exe" "$caller_source" \
       -L "$kit/cobol" -lRECLINK$bits 2>"$dir/build.log"; then
    run_caller "mingw $bits-bit caller" "$dir"
  else
    fail "a mingw $bits-bit caller does not link against libRECLINK$bits.dll.a: $(cat "$dir/build.log")"
  fi
done

# The same with the MSVC-style libraries and lld-link, without any C library:
# KERNEL32's import library is made the same way as the kit's.
for bits in 64 32; do
  case $bits in
    64) target=x86_64-pc-windows-msvc machine=i386:x86-64 kernel32='GetStdHandle WriteFile ExitProcess' ;;
    32) target=i686-pc-windows-msvc machine=i386 kernel32='GetStdHandle@4 WriteFile@20 ExitProcess@4' ;;
  esac
  dir=$(caller_dir msvc$bits $bits)
  { echo "LIBRARY KERNEL32.dll"; echo "EXPORTS"; printf '%s\n' $kernel32; } >"$dir/kernel32.def"
  if llvm-dlltool -m "$machine" -k -d "$dir/kernel32.def" -l "$dir/kernel32.lib" &&
     clang --target=$target -ffreestanding -O0 -Wall -Wextra -Werror -DKIT_CALLER_NO_CRT -I "$kit/cobol" \
       -c -o "$dir/caller.obj" "$caller_source" &&
     lld-link /nologo /nodefaultlib /subsystem:console /entry:KitCallerStart "/out:$dir/caller.exe" \
       "$dir/caller.obj" "$kit/cobol/RECLINK$bits.lib" "$dir/kernel32.lib"; then
    run_caller "lld-link $bits-bit caller" "$dir"
  else
    fail "an lld-link $bits-bit caller does not link against RECLINK$bits.lib"
  fi
done

# CUSTMENU.exe from the kit, started where the README says, on the kit's
# sample file: the opening screen and the main menu, as in the transcript of
# a run that ends its input at the menu.
transcript=$source_dir/demo/tests/transcripts/menu_eof
menu=$(cd "$kit/run/x64/Release/bin" && printf '\r\n' | wine CUSTMENU.exe 2>"$work/custmenu.stderr" | tr -d '\r' | od -An -tx1)
want=$(od -An -tx1 <"$transcript.out")
[ "$menu" = "$want" ] || fail "CUSTMENU.exe from the kit did not reach the main menu: $(cd "$kit/run/x64/Release/bin" && printf '\r\n' | wine CUSTMENU.exe 2>&1 | iconv -f CP932 -t UTF-8 2>&1 | head -20)"

if [ "$failures" -gt 0 ]; then
  echo "$failures kit check(s) failed; the kit is in $kit"
  exit 1
fi
echo "kit checked: $(wc -l <"$work/kit.list") files, zip $(stat -c %s "$zip") bytes"
