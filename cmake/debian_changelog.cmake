# Writes OUTPUT, the change log CHANGELOG (CHANGELOG.md: "## <version>
# (<yyyy-mm-dd>)" and its lines, newest first) in the form Debian keeps a
# native package's change log in, each entry signed by MAINTAINER. Run at
# build time.
file(STRINGS "${CHANGELOG}" lines)
set(text "")
set(version "")
# Ends the entry of the version being read.
macro(end_entry)
  if(version)
    execute_process(COMMAND date -R -u -d "${date}" OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${CHANGELOG}: ${version} has no date that date(1) reads: ${date}")
    endif()
    string(APPEND text "\n -- ${MAINTAINER}  ${stamp}\n\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
    end_entry()
    set(version ${CMAKE_MATCH_1})
    set(date ${CMAKE_MATCH_2})
    string(APPEND text "selmask (${version}) unstable; urgency=medium\n\n")
  elseif(version AND line MATCHES "^- (.*)")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(version AND NOT line STREQUAL "")
    string(APPEND text "  ${line}\n")
  endif()
endforeach()
end_entry()
file(WRITE "${OUTPUT}" "${text}")
