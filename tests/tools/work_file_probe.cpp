// Writes one work file through the DOS layer, as a second run would: opens
// the DOS name argv[1] with dos_create_work_file (drives from the
// environment), writes argv[2] into it, commits and closes it. Status 0
// when written, 2 when the work file was refused.
#include <cstring>

#include "dos.h"

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  DosFile* work = dos_create_work_file(argv[1], "wb");
  if (work == nullptr) return 2;
  size_t length = std::strlen(argv[2]);
  bool written = dos_fwrite(argv[2], 1, length, work) == length && dos_fcommit(work) == 0;
  return dos_fclose(work) == 0 && written ? 0 : 1;
}
