# Writes the installation disk as a 1.44 MB floppy image IMAGE with the
# files of the laid-out disk DISK, by the FAT layer's own writer TOOL.
# The programs go on it without their debugging information (STRIP), which
# alone would not fit on a floppy.
set(stage "${IMAGE}.files")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
set(files "")
foreach(name INSTALL.EXE SELMASK.EXE SELMASK.DOC INSTALL.NFO)
  if(NOT EXISTS "${DISK}/${name}")
    continue()
  endif()
  if(name MATCHES "\\.EXE$" AND STRIP)
    execute_process(COMMAND "${STRIP}" --strip-debug -o "${stage}/${name}" "${DISK}/${name}"
                    RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR "cannot strip ${DISK}/${name}")
    endif()
  else()
    file(COPY_FILE "${DISK}/${name}" "${stage}/${name}")
  endif()
  list(APPEND files "${stage}/${name}")
endforeach()
execute_process(COMMAND "${TOOL}" "${IMAGE}" ${files} RESULT_VARIABLE made)
file(REMOVE_RECURSE "${stage}")
if(NOT made EQUAL 0)
  message(FATAL_ERROR "cannot write ${IMAGE}")
endif()
