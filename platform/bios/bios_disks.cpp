// The BIOS view of the floppy drives: A: and B: are floppies when mapped,
// and a mapped floppy whose host directory is missing has no disk in it
// (a floppy drive on an image always has one).
#include <sys/stat.h>

#include "bios.h"
#include "dos_drives.h"

uint16_t bios_equipment() {
  const dos::State& s = dos::state();
  int floppies = (s.drives[0].mapped ? 1 : 0) + (s.drives[1].mapped ? 1 : 0);
  if (floppies == 0) return 0;
  return static_cast<uint16_t>(0x0001 | ((floppies - 1) << 6));
}

int bios_disk_status(int drive) {
  constexpr int not_ready = 0x80;
  if (drive != 0 && drive != 1) return not_ready;
  const dos::Drive& floppy = dos::state().drives[drive];
  if (!floppy.mapped) return not_ready;
  if (floppy.image) return 0;  // a floppy image is a disk in the drive
  struct stat st;
  if (stat(floppy.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return not_ready;
  return 0;
}
