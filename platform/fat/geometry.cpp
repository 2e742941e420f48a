#include "geometry.h"

#include <cstring>

#include "block_device.h"
#include "byte_order.h"

namespace fat {
namespace {

bool power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Cluster counts that decide the FAT type, as every FAT driver counts.
constexpr uint32_t fat12_limit = 4085;
constexpr uint32_t fat16_limit = 65525;
constexpr uint32_t fat32_max_clusters = 0x0FFFFFF5 - 2;

}  // namespace

bool looks_like_boot_sector(const uint8_t* sector) {
  bool jump = (sector[0] == 0xEB && sector[2] == 0x90) || sector[0] == 0xE9;
  uint32_t bytes_per_sector = le16(sector + 11);
  return jump && power_of_two(bytes_per_sector) && bytes_per_sector >= 512 && bytes_per_sector <= 4096;
}

bool read_geometry(BlockDevice& device, uint64_t offset, uint64_t available, Geometry* g,
                   std::string* reason) {
  uint8_t sector[512];
  if (available < sizeof sector || !device.read(offset, sector, sizeof sector)) {
    *reason = "the image is too short to hold a boot sector";
    return false;
  }
  if (!looks_like_boot_sector(sector)) {
    *reason = "no FAT file system (the boot sector is not a FAT boot sector)";
    return false;
  }
  Geometry r;
  r.volume_offset = offset;
  r.bytes_per_sector = le16(sector + 11);
  r.sectors_per_cluster = sector[13];
  r.reserved_sectors = le16(sector + 14);
  r.fat_count = sector[16];
  r.root_entries = le16(sector + 17);
  r.total_sectors = le16(sector + 19) != 0 ? le16(sector + 19) : le32(sector + 32);
  uint32_t fat16_sectors = le16(sector + 22);
  r.fat_sectors = fat16_sectors != 0 ? fat16_sectors : le32(sector + 36);
  if (!power_of_two(r.sectors_per_cluster) || r.bytes_per_cluster() > 64 * 1024 ||
      r.reserved_sectors == 0 || r.fat_count == 0 || r.fat_count > 4 || r.fat_sectors == 0 ||
      r.total_sectors == 0 || sector[21] < 0xF0) {
    *reason = "impossible geometry in the boot sector";
    return false;
  }
  uint64_t meta = r.reserved_sectors + static_cast<uint64_t>(r.fat_count) * r.fat_sectors + r.root_sectors();
  if (meta >= r.total_sectors) {
    *reason = "impossible geometry in the boot sector (no room for data)";
    return false;
  }
  uint64_t clusters = (r.total_sectors - meta) / r.sectors_per_cluster;
  if (clusters == 0 || clusters > fat32_max_clusters) {
    *reason = "impossible geometry in the boot sector (cluster count)";
    return false;
  }
  r.cluster_count = static_cast<uint32_t>(clusters);
  r.type = clusters < fat12_limit ? FatType::fat12 : clusters < fat16_limit ? FatType::fat16 : FatType::fat32;
  uint64_t entries = static_cast<uint64_t>(r.cluster_count) + 2;
  uint64_t fat_bytes = r.type == FatType::fat12 ? (entries * 3 + 1) / 2
                       : r.type == FatType::fat16 ? entries * 2
                                                  : entries * 4;
  bool fat32 = r.type == FatType::fat32;
  if (fat_bytes > static_cast<uint64_t>(r.fat_sectors) * r.bytes_per_sector ||
      (fat32 && (r.root_entries != 0 || fat16_sectors != 0)) || (!fat32 && r.root_entries == 0)) {
    *reason = "impossible geometry in the boot sector (FAT size or root directory)";
    return false;
  }
  if (fat32) {
    r.root_cluster = le32(sector + 44);
    if (!r.valid_cluster(r.root_cluster)) {
      *reason = "impossible geometry in the boot sector (root directory cluster)";
      return false;
    }
    uint32_t fsinfo = le16(sector + 48);
    r.fsinfo_sector = fsinfo != 0 && fsinfo != 0xFFFF && fsinfo < r.reserved_sectors ? fsinfo : 0;
  }
  if (static_cast<uint64_t>(r.total_sectors) * r.bytes_per_sector > available) {
    *reason = "the image is truncated: shorter than its file system";
    return false;
  }
  *g = r;
  return true;
}

}  // namespace fat
