# cmake -DDEST=<dir> -P SqliteFetch.cmake, under a lock held by the caller.
# Fetches Debian's sqlite3 source package and makes sqlite3.c and sqlite3.h
# in DEST, with `source-version` naming the package and version they were
# made from, beside the package's own recovery extension (sqlite3recover.c,
# sqlite3recover.h, dbdata.c). Runs without standard input; as root too (the download folder is
# opened to apt's unprivileged download user).
if(EXISTS ${DEST}/source-version AND EXISTS ${DEST}/sqlite3recover.c)
  return()  # another tree made it while we waited for the lock
endif()
set(work ${DEST}.work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/build)
file(CHMOD ${work} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE
     GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${dir} INPUT_FILE /dev/null
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "SQLite source: ${what} failed (${rc}):\n${out}")
  endif()
endfunction()

set(dir ${work})
run("apt-get source" apt-get source --download-only -qq sqlite3)
file(GLOB dsc ${work}/sqlite3_*.dsc)
list(LENGTH dsc n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "SQLite source: expected one sqlite3_*.dsc in ${work}, found '${dsc}'")
endif()
file(STRINGS ${dsc} version REGEX "^Version: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Version: *" "" version "${version}")
if(version STREQUAL "")
  message(FATAL_ERROR "SQLite source: no Version in ${dsc}")
endif()
run("dpkg-source -x" dpkg-source --no-check -x ${dsc} ${work}/src)
set(dir ${work}/build)
run("configure" ${work}/src/configure --disable-tcl)
run("make sqlite3.c" make sqlite3.c)

file(REMOVE_RECURSE ${DEST}.new)
file(MAKE_DIRECTORY ${DEST}.new)
file(COPY ${work}/build/sqlite3.c ${work}/build/sqlite3.h ${work}/build/sqlite3ext.h
     ${work}/src/ext/recover/sqlite3recover.c ${work}/src/ext/recover/sqlite3recover.h
     ${work}/src/ext/recover/dbdata.c DESTINATION ${DEST}.new)
file(WRITE ${DEST}.new/source-version "sqlite3 ${version}\n")
file(REMOVE_RECURSE ${DEST})  # a folder left by an interrupted earlier run
file(RENAME ${DEST}.new ${DEST})
file(REMOVE_RECURSE ${work})
