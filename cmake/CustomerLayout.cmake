# The customer file of the demonstration program, from its one definition,
# demo/sample/customers.layout, which recman create --layout takes:
#   RECLINK_CUSTOMER_LAYOUT   the layout file
# reclink_customer_layout_header(TARGET) gives TARGET customer_layout.h: the
# layout file's path and recman create's arguments for it as C strings, and,
# read at configure time by scripts/layout-args for tests that check their
# own constants against the layout, the --fields widths, the record length
# and the keys.
set(RECLINK_CUSTOMER_LAYOUT ${PROJECT_SOURCE_DIR}/demo/sample/customers.layout)
set(_layout_args ${PROJECT_SOURCE_DIR}/scripts/layout-args)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${RECLINK_CUSTOMER_LAYOUT} ${_layout_args})

foreach(what create fields)
  execute_process(COMMAND bash ${_layout_args} ${RECLINK_CUSTOMER_LAYOUT} ${what}
                  INPUT_FILE /dev/null RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "The customer layout cannot be read: ${_err}")
  endif()
  set(_layout_${what} "${_out}")
endforeach()
set(CUSTOMER_LAYOUT_FIELDS "${_layout_fields}")

# The record length, and each key as {offset, length, duplicates}.
separate_arguments(_argv UNIX_COMMAND "${_layout_create}")
set(CUSTOMER_LAYOUT_KEYS "")
set(_next "")
foreach(_arg IN LISTS _argv)
  if(_next STREQUAL "record")
    set(CUSTOMER_LAYOUT_RECORD_LENGTH ${_arg})
  elseif(_next STREQUAL "key")
    string(REPLACE "," ";" _key "${_arg}")
    list(GET _key 0 _offset)
    list(GET _key 1 _length)
    list(LENGTH _key _words)
    if(_words EQUAL 3)
      set(_dup true)
    else()
      set(_dup false)
    endif()
    string(APPEND CUSTOMER_LAYOUT_KEYS "{${_offset}, ${_length}, ${_dup}}, ")
  endif()
  string(REGEX REPLACE "^--" "" _next "${_arg}")
endforeach()
string(REGEX REPLACE ", $" "" CUSTOMER_LAYOUT_KEYS "${CUSTOMER_LAYOUT_KEYS}")
set(_layout_header_dir ${CMAKE_BINARY_DIR}/generated/customer_layout)
configure_file(${CMAKE_CURRENT_LIST_DIR}/customer_layout.h.in ${_layout_header_dir}/customer_layout.h @ONLY)

function(reclink_customer_layout_header target)
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated/customer_layout)
endfunction()
