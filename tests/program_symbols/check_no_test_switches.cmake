# Fails when a program's binary holds a test switch: a symbol that a
# test-hook library (the platform's, the dialogs') defines strongly (its
# resets, its failure hooks, the wrappers of the functions it stands in
# front of), or a wrapper's name.
#   cmake -DNM=nm -DHOOKS="hook objects" -DLIBRARIES="libplatform.a;libdialogs.a" -DPROGRAMS="a;b" -P this
# What those libraries define themselves is no switch: on Windows (PE) the
# inline functions a hook object uses are listed as its own, strongly.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/nm_names.cmake)

nm_names(switches "${HOOKS}" "--defined-only;--extern-only" "[TDBR]")
if(LIBRARIES)
  nm_names(platform_names "${LIBRARIES}" --defined-only "[A-Za-z]")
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
  nm_names(names "${program}" --defined-only "[A-Za-z]")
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
