# SQLite for every tree, target `reclink_sqlite`, never the system's: the
# recovery extension needs the sqlite_dbpage table, which Debian's library
# is built without.
# The amalgamation is made once from Debian's own source package and cached
# in build/sqlite/ for every tree, with the source package's version in
# build/sqlite/source-version (trees may configure at the same time: the
# lock makes one of them wait); each tree then compiles it with its own C
# compiler, with the package's recovery extension
# (ext/recover, on the sqlite_dbpage table). Delete build/sqlite to make it again from the
# source package apt offers now; a cache made before the extensions were
# kept beside it is made again.
set(RECLINK_SQLITE_DIR ${PROJECT_SOURCE_DIR}/build/sqlite)
set(_sqlite_files sqlite3.c sqlite3.h sqlite3recover.c sqlite3recover.h dbdata.c source-version)
set(_sqlite_complete TRUE)
foreach(_file ${_sqlite_files})
  if(NOT EXISTS ${RECLINK_SQLITE_DIR}/${_file})
    set(_sqlite_complete FALSE)
  endif()
endforeach()
if(NOT _sqlite_complete)
  message(STATUS "Making the SQLite amalgamation from Debian's source package")
  file(MAKE_DIRECTORY ${PROJECT_SOURCE_DIR}/build)
  execute_process(
    COMMAND flock ${PROJECT_SOURCE_DIR}/build/sqlite.lock
            ${CMAKE_COMMAND} -DDEST=${RECLINK_SQLITE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/SqliteFetch.cmake
    INPUT_FILE /dev/null
    RESULT_VARIABLE _sqlite_rc)
  if(NOT _sqlite_rc EQUAL 0 OR NOT EXISTS ${RECLINK_SQLITE_DIR}/sqlite3recover.c)
    message(FATAL_ERROR "Could not make the SQLite amalgamation (see above); "
                        "scripts/setup enables deb-src and installs dpkg-dev and tcl")
  endif()
endif()
file(STRINGS ${RECLINK_SQLITE_DIR}/source-version _sqlite_version LIMIT_COUNT 1)
message(STATUS "SQLite amalgamation from source package ${_sqlite_version}")

set(_sqlite_sources
  ${RECLINK_SQLITE_DIR}/sqlite3.c
  ${RECLINK_SQLITE_DIR}/sqlite3recover.c
  ${RECLINK_SQLITE_DIR}/dbdata.c)
if(WIN32)
  # Linked into each DLL and program: file locks on Windows are the handle's,
  # so copies in two modules of one process still exclude each other.
  add_library(reclink_sqlite STATIC ${_sqlite_sources})
  set(_sqlite_targets reclink_sqlite)
else()
  # One shared library beside the engine's (found through $ORIGIN), so that
  # every part of a process (libw64btrv.so, a test's own engine_core) uses the
  # one copy: POSIX locks belong to the process, and a second copy would
  # neither see nor keep the first one's. Its symbols carry a version of
  # their own and bind within it (-Bsymbolic). A program that holds the
  # engine's code itself and loads no engine library (recman) links
  # reclink_sqlite_static instead (engine_core chooses by the program's
  # RECLINK_OWN_SQLITE property), and is one file to install.
  add_library(reclink_sqlite_objects OBJECT ${_sqlite_sources})
  set_target_properties(reclink_sqlite_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  add_library(reclink_sqlite SHARED $<TARGET_OBJECTS:reclink_sqlite_objects>)
  add_library(reclink_sqlite_static STATIC $<TARGET_OBJECTS:reclink_sqlite_objects>)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/reclink_sqlite.map
       "RECLINK_SQLITE_1 { global: sqlite3_*; local: *; };\n")
  target_link_options(reclink_sqlite PRIVATE -Wl,--version-script=${CMAKE_CURRENT_BINARY_DIR}/reclink_sqlite.map
                      -Wl,-Bsymbolic)
  find_package(Threads REQUIRED)
  target_link_libraries(reclink_sqlite PRIVATE Threads::Threads m)
  target_link_libraries(reclink_sqlite_static INTERFACE Threads::Threads m)
  set(_sqlite_targets reclink_sqlite_objects reclink_sqlite reclink_sqlite_static)
endif()
foreach(_target ${_sqlite_targets})
  target_include_directories(${_target} SYSTEM PUBLIC ${RECLINK_SQLITE_DIR})
endforeach()
# Serialized mode, no extension loading (the extension is compiled in:
# SQLITE_CORE), the sqlite_dbpage table the recovery extension reads pages
# through, no debug info for 9 MB of someone else's code, and none of its
# warnings. No count of memory in use (nothing here asks for it; counting
# takes a global mutex at every allocation), and on POSIX one pread or
# pwrite per page instead of a seek and a read or write.
list(GET _sqlite_targets 0 _compiled)
target_compile_definitions(${_compiled} PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0
                           SQLITE_ENABLE_DBPAGE_VTAB SQLITE_CORE SQLITE_DEFAULT_MEMSTATUS=0)
if(NOT WIN32)
  target_compile_definitions(${_compiled} PRIVATE HAVE_PREAD=1 HAVE_PWRITE=1)
endif()
# On Linux a sync writes the data and, when the size changed, the size
# (fdatasync), not the times too: a commit that overwrites pages of a -wal
# or a journal already at its size then waits for its data alone. Without
# HAVE_FDATASYNC SQLite calls fsync for every sync.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_compile_definitions(${_compiled} PRIVATE HAVE_FDATASYNC=1)
endif()
target_compile_options(${_compiled} PRIVATE -O2 -g0 -w)
# Without HAVE_USLEEP every sleep of SQLite's own on Unix (a reader waiting
# out another connection's WAL-index recovery or write, however short) lasts
# a whole second: one such sleep stalled a queue of transaction Ends for a
# second. Windows builds sleep through the system's Sleep() anyway.
if(NOT WIN32)
  target_compile_definitions(${_compiled} PRIVATE HAVE_USLEEP=1)
endif()
