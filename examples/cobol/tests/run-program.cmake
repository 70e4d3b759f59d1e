# Compiles one COBOL test program with cobc, makes the data files its header
# names ("*>   recman create ..." lines) fresh, runs it, and passes only on
# RETURN-CODE 0, its success line and a clean recman check of every file.
#   cmake -DCOBC=cobc -DPROGRAM=<file.cob> -DFORMAT=fixed|free
#         -DVARIANT=native|comp5 -DCOPYBOOK_DIR=examples/cobol
#         -DLIBRARY_DIR=<bin> -DRECMAN=<bin>/recman -DWORK_DIR=<scratch>
#         -P run-program.cmake
foreach(var COBC PROGRAM FORMAT VARIANT COPYBOOK_DIR LIBRARY_DIR RECMAN WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run-program.cmake: ${var} is not set")
  endif()
endforeach()

if(FORMAT STREQUAL "fixed")
  set(format_option -fixed)
elseif(FORMAT STREQUAL "free")
  set(format_option -free)
else()
  message(FATAL_ERROR "run-program.cmake: FORMAT must be fixed or free, not ${FORMAT}")
endif()
if(VARIANT STREQUAL "native")
  set(variant_option)
elseif(VARIANT STREQUAL "comp5")
  set(variant_option -D COMP5)
else()
  message(FATAL_ERROR "run-program.cmake: VARIANT must be native or comp5, not ${VARIANT}")
endif()

function(run_step what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(name "${PROGRAM}" NAME_WE)

# -Wall warnings are errors here: the copybooks must compile cleanly in both
# formats and both variants.
run_step("cobc" "${COBC}" -x -Wall -Werror ${format_option} ${variant_option}
         -fstatic-call -I "${COPYBOOK_DIR}" -o "${WORK_DIR}/program" "${PROGRAM}"
         -L "${LIBRARY_DIR}" -lRECLINK64 -Q "-Wl,-rpath,${LIBRARY_DIR}")

file(STRINGS "${PROGRAM}" creates REGEX "^ *\\*> +recman create ")
if(NOT creates)
  message(FATAL_ERROR "${PROGRAM} names no data file (\"*>   recman create ...\")")
endif()
set(data_files)
foreach(line IN LISTS creates)
  string(REGEX REPLACE "^ *\\*> +recman create +" "" arguments "${line}")
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  list(GET arguments 0 data_file)
  list(APPEND data_files ${data_file})
  run_step("recman create ${data_file}" "${RECMAN}" create ${arguments})
endforeach()

run_step("${name}" "${WORK_DIR}/program")
message(STATUS "${step_output}")
if(NOT step_output MATCHES "${name}: every call gave the expected status")
  message(FATAL_ERROR "${name} ended with 0 but without its success line")
endif()
foreach(data_file IN LISTS data_files)
  run_step("recman check ${data_file}" "${RECMAN}" check ${data_file})
endforeach()
