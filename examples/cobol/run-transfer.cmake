# Compiles TRANSFER with cobc and runs it twice on one data file it makes
# itself: the first run moves 300 from A-1 to A-2 in one transaction; the
# second names an account that is not there, so its transaction is aborted
# and the file must hold exactly what the first run left. Each run must end
# with RETURN-CODE 0 and say what it did; after each, recman check must find
# the file clean and recman dump must equal expected-transfer-dump.txt.
#   cmake -DCOBC=cobc -DSOURCE_DIR=examples/cobol -DLIBRARY_DIR=<bin>
#         -DRECMAN=<bin>/recman -DWORK_DIR=<scratch> -P run-transfer.cmake
foreach(var COBC SOURCE_DIR LIBRARY_DIR RECMAN WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run-transfer.cmake: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run_step what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_output what pattern)
  if(NOT step_output MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: no \"${pattern}\" in its output:\n${step_output}")
  endif()
endfunction()

file(READ "${SOURCE_DIR}/expected-transfer-dump.txt" expected)
function(check_file what)
  run_step("recman check after ${what}" "${RECMAN}" check accounts.dat)
  run_step("recman dump after ${what}" "${RECMAN}" dump accounts.dat --fields 8,20,10,2)
  if(NOT step_output STREQUAL expected)
    message(FATAL_ERROR "after ${what} the file holds other records than expected.\n"
                        "expected:\n${expected}\nfound:\n${step_output}")
  endif()
endfunction()

run_step("cobc" "${COBC}" -x -Wall -fstatic-call -I "${SOURCE_DIR}" -o "${WORK_DIR}/transfer"
         "${SOURCE_DIR}/TRANSFER.cob" -L "${LIBRARY_DIR}" -lRECLINK64 -Q "-Wl,-rpath,${LIBRARY_DIR}")

run_step("TRANSFER, first run" "${WORK_DIR}/transfer" accounts.dat)
message(STATUS "${step_output}")
expect_output("the first run" "moved 300 from A-1 to A-2")
expect_output("the first run" "A-1 holds 700")
expect_output("the first run" "3 accounts")
check_file("the first run")

run_step("TRANSFER, second run" "${WORK_DIR}/transfer" accounts.dat A-9)
message(STATUS "${step_output}")
expect_output("the second run" "accounts.dat exists")
expect_output("the second run" "no account A-9: transfer aborted")
expect_output("the second run" "A-1 holds 700")
check_file("the second run")
