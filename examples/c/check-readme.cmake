# Fails unless PAGE (docs/c.md, headed "Calling the library from C") shows
# PROGRAM, byte for byte, as its first ```c block.
# Usage: cmake -DPAGE=docs/c.md -DPROGRAM=version.c -P check-readme.cmake
file(READ ${PAGE} page)
file(READ ${PROGRAM} program)

if(NOT page MATCHES "^# Calling the library from C\n")
  message(FATAL_ERROR "${PAGE}: not headed \"# Calling the library from C\"")
endif()
string(FIND "${page}" "\n```c\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${PAGE}: no ```c block")
endif()
math(EXPR start "${start} + 6")
string(SUBSTRING "${page}" ${start} -1 page)
string(FIND "${page}" "\n```\n" end)
if(end EQUAL -1)
  message(FATAL_ERROR "${PAGE}: the ```c block does not end")
endif()
math(EXPR end "${end} + 1")  # the block's last line keeps its newline
string(SUBSTRING "${page}" 0 ${end} shown)

if(NOT shown STREQUAL program)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/page-shows.c "${shown}")
  message(FATAL_ERROR "${PAGE} shows another program than ${PROGRAM}; "
    "what it shows is in ${CMAKE_CURRENT_BINARY_DIR}/page-shows.c")
endif()
message(STATUS "${PAGE} shows ${PROGRAM} as it is")
