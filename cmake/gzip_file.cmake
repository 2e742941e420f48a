# Writes OUTPUT, INPUT compressed as Debian keeps its manual pages and
# change logs (gzip -9n: no name, no time, so the same bytes every build).
execute_process(COMMAND gzip -9nc "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot compress ${INPUT}")
endif()
