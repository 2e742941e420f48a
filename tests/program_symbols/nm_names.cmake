# nm_names(out files options types): the names of the symbols that nm,
# with options (--defined-only, --undefined-only, --extern-only), lists for
# files with a type letter that matches types, into out.
function(nm_names out files options types)
  execute_process(COMMAND ${NM} ${options} ${files}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} cannot read ${files}")
  endif()
  # An undefined symbol has no address before its type.
  string(REGEX MATCHALL "[0-9a-f]* ${types} [^\n]+" lines "${listing}")
  set(names)
  foreach(line ${lines})
    string(REGEX REPLACE "^[0-9a-f]* ${types} " "" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
