// Free disk space as DOS reports it (INT 21h function 36h): clusters of a
// power-of-two number of 512-byte sectors, at most 64 sectors a cluster
// and at most 65535 clusters. A host disk larger than that shows as
// 65535 clusters of 32 KiB (about 2 GiB), so the old 32-bit arithmetic of
// the programs stays correct.
//
// DOS_DISK_FREE_<letter> replaces the host's free space of that drive by a
// number of bytes, for tests that need an exact figure. The cluster size
// is then the smallest that counts the figure in at most 65535 clusters,
// one sector (512 bytes) for anything below 32 MiB, so that a multiple of
// 512 comes out exactly and any other figure is rounded down to whole
// clusters, as DOS would.
#include <cstdlib>
#include <string>

#include "dos.h"
#include "dos_drives.h"
#include "dos_settings.h"
#include "host_files.h"
#include "image_drive.h"

namespace {

constexpr uint64_t sector_bytes = 512;
constexpr uint64_t max_sectors_per_cluster = 64;
constexpr uint64_t max_clusters = 65535;

void set_invalid(DosDiskFree* result) {
  result->available_clusters = 0;
  result->total_clusters = 0;
  result->bytes_per_sector = 0;
  result->sectors_per_cluster = 0xFFFF;
}

// The smallest cluster that counts bytes in at most 65535 clusters.
uint64_t sectors_per_cluster_for(uint64_t bytes) {
  uint64_t sectors = 1;
  while (sectors < max_sectors_per_cluster && bytes / (sector_bytes * sectors) > max_clusters) {
    sectors *= 2;
  }
  return sectors;
}

uint64_t clusters_of(uint64_t bytes, uint64_t sectors) {
  uint64_t clusters = bytes / (sector_bytes * sectors);
  return clusters > max_clusters ? max_clusters : clusters;
}

// DOS_DISK_FREE_<letter> as a number of bytes; false when unset or not a
// plain decimal number (which the start refuses).
bool override_bytes(int drive, uint64_t* bytes) {
  char name[] = "DOS_DISK_FREE_?";
  name[sizeof name - 2] = static_cast<char>('A' + drive);
  std::optional<std::string> text = host::environment(name);
  return text && dos::parse_decimal(*text, bytes);
}

}  // namespace

void dos_disk_free(int drive, DosDiskFree* result) {
  if (result == nullptr) return;
  dos::State& s = dos::state();
  int index = drive == 0 ? s.current : drive - 1;
  if (index < 0 || index >= dos::drive_count || !s.drives[index].mapped) {
    set_invalid(result);
    return;
  }
  if (s.drives[index].image) {
    dos::image_disk_free(*s.drives[index].image, result);
    return;
  }

  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;
  bool host_known = host::disk_space(s.drives[index].root, &total_bytes, &free_bytes);
  uint64_t sectors = 0;
  if (override_bytes(index, &free_bytes)) {
    sectors = sectors_per_cluster_for(free_bytes);
    if (total_bytes < free_bytes) total_bytes = free_bytes;
  } else if (host_known) {
    sectors = sectors_per_cluster_for(total_bytes);
  } else {
    set_invalid(result);  // a drive without its medium
    return;
  }
  result->bytes_per_sector = static_cast<unsigned>(sector_bytes);
  result->sectors_per_cluster = static_cast<unsigned>(sectors);
  result->available_clusters = static_cast<unsigned>(clusters_of(free_bytes, sectors));
  result->total_clusters = static_cast<unsigned>(clusters_of(total_bytes, sectors));
}
