# Makes recman(1) from recman's own help texts: help2man takes the overview
# (recman --help, --version) and a section COMMANDS gets each command's
# recman COMMAND --help as it is, so the page and the program never differ.
# Usage: cmake -DRECMAN=recman -DHELP2MAN=help2man -DOUTPUT=recman.1 -P make-man.cmake
execute_process(COMMAND ${RECMAN} --help OUTPUT_VARIABLE overview RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${RECMAN} --help failed")
endif()

# The commands: the indented lines under "commands:", up to the blank line.
string(REGEX MATCH "\ncommands:\n(( +[a-z]+ [^\n]*\n)+)" listed "${overview}")
if(NOT listed)
  message(FATAL_ERROR "recman --help lists no commands")
endif()
string(REGEX MATCHALL "\n +[a-z]+ " names "\n${CMAKE_MATCH_1}")

# Roff: a backslash is \e, a line starting with . or ' must not be a request.
function(roff_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(include "[COMMANDS]\nEach command's own help, as recman COMMAND --help prints it.\n")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  execute_process(COMMAND ${RECMAN} ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${RECMAN} ${name} --help failed")
  endif()
  roff_escape("${help}" help)
  string(APPEND include ".SS ${name}\n.nf\n${help}.fi\n")
endforeach()
string(APPEND include "[SEE ALSO]\nThe documentation in /usr/share/doc/reclink/, docs/recman.md among it.\n")

get_filename_component(dir ${OUTPUT} DIRECTORY)
file(WRITE ${dir}/recman-commands.h2m "${include}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --section 1 --source "RECLINK"
          --name "makes, loads, dumps, checks and recovers data files"
          --include ${dir}/recman-commands.h2m --output ${OUTPUT} ${RECMAN}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man failed on ${RECMAN}")
endif()
