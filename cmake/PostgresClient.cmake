# libpq with OpenSSL for the Windows trees, target `reclink_libpq`.
# Both are built once per target from Debian's source packages into
# build/openssl-<tree> and build/libpq-<tree> (see PostgresClientFetch.cmake;
# source-version in each names what it was made from) and linked statically:
# the engine DLLs import nothing but Windows' own DLLs. Delete those folders
# and build/pq-source to make them again from the sources apt offers now.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_pq_name win64)
  set(_pq_openssl_target mingw64)
else()
  set(_pq_name win32)
  set(_pq_openssl_target mingw)
endif()
set(RECLINK_OPENSSL_DIR ${PROJECT_SOURCE_DIR}/build/openssl-${_pq_name})
set(RECLINK_LIBPQ_DIR ${PROJECT_SOURCE_DIR}/build/libpq-${_pq_name})
if(NOT EXISTS ${RECLINK_LIBPQ_DIR}/source-version OR NOT EXISTS ${RECLINK_OPENSSL_DIR}/source-version)
  message(STATUS "Building OpenSSL and libpq for ${_pq_name} from Debian's source packages (minutes)")
  string(TIMESTAMP _pq_start "%s")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}/build -DNAME=${_pq_name} -DTRIPLE=${MINGW_TRIPLE}
            -DOPENSSL_TARGET=${_pq_openssl_target} -P ${CMAKE_CURRENT_LIST_DIR}/PostgresClientFetch.cmake
    INPUT_FILE /dev/null
    RESULT_VARIABLE _pq_rc)
  if(NOT _pq_rc EQUAL 0 OR NOT EXISTS ${RECLINK_LIBPQ_DIR}/source-version)
    message(FATAL_ERROR "Could not build OpenSSL and libpq for ${_pq_name} (see above); "
                        "scripts/setup enables deb-src and installs what the build needs")
  endif()
  string(TIMESTAMP _pq_end "%s")
  math(EXPR _pq_seconds "${_pq_end} - ${_pq_start}")
  message(STATUS "OpenSSL and libpq for ${_pq_name} built in ${_pq_seconds} s")
endif()
file(STRINGS ${RECLINK_LIBPQ_DIR}/source-version _pq_versions)
message(STATUS "libpq and OpenSSL from source packages: ${_pq_versions}")

add_library(reclink_libpq INTERFACE)
target_include_directories(reclink_libpq SYSTEM INTERFACE ${RECLINK_LIBPQ_DIR}/include)
# Order matters for static archives: each one before what it uses.
target_link_libraries(reclink_libpq INTERFACE
  ${RECLINK_LIBPQ_DIR}/lib/libpq.a
  ${RECLINK_LIBPQ_DIR}/lib/libpgcommon_shlib.a
  ${RECLINK_LIBPQ_DIR}/lib/libpgport_shlib.a
  ${RECLINK_OPENSSL_DIR}/lib/libssl.a
  ${RECLINK_OPENSSL_DIR}/lib/libcrypto.a
  secur32 crypt32 ws2_32 advapi32 user32 shell32 bcrypt)
