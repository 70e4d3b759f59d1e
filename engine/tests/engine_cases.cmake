# The engine's table of operation cases and entry tests, compiled into one
# test program per way of reaching the engine (engine_caller.h): straight
# through EngineCall here, through the interface library in tests/.
set(engine_case_dir ${CMAKE_CURRENT_LIST_DIR})
set(engine_case_sources
  ${engine_case_dir}/fixture.cc
  ${engine_case_dir}/operations_test.cc
  ${engine_case_dir}/definition_ops_test.cc
  ${engine_case_dir}/entries_test.cc
  ${engine_case_dir}/typed_keys_test.cc
  ${engine_case_dir}/auto_number_test.cc
  ${engine_case_dir}/transactions_test.cc)
if(WIN32)
  list(APPEND engine_case_sources ${engine_case_dir}/windows_path_test.cc)
else()
  list(APPEND engine_case_sources ${engine_case_dir}/posix_path_test.cc)
endif()

# engine_add_case_test(NAME CALLER_SOURCE SCRATCH LIBS...): LIBS give the
# one engine the caller reaches (engine_static straight through EngineCall;
# the engine's client library alone through the interface library).
function(engine_add_case_test name caller scratch)
  reclink_add_gtest(${name} SOURCES ${engine_case_sources} ${caller} LIBS ${ARGN})
  # The engine's own tests may reach its private headers (src/).
  target_include_directories(${name} PRIVATE ${engine_case_dir} ${PROJECT_SOURCE_DIR}/engine/src)
  target_compile_definitions(${name} PRIVATE ENGINE_TEST_SCRATCH="${scratch}")
endfunction()

# Under wine the ANSI code page follows the Unix locale: one more run with
# code page 932 for the names whose double-byte characters end in 0x5C.
function(engine_add_code_page_run test)
  add_test(NAME ${test}.cp932 COMMAND ${test} --gtest_filter=WindowsPath.Kanji* WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${test}.cp932 PROPERTIES ENVIRONMENT "LANG=ja_JP.UTF-8;LC_ALL=ja_JP.UTF-8;ENGINE_TEST_CODE_PAGE=932")
endfunction()
