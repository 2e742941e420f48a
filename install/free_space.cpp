// The free bytes of a DOS drive, as the installer checks them before it
// copies anything.
#include "dos.h"
#include "install.h"
#include "message_box.h"

int32_t free_disk_space(int drive) {
  DosDiskFree space{};
  dos_disk_free(drive, &space);
  if (space.sectors_per_cluster == 0xFFFF) {
    message_box(2, "!! Fatal Error !!\n\nUnable to get the free space for hard drive.", 1);
    exit_installer();
  }
  // The product is formed in double, so it cannot wrap, then truncated to
  // 32 bits as the free-space figure is kept.
  double bytes = static_cast<double>(space.bytes_per_sector) * space.sectors_per_cluster *
                 space.available_clusters;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(bytes)));
}
