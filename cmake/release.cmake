# What is installed, and the release's packages (CPack): on Linux a Debian
# package, on Windows a zip; the source archive. Every one takes the
# project's version.
set(disk ${CMAKE_BINARY_DIR}/install-disk)
set(SELMASK_MAINTAINER "The selmask authors <maintainers@users.noreply.c-seed-8f7c3b9e.example>")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # The zip: the installation disk, a short README and the licence, as
  # Windows text files.
  set(zip_texts ${CMAKE_BINARY_DIR}/zip)
  add_custom_command(OUTPUT ${zip_texts}/README.TXT ${zip_texts}/LICENSE.TXT
    COMMAND ${CMAKE_COMMAND} -DTEXT=${PROJECT_SOURCE_DIR}/docs/windows-readme.txt -DLINE_ENDS=CRLF
            -DOUTPUT=${zip_texts}/README.TXT -P ${PROJECT_SOURCE_DIR}/cmake/make_text_file.cmake
    COMMAND ${CMAKE_COMMAND} -DTEXT=${PROJECT_SOURCE_DIR}/LICENSE -DLINE_ENDS=CRLF
            -DOUTPUT=${zip_texts}/LICENSE.TXT -P ${PROJECT_SOURCE_DIR}/cmake/make_text_file.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt ${PROJECT_SOURCE_DIR}/LICENSE
            ${PROJECT_SOURCE_DIR}/cmake/make_text_file.cmake
    VERBATIM)
  add_custom_target(zip_texts ALL DEPENDS ${zip_texts}/README.TXT ${zip_texts}/LICENSE.TXT)
  install(PROGRAMS ${disk}/INSTALL.EXE ${disk}/SELMASK.EXE DESTINATION .)
  install(FILES ${disk}/SELMASK.DOC ${disk}/INSTALL.NFO ${zip_texts}/README.TXT ${zip_texts}/LICENSE.TXT
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
else()
  # The programs; the installer under a name that cannot clash with the
  # system's own install(1) (it keeps its DOS name on the installation
  # disk). Manual pages and the change log compressed, as Debian has them.
  install(TARGETS selmask RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS $<TARGET_FILE:install_program> DESTINATION ${CMAKE_INSTALL_BINDIR}
          RENAME selmask-install)
  set(compressed ${CMAKE_BINARY_DIR}/compressed)
  set(compressed_files "")
  # compress(SOURCE NAME): ${compressed}/NAME.gz made from SOURCE.
  function(compress source name)
    add_custom_command(OUTPUT ${compressed}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${compressed}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${compressed}/${name}.gz
              -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
      VERBATIM)
    set(compressed_files ${compressed_files} ${compressed}/${name}.gz PARENT_SCOPE)
  endfunction()
  compress(${PROJECT_SOURCE_DIR}/docs/selmask.1 selmask.1)
  compress(${PROJECT_SOURCE_DIR}/docs/selmask-install.1 selmask-install.1)
  # The change log as Debian keeps a native package's.
  add_custom_command(OUTPUT ${compressed}/changelog
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md "-DMAINTAINER=${SELMASK_MAINTAINER}"
            -DOUTPUT=${compressed}/changelog -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    VERBATIM)
  compress(${compressed}/changelog changelog)
  add_custom_target(compressed_documents ALL DEPENDS ${compressed_files})
  install(FILES ${compressed}/selmask.1.gz ${compressed}/selmask-install.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The copyright file in Debian's form, saying what LICENSE says.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license}")
  set(copyright_holder ${CMAKE_MATCH_1})
  string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" license_text "${license}")
  string(REGEX REPLACE "\n$" "" license_text "${license_text}")
  string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
  string(REPLACE "\n" "\n " license_text "${license_text}")
  file(WRITE ${CMAKE_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: selmask

Files: *
Copyright: ${copyright_holder}
License: Expat
 ${license_text}
")
  install(FILES ${disk}/SELMASK.DOC ${disk}/INSTALL.NFO README.md ${compressed}/changelog.gz
          ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The installation disk for this architecture, as a folder and as a
  # floppy image, for selmask-install to be run from.
  set(disk_destination lib/selmask)
  install(PROGRAMS ${disk}/INSTALL.EXE ${disk}/SELMASK.EXE DESTINATION ${disk_destination}/install-disk)
  install(FILES ${disk}/SELMASK.DOC ${disk}/INSTALL.NFO DESTINATION ${disk_destination}/install-disk)
  if(NOT SELMASK_SANITIZE)
    install(FILES ${CMAKE_BINARY_DIR}/install-disk.img DESTINATION ${disk_destination})
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${SELMASK_PACKAGE_SYSTEM})
endif()

set(CPACK_PACKAGE_NAME selmask)
set(CPACK_PACKAGE_VENDOR "The selmask authors")
set(CPACK_PACKAGE_CONTACT ${SELMASK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "change the file mask of the MS-DOS editor's File Open dialog")
set(CPACK_PACKAGE_DESCRIPTION "selmask patches the MS-DOS editor's QBASIC.EXE so that its File Open
dialog lists another mask than *.TXT, keeping the untouched file as
QBASIC.BAK. selmask-install sets it up on a DOS drive from its
installation disk, kept in /usr/lib/selmask. DOS drives are host
folders or FAT disk images.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_SYSTEM_NAME ${SELMASK_PACKAGE_SYSTEM})

set(CPACK_SOURCE_GENERATOR TGZ)
# The archive holds the source tree without git's files, the build folders
# and the demo drive (as .gitignore has them). The patterns are regular
# expressions, written into CPack's configuration as text.
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_pattern "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_pattern}/\\\\.git(/|$)" "^${source_pattern}/build[^/]*/"
    "^${source_pattern}/demo/" "\\\\.swp$")
include(CPack)
