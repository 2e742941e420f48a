# Fails when a program's binary holds a test switch: a symbol that a
# test-hook library (the platform's, the dialogs') defines strongly (its
# resets, its failure hooks, the wrappers of the functions it stands in
# front of), or a wrapper's name.
#   cmake -DNM=nm -DHOOKS="hook objects" -DLIBRARIES="libplatform.a;libdialogs.a" -DPROGRAMS="a;b" -P this
# What those libraries define themselves is no switch: on Windows (PE) the
# inline functions a hook object uses are listed as its own, strongly.
cmake_minimum_required(VERSION 3.22)
# The names of the symbols nm lists for files (with options given after
# --defined-only) whose type letter matches types, into out.
function(defined_names out files options types)
  execute_process(COMMAND ${NM} --defined-only ${options} ${files}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} cannot read ${files}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ ${types} [^\n]+" lines "${listing}")
  set(names)
  foreach(line ${lines})
    string(REGEX REPLACE "^[0-9a-f]+ ${types} " "" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

defined_names(switches "${HOOKS}" --extern-only "[TDBR]")
if(LIBRARIES)
  defined_names(platform_names "${LIBRARIES}" "" "[A-Za-z]")
  if(platform_names)
    list(REMOVE_ITEM switches ${platform_names})
  endif()
endif()
list(LENGTH switches count)
if(count EQUAL 0)
  message(FATAL_ERROR "The test hooks define no symbols: nothing to look for")
endif()

set(found)
foreach(program ${PROGRAMS})
  defined_names(names "${program}" "" "[A-Za-z]")
  foreach(name ${names})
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
