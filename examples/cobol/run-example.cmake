# Compiles CUSTDEMO with cobc, runs it on a fresh customer data file and
# compares the records the file then holds with expected-dump.txt.
#   cmake -DCOBC=cobc -DMODE=static|linked|preload -DSOURCE_DIR=examples/cobol
#         -DLIBRARY_DIR=<bin> -DRECMAN=<bin>/recman -DWORK_DIR=<scratch>
#         -DLAYOUT=demo/sample/customers.layout -P run-example.cmake
# The data file keeps its layout: the dump needs no --fields.
foreach(var COBC MODE SOURCE_DIR LIBRARY_DIR RECMAN WORK_DIR LAYOUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run-example.cmake: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(program "${WORK_DIR}/custdemo")
set(data_file customers.dat)

# How the CALL "_BTRV" finds the library:
#   static   -fstatic-call makes it a call of the C symbol, bound at link time.
#   linked   the CALL is resolved at run time among the libraries the program
#            was linked with; a dynamic CALL leaves _BTRV unreferenced, so
#            Debian's linker would drop the library without --no-as-needed.
#   preload  nothing linked: libcob loads the library named by COB_PRE_LOAD
#            from COB_LIBRARY_PATH before the first CALL.
set(link_library -L "${LIBRARY_DIR}" -lRECLINK64 -Q "-Wl,--no-as-needed,-rpath,${LIBRARY_DIR}")
set(no_preload --unset=COB_PRE_LOAD --unset=COB_LIBRARY_PATH)
if(MODE STREQUAL "static")
  set(cobc_options -fstatic-call ${link_library})
  set(run_env ${no_preload})
elseif(MODE STREQUAL "linked")
  set(cobc_options ${link_library})
  set(run_env ${no_preload})
elseif(MODE STREQUAL "preload")
  set(cobc_options)
  set(run_env COB_PRE_LOAD=libRECLINK64 "COB_LIBRARY_PATH=${LIBRARY_DIR}")
else()
  message(FATAL_ERROR "run-example.cmake: MODE must be static, linked or preload, not ${MODE}")
endif()

function(run_step what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

run_step("cobc" "${COBC}" -x -Wall -I "${SOURCE_DIR}" -o "${program}"
         "${SOURCE_DIR}/CUSTDEMO.cob" ${cobc_options})
run_step("recman create" "${RECMAN}" create ${data_file} --layout "${LAYOUT}")
run_step("CUSTDEMO" "${CMAKE_COMMAND}" -E env ${run_env} "${program}" ${data_file})
message(STATUS "${step_output}")
run_step("recman check" "${RECMAN}" check ${data_file})
run_step("recman dump" "${RECMAN}" dump ${data_file})

file(READ "${SOURCE_DIR}/expected-dump.txt" expected)
if(NOT step_output STREQUAL expected)
  message(FATAL_ERROR "the data file holds other records than expected.\n"
                      "expected:\n${expected}\nfound:\n${step_output}")
endif()
