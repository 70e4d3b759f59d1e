# SQLite for the Windows trees, target `reclink_sqlite`.
# The amalgamation is made once from Debian's own source package and cached
# in build/sqlite/ for every tree, with the source package's version in
# build/sqlite/source-version (the win64 and win32 trees may configure at the
# same time: the lock makes one of them wait); each tree then compiles it with
# its own mingw C compiler into a static library. Delete build/sqlite to make
# it again from the source package apt offers now.
set(RECLINK_SQLITE_DIR ${PROJECT_SOURCE_DIR}/build/sqlite)
if(NOT EXISTS ${RECLINK_SQLITE_DIR}/source-version)
  message(STATUS "Making the SQLite amalgamation from Debian's source package")
  file(MAKE_DIRECTORY ${PROJECT_SOURCE_DIR}/build)
  execute_process(
    COMMAND flock ${PROJECT_SOURCE_DIR}/build/sqlite.lock
            ${CMAKE_COMMAND} -DDEST=${RECLINK_SQLITE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/SqliteFetch.cmake
    INPUT_FILE /dev/null
    RESULT_VARIABLE _sqlite_rc)
  if(NOT _sqlite_rc EQUAL 0 OR NOT EXISTS ${RECLINK_SQLITE_DIR}/source-version)
    message(FATAL_ERROR "Could not make the SQLite amalgamation (see above); "
                        "scripts/setup enables deb-src and installs dpkg-dev and tcl")
  endif()
endif()
file(STRINGS ${RECLINK_SQLITE_DIR}/source-version _sqlite_version LIMIT_COUNT 1)
message(STATUS "SQLite amalgamation from source package ${_sqlite_version}")

add_library(reclink_sqlite STATIC ${RECLINK_SQLITE_DIR}/sqlite3.c)
target_include_directories(reclink_sqlite SYSTEM PUBLIC ${RECLINK_SQLITE_DIR})
# Win32 mutexes (serialized mode), no extension loading, no debug info for
# an 8 MB file of someone else's code, and none of its warnings.
target_compile_definitions(reclink_sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0)
target_compile_options(reclink_sqlite PRIVATE -O2 -g0 -w)
