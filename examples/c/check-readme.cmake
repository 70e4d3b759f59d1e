# Fails unless the README's section "Calling the library from C" shows
# PROGRAM, byte for byte, as its first ```c block.
# Usage: cmake -DREADME=README.md -DPROGRAM=version.c -P check-readme.cmake
file(READ ${README} readme)
file(READ ${PROGRAM} program)

string(FIND "${readme}" "\n## Calling the library from C\n" section)
if(section EQUAL -1)
  message(FATAL_ERROR "${README}: no section \"Calling the library from C\"")
endif()
string(SUBSTRING "${readme}" ${section} -1 readme)
string(FIND "${readme}" "\n```c\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README}: no ```c block in \"Calling the library from C\"")
endif()
math(EXPR start "${start} + 6")
string(SUBSTRING "${readme}" ${start} -1 readme)
string(FIND "${readme}" "\n```\n" end)
if(end EQUAL -1)
  message(FATAL_ERROR "${README}: the ```c block in \"Calling the library from C\" does not end")
endif()
math(EXPR end "${end} + 1")  # the block's last line keeps its newline
string(SUBSTRING "${readme}" 0 ${end} shown)

if(NOT shown STREQUAL program)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/readme-shows.c "${shown}")
  message(FATAL_ERROR "README.md shows another program than ${PROGRAM}; "
    "what it shows is in ${CMAKE_CURRENT_BINARY_DIR}/readme-shows.c")
endif()
message(STATUS "README.md shows ${PROGRAM} as it is")
