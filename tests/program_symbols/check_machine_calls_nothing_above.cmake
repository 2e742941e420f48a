# Fails when the machine's code calls up into the concerns built on it
# (the backends, the kit, DOS, the BIOS, the host, the start): the links
# run one way, as the includes do.
#   cmake -DNM=nm -DMACHINE="machine objects" -DABOVE="other concerns' objects" -P this
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${NM} --undefined-only ${MACHINE} OUTPUT_VARIABLE used RESULT_VARIABLE status1)
execute_process(COMMAND ${NM} --defined-only --extern-only ${ABOVE} OUTPUT_VARIABLE defined RESULT_VARIABLE status2)
if(NOT status1 EQUAL 0 OR NOT status2 EQUAL 0)
  message(FATAL_ERROR "${NM} cannot read the objects")
endif()
string(REGEX MATCHALL " U [^\n]+" used_lines "${used}")
set(used_names)
foreach(line ${used_lines})
  string(REGEX REPLACE "^ U " "" name "${line}")
  list(APPEND used_names ${name})
endforeach()
# Only what is defined strongly in code or data is a concern's own: inline
# functions and templates (weak, or in comdat sections) are everyone's.
string(REGEX MATCHALL "[0-9a-f]+ [TDBR] [^\n]+" defined_lines "${defined}")
set(found)
foreach(line ${defined_lines})
  string(REGEX REPLACE "^[0-9a-f]+ [TDBR] " "" name "${line}")
  if(name IN_LIST used_names)
    list(APPEND found ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES found)
if(found)
  message(FATAL_ERROR "The machine calls up into the concerns above it: ${found}")
endif()
message(STATUS "The machine uses nothing of the concerns above it")
