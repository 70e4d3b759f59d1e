# cmake -DROOT=<build folder> -DNAME=win64|win32 -DTRIPLE=<mingw triple>
#       -DOPENSSL_TARGET=mingw64|mingw -P PostgresClientFetch.cmake
# Builds static OpenSSL and libpq for one mingw target from Debian's source
# packages into ROOT/openssl-NAME and ROOT/libpq-NAME, each with a
# `source-version` file naming the packages and versions. Takes its own locks
# (the sources are fetched once for both targets); runs without standard
# input, as root too (the download folder is opened to apt's download user).
#
# Which source: the version of the installed libpq-dev (libssl-dev for
# OpenSSL), from the source package dpkg names for it; when the package
# sources no longer serve that version, the newest one of the machine's own
# release (its code name read from /etc/os-release).
cmake_minimum_required(VERSION 3.25)
set(sources ${ROOT}/pq-source)
set(openssl_dest ${ROOT}/openssl-${NAME})
set(libpq_dest ${ROOT}/libpq-${NAME})
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL} AND "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" MATCHES "^[1-9][0-9]*$")
  set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
endif()

function(run what dir)
  string(TIMESTAMP start "%s")
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${dir} INPUT_FILE /dev/null
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(LENGTH "${out}" n)
    if(n GREATER 6000)
      math(EXPR from "${n} - 6000")
      string(SUBSTRING "${out}" ${from} 6000 out)
    endif()
    message(FATAL_ERROR "PostgreSQL client for ${NAME}: ${what} failed (${rc}):\n${out}")
  endif()
  string(TIMESTAMP end "%s")
  math(EXPR seconds "${end} - ${start}")
  if(seconds GREATER 4)
    message(STATUS "  ${what}: ${seconds} s")
  endif()
endfunction()

# fetch(<binary package> <var>): downloads and unpacks the source of the
# binary package's installed version (or the release's) into
# ${sources}/<source package>; sets <var> to "<source package> <version>".
function(fetch binary var)
  execute_process(COMMAND dpkg-query -W -f=\${source:Package}\n\${source:Version} ${binary}
                  INPUT_FILE /dev/null RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET)
  string(REPLACE "\n" ";" out "${out}")
  list(LENGTH out n)
  if(NOT rc EQUAL 0 OR NOT n EQUAL 2)
    message(FATAL_ERROR "PostgreSQL client for ${NAME}: ${binary} is not installed (run scripts/setup)")
  endif()
  list(GET out 0 package)
  list(GET out 1 installed)
  set(work ${sources}/${package}.work)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  file(CHMOD ${work} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE
       GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)
  execute_process(COMMAND apt-get source --download-only -qq ${package}=${installed}
                  WORKING_DIRECTORY ${work} INPUT_FILE /dev/null RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    file(STRINGS /etc/os-release codename REGEX "^VERSION_CODENAME=")
    string(REGEX REPLACE "^VERSION_CODENAME=\"?([^\"]*)\"?$" "\\1" codename "${codename}")
    if(codename STREQUAL "")
      message(FATAL_ERROR "PostgreSQL client for ${NAME}: ${package} ${installed} is not served:\n${out}"
                          "and /etc/os-release names no VERSION_CODENAME to fall back on")
    endif()
    message(STATUS "${package} ${installed} is not served; taking ${codename}'s own")
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    file(CHMOD ${work} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE
         GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)
    run("apt-get source ${package}/${codename}" ${work} apt-get source --download-only -qq ${package}/${codename})
  endif()
  file(GLOB dsc ${work}/${package}_*.dsc)
  list(LENGTH dsc n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "PostgreSQL client for ${NAME}: expected one ${package}_*.dsc, found '${dsc}'")
  endif()
  file(STRINGS ${dsc} version REGEX "^Version: " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Version: *" "" version "${version}")
  run("dpkg-source -x ${package}" ${work} dpkg-source --no-check -x ${dsc} ${work}/src)
  file(REMOVE_RECURSE ${sources}/${package})
  file(RENAME ${work}/src ${sources}/${package})
  file(REMOVE_RECURSE ${work})
  set(${var} "${package} ${version}" PARENT_SCOPE)
endfunction()

# The sources, once for every target.
file(MAKE_DIRECTORY ${sources})
file(LOCK ${sources}.lock)
if(NOT EXISTS ${sources}/source-version)
  fetch(libssl-dev openssl_source)
  fetch(libpq-dev libpq_source)
  file(WRITE ${sources}/source-version "${openssl_source}\n${libpq_source}\n")
endif()
file(STRINGS ${sources}/source-version versions)
list(GET versions 0 openssl_source)
list(GET versions 1 libpq_source)
string(REGEX REPLACE " .*" "" openssl_package "${openssl_source}")
string(REGEX REPLACE " .*" "" libpq_package "${libpq_source}")
file(LOCK ${sources}.lock RELEASE)

file(LOCK ${ROOT}/libpq-${NAME}.lock)
# OpenSSL: the static libraries only. No engines, no loadable modules, no DSO
# loading, no console prompts: the engine DLL never loads code or asks for
# input because of something on the desk. libpq loads OpenSSL's configuration
# file: its folder is the one Windows keeps for administrators, not a path on
# whatever drive is current. The other options leave out what a TLS client to
# the server never uses.
# 32-bit: Debian's patch for position-independent x86 assembler emits ELF
# relocations that a Windows object cannot hold, so that target takes OpenSSL's
# portable C code instead.
set(openssl_asm)
if(OPENSSL_TARGET STREQUAL "mingw")
  set(openssl_asm no-asm)
endif()
if(NOT EXISTS ${openssl_dest}/source-version)
  message(STATUS "Building OpenSSL for ${NAME} from ${openssl_source}")
  set(work ${openssl_dest}.work)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  run("OpenSSL Configure" ${work} perl ${sources}/${openssl_package}/Configure ${OPENSSL_TARGET}
      --cross-compile-prefix=${TRIPLE}- "--openssldir=C:/Program Files/Common Files/SSL"
      no-shared no-tests no-dso no-module no-engine no-legacy no-autoload-config no-ui-console
      no-comp no-cms no-ts no-srp no-ocsp no-ct no-idea no-camellia no-aria no-seed no-whirlpool
      no-mdc2 no-sm2 no-sm3 no-sm4 no-gost no-rc5 ${openssl_asm})
  run("OpenSSL make build_libs" ${work} make -j${jobs} build_libs)
  file(REMOVE_RECURSE ${openssl_dest}.new)
  file(MAKE_DIRECTORY ${openssl_dest}.new/lib)
  file(COPY ${work}/libssl.a ${work}/libcrypto.a DESTINATION ${openssl_dest}.new/lib)
  file(COPY ${sources}/${openssl_package}/include/openssl DESTINATION ${openssl_dest}.new/include)
  file(COPY ${work}/include/openssl DESTINATION ${openssl_dest}.new/include)
  file(WRITE ${openssl_dest}.new/source-version "${openssl_source}\n")
  file(REMOVE_RECURSE ${openssl_dest})
  file(RENAME ${openssl_dest}.new ${openssl_dest})
  file(REMOVE_RECURSE ${work})
endif()

# libpq: its objects, and the port and common libraries made for it, as
# static archives. Its system-wide service file lives in a folder of
# administrators', not on whatever drive is current. On Windows libpq brings
# its own small pthread stand-in, whose names would clash with the thread
# library the engine links: those symbols are renamed in every object, so
# libpq uses its own.
if(NOT EXISTS ${libpq_dest}/source-version)
  message(STATUS "Building libpq for ${NAME} from ${libpq_source}")
  set(work ${libpq_dest}.work)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  set(system_libs "-lcrypt32 -lws2_32 -lsecur32 -ladvapi32 -luser32 -lshell32 -lbcrypt")
  run("libpq configure" ${work} ${sources}/${libpq_package}/configure --host=${TRIPLE}
      CC=${TRIPLE}-gcc-posix "LIBS=${system_libs}" "--sysconfdir=C:/Program Files/Common Files/PostgreSQL"
      --with-openssl --with-includes=${openssl_dest}/include --with-libraries=${openssl_dest}/lib
      --without-gssapi --without-ldap --without-readline --without-zlib --without-icu)
  run("make generated headers" ${work}/src/backend make generated-headers)
  run("make libpgport_shlib.a" ${work}/src/port make -j${jobs} libpgport_shlib.a)
  run("make libpgcommon_shlib.a" ${work}/src/common make -j${jobs} libpgcommon_shlib.a)
  run("make libpq" ${work}/src/interfaces/libpq make -j${jobs} all-static-lib)
  file(GLOB objects ${work}/src/interfaces/libpq/*.o)
  list(FILTER objects EXCLUDE REGEX "/win32ver\\.o$")
  # The stand-in's own definitions, as the target spells them (32-bit names
  # carry a leading underscore).
  execute_process(COMMAND ${TRIPLE}-nm -g --defined-only ${work}/src/interfaces/libpq/pthread-win32.o
                  INPUT_FILE /dev/null RESULT_VARIABLE rc OUTPUT_VARIABLE symbols)
  string(REGEX MATCHALL "[ \t](_?)pthread_[A-Za-z_]+" symbols "${symbols}")
  if(NOT rc EQUAL 0 OR symbols STREQUAL "")
    message(FATAL_ERROR "PostgreSQL client for ${NAME}: no pthread names found in libpq's pthread-win32.o")
  endif()
  set(map ${work}/pthread-names)
  file(WRITE ${map} "")
  foreach(symbol ${symbols})
    string(STRIP "${symbol}" symbol)
    string(REGEX REPLACE "^(_?)(pthread_.*)$" "\\1reclink_pq_\\2" renamed "${symbol}")
    file(APPEND ${map} "${symbol} ${renamed}\n")
  endforeach()
  file(REMOVE_RECURSE ${libpq_dest}.new)
  file(MAKE_DIRECTORY ${libpq_dest}.new/lib ${libpq_dest}.new/include ${work}/renamed)
  foreach(object ${objects})
    get_filename_component(base ${object} NAME)
    run("objcopy ${base}" ${work} ${TRIPLE}-objcopy --redefine-syms=${map} ${object} ${work}/renamed/${base})
  endforeach()
  file(GLOB renamed ${work}/renamed/*.o)
  run("ar libpq.a" ${work} ${TRIPLE}-ar crs ${libpq_dest}.new/lib/libpq.a ${renamed})
  foreach(archive port/libpgport_shlib.a common/libpgcommon_shlib.a)
    get_filename_component(base ${archive} NAME)
    run("objcopy ${base}" ${work} ${TRIPLE}-objcopy --redefine-syms=${map} ${work}/src/${archive}
        ${libpq_dest}.new/lib/${base})
  endforeach()
  file(COPY ${sources}/${libpq_package}/src/interfaces/libpq/libpq-fe.h
            ${sources}/${libpq_package}/src/include/postgres_ext.h
            ${work}/src/include/pg_config_ext.h
       DESTINATION ${libpq_dest}.new/include)
  file(WRITE ${libpq_dest}.new/source-version "${libpq_source}\n${openssl_source}\n")
  file(REMOVE_RECURSE ${libpq_dest})
  file(RENAME ${libpq_dest}.new ${libpq_dest})
  file(REMOVE_RECURSE ${work})
endif()
file(LOCK ${ROOT}/libpq-${NAME}.lock RELEASE)
