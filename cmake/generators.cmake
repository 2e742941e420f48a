# The generators: programs that the build runs to make files (the demo
# drive's stand-in editor, the stand-in that DOS runs, the installation
# disk's floppy image). Each is
# NAME FOLDER in the list below, and FOLDER's CMakeLists.txt adds the
# executable NAME. A new generator is a line here and its add_executable
# there.
set(SELMASK_GENERATORS
  make_demo_qbasic      selmask/demo
  make_runnable_qbasic  selmask/demo
  make_floppy_image     platform/fat/tools)

# They run where the build runs. A native build builds them with the rest;
# a cross-build (the Windows one) builds them in a sub-build of this
# project for the build machine, with its own compiler, so that making the
# build's files needs no emulator (the sub-build is configured with
# SELMASK_GENERATORS_ONLY and makes nothing else).
#
# A custom command runs generator NAME as ${GENERATOR_NAME} (its COMMAND
# and its DEPENDS), and the custom target it belongs to depends on the
# target "generators", which makes them all.
set(generator_names "")
set(generator_folders "")
while(SELMASK_GENERATORS)
  list(POP_FRONT SELMASK_GENERATORS name folder)
  list(APPEND generator_names ${name})
  list(APPEND generator_folders ${folder})
endwhile()

if(NOT CMAKE_CROSSCOMPILING)
  set(folders ${generator_folders})
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    add_subdirectory(${folder})
  endforeach()
  add_custom_target(generators)
  add_dependencies(generators ${generator_names})
  foreach(name IN LISTS generator_names)
    set(GENERATOR_${name} ${name})
  endforeach()
else()
  set(generators_dir ${CMAKE_BINARY_DIR}/generators-for-build-machine)
  set(generator_files "")
  foreach(name folder IN ZIP_LISTS generator_names generator_folders)
    set(GENERATOR_${name} ${generators_dir}/${folder}/${name})
    list(APPEND generator_files ${GENERATOR_${name}})
  endforeach()
  include(ExternalProject)
  ExternalProject_Add(generators
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${generators_dir}
    CMAKE_ARGS -DSELMASK_GENERATORS_ONLY=ON -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    # The sub-build itself knows when a generator's sources changed.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${generator_files})
endif()
