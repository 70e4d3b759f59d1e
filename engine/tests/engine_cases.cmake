# The engine's table of operation cases and entry tests, compiled into one
# test program per way of reaching the engine (engine_caller.h): straight
# through EngineCall here, through the interface library in tests/.
set(engine_case_dir ${CMAKE_CURRENT_LIST_DIR})
set(engine_case_sources
  ${engine_case_dir}/fixture.cc
  ${engine_case_dir}/operations_test.cc
  ${engine_case_dir}/entries_test.cc)
if(WIN32)
  list(APPEND engine_case_sources ${engine_case_dir}/windows_path_test.cc)
else()
  list(APPEND engine_case_sources ${engine_case_dir}/posix_path_test.cc)
endif()

# engine_add_case_test(NAME CALLER_SOURCE SCRATCH LIBS...)
function(engine_add_case_test name caller scratch)
  reclink_add_gtest(${name} SOURCES ${engine_case_sources} ${caller} LIBS engine_core engine_client ${ARGN})
  # The engine's own tests may reach its private headers (src/).
  target_include_directories(${name} PRIVATE ${engine_case_dir} ${PROJECT_SOURCE_DIR}/engine)
  target_compile_definitions(${name} PRIVATE ENGINE_TEST_SCRATCH="${scratch}")
endfunction()
