# Fails when the machine's code calls up into the concerns built on it
# (the backends, the kit, DOS, the BIOS, the host, the start): the links
# run one way, as the includes do.
#   cmake -DNM=nm -DMACHINE="machine objects" -DABOVE="other concerns' objects" -P this
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/nm_names.cmake)
nm_names(used "${MACHINE}" --undefined-only "U")
# Only what is defined strongly in code or data is a concern's own: inline
# functions and templates (weak, or in comdat sections) are everyone's.
nm_names(defined "${ABOVE}" "--defined-only;--extern-only" "[TDBR]")
set(found)
foreach(name ${defined})
  if(name IN_LIST used)
    list(APPEND found ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES found)
if(found)
  message(FATAL_ERROR "The machine calls up into the concerns above it: ${found}")
endif()
message(STATUS "The machine uses nothing of the concerns above it")
