# Lays out the installation disk in DISK: INSTALL.EXE (the installer),
# SELMASK.EXE (the selmask program), SELMASK.DOC and INSTALL.NFO. Run at
# build time; files are copied only when they changed.
file(MAKE_DIRECTORY "${DISK}")
file(COPY_FILE "${INSTALLER}" "${DISK}/INSTALL.EXE" ONLY_IF_DIFFERENT)
file(COPY_FILE "${PROGRAM}" "${DISK}/SELMASK.EXE" ONLY_IF_DIFFERENT)
file(COPY_FILE "${NOTES}" "${DISK}/INSTALL.NFO" ONLY_IF_DIFFERENT)
if(EXISTS "${DOCUMENT}")
  file(COPY_FILE "${DOCUMENT}" "${DISK}/SELMASK.DOC" ONLY_IF_DIFFERENT)
else()
  message(WARNING "${DOCUMENT} does not exist yet: the disk has no SELMASK.DOC")
endif()
