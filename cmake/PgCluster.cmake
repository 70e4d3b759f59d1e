# The test run's own PostgreSQL servers (scripts/pg-cluster), as CTest
# fixtures: a test that names one in FIXTURES_REQUIRED gets it started before
# it and stopped after the last such test, so `ctest -R` alone starts what the
# chosen tests need. Linux trees only.
#
# reclink_pg_cluster(FIXTURE [TLS])
#   defines the fixture FIXTURE, its folder (conninfo, pgpass, ...) being
#   <build>/pg/FIXTURE, which it also puts in RECLINK_PG_<FIXTURE>_DIR; with
#   TLS the server has a certificate made for the run.
function(reclink_pg_cluster fixture)
  cmake_parse_arguments(C "TLS" "" "" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/pg/${fixture})
  set(flags)
  if(C_TLS)
    set(flags --tls)
  endif()
  add_test(NAME ${fixture}_start COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/pg-cluster start ${dir} ${flags})
  add_test(NAME ${fixture}_stop COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/pg-cluster stop ${dir})
  set_tests_properties(${fixture}_start PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 120)
  set_tests_properties(${fixture}_stop PROPERTIES FIXTURES_CLEANUP ${fixture} TIMEOUT 120)
  set(RECLINK_PG_${fixture}_DIR ${dir} PARENT_SCOPE)
endfunction()
