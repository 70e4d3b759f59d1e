# Runs the probe twice under wine: beside the interface library and the
# recording engine it must run; beside the library alone it must fail to
# start, so its marker never appears.
# -D EMULATOR, PROBE (the .exe, built beside the library and the double),
#    LIBRARY (the interface library), WORK_DIR (scratch, recreated)
set(marker "probe: own code running")

get_filename_component(probe_dir ${PROBE} DIRECTORY)
execute_process(COMMAND ${EMULATOR} ${PROBE}
  WORKING_DIRECTORY ${probe_dir}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "${marker}")
  message(FATAL_ERROR "with the engine present the probe should run: status ${rc}, output [${out}${err}]")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${PROBE} ${LIBRARY} DESTINATION ${WORK_DIR})
get_filename_component(probe_name ${PROBE} NAME)
execute_process(COMMAND ${EMULATOR} ${WORK_DIR}/${probe_name}
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR out MATCHES "${marker}")
  message(FATAL_ERROR "without the engine the probe started: status ${rc}, output [${out}${err}]")
endif()
message(STATUS "without the engine's client library the probe did not start (status ${rc})")
