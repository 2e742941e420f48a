# The release's version is the project's: the newest entry of the change
# log and the manual pages' headers name VERSION. Run as a test with
# VERSION and SOURCE_DIR.
set(faults "")
file(STRINGS "${SOURCE_DIR}/CHANGELOG.md" headings REGEX "^## ")
list(GET headings 0 newest)
if(NOT newest MATCHES "^## ${VERSION} ")
  list(APPEND faults "CHANGELOG.md begins with \"${newest}\"")
endif()
foreach(page docs/selmask.1 docs/selmask-install.1)
  file(STRINGS "${SOURCE_DIR}/${page}" header REGEX "^\\.TH ")
  if(NOT header MATCHES "\"selmask ${VERSION}\"")
    list(APPEND faults "${page} has ${header}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "; " text)
  message(FATAL_ERROR "not version ${VERSION}: ${text}")
endif()
