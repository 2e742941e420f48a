# Fails when a program's binary holds a test switch: a symbol that a
# test-hook library (the platform's, the dialogs') defines strongly (its
# resets, its failure hooks, the wrappers of the functions it stands in
# front of), or a wrapper's name.
#   cmake -DNM=nm -DHOOKS="hook objects" -DPROGRAMS="a;b" -P this
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${NM} --defined-only --extern-only ${HOOKS}
  OUTPUT_VARIABLE hook_listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} cannot read the test hooks ${HOOKS}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [TDBR] [^\n]+" hook_lines "${hook_listing}")
set(switches)
foreach(line ${hook_lines})
  string(REGEX REPLACE "^[0-9a-f]+ [TDBR] " "" name "${line}")
  list(APPEND switches ${name})
endforeach()
list(LENGTH switches count)
if(count EQUAL 0)
  message(FATAL_ERROR "The test hooks define no symbols: nothing to look for")
endif()

set(found)
foreach(program ${PROGRAMS})
  execute_process(COMMAND ${NM} --defined-only ${program}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} cannot read ${program}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" lines "${listing}")
  foreach(line ${lines})
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
    if(name IN_LIST switches OR name MATCHES "^__(wrap|real)_")
      list(APPEND found "${program}: ${name}")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "Test switches in a program:\n  ${text}")
endif()
message(STATUS "No test switch among ${count} in ${PROGRAMS}")
