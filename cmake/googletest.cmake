# GoogleTest for the tests: the installed libraries (libgtest-dev) when
# they are there, else built with the project from the sources that
# Debian's googletest package keeps in /usr/src/googletest.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "GoogleTest sources, built when no installed GoogleTest is found")
  if(NOT EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest is missing: install libgtest-dev or googletest "
                        "(scripts/setup-machine.sh does), or set GOOGLETEST_SOURCE_DIR")
  endif()
  message(STATUS "Building GoogleTest from ${GOOGLETEST_SOURCE_DIR}")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its warnings are not ours to fix.
  set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
endif()
