# Writes the installer's manifest source. Run at build time with PROGRAM
# and DOCUMENT (the installation disk's SELMASK.EXE and SELMASK.DOC) and
# OUTPUT (the source).
# The file is rewritten only when its contents change, so an unchanged
# program does not rebuild the installer.
if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "The selmask program ${PROGRAM} has not been built")
endif()
file(SIZE "${PROGRAM}" program_bytes)
if(EXISTS "${DOCUMENT}")
  file(SIZE "${DOCUMENT}" document_bytes)
else()
  message(WARNING "${DOCUMENT} does not exist yet: the manifest counts SELMASK.EXE only")
  set(document_bytes 0)
endif()
math(EXPR required_bytes "${program_bytes} + ${document_bytes}")
if(required_bytes GREATER 4294967295)
  message(FATAL_ERROR "The files to install are larger than 4 GiB")
endif()

set(contents "// Written by the build (install/make_manifest.cmake); do not edit.
// SELMASK.EXE ${program_bytes} bytes, SELMASK.DOC ${document_bytes} bytes.
#include \"install.h\"

namespace {
const char* const manifest_files[] = {\"SELMASK.EXE\", \"SELMASK.DOC\"};
}  // namespace

const InstallManifestRecord InstallManifest = {
    \"SELMASK\", \"C:\\\\KESTOR\", ${required_bytes}u, 2, manifest_files};
")
set(old_contents "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old_contents)
endif()
if(NOT old_contents STREQUAL contents)
  file(WRITE "${OUTPUT}" "${contents}")
endif()
