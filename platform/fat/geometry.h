// Where the parts of one FAT volume lie on its device, read from the boot
// sector and checked so that every offset computed from it is inside the
// volume.
#pragma once
#include <cstdint>
#include <string>

namespace fat {

enum class FatType { fat12, fat16, fat32 };

struct Geometry {
  uint64_t volume_offset = 0;  // byte offset of the boot sector
  uint32_t bytes_per_sector = 0;
  uint32_t sectors_per_cluster = 0;
  uint32_t reserved_sectors = 0;
  uint32_t fat_count = 0;
  uint32_t root_entries = 0;  // FAT12/16: the fixed root directory's slots
  uint32_t total_sectors = 0;
  uint32_t fat_sectors = 0;  // of one copy
  uint32_t cluster_count = 0;  // data clusters, numbered 2 .. cluster_count + 1
  uint32_t root_cluster = 0;  // FAT32
  uint32_t fsinfo_sector = 0;  // FAT32; 0 when there is none
  FatType type = FatType::fat12;

  uint32_t bytes_per_cluster() const { return bytes_per_sector * sectors_per_cluster; }
  uint64_t sector_offset(uint64_t sector) const { return volume_offset + sector * bytes_per_sector; }
  uint64_t fat_offset(uint32_t copy) const {
    return sector_offset(reserved_sectors + static_cast<uint64_t>(copy) * fat_sectors);
  }
  uint64_t root_offset() const { return fat_offset(fat_count); }
  uint32_t root_sectors() const { return (root_entries * 32 + bytes_per_sector - 1) / bytes_per_sector; }
  uint64_t data_offset() const { return root_offset() + static_cast<uint64_t>(root_sectors()) * bytes_per_sector; }
  uint64_t cluster_offset(uint32_t cluster) const {
    return data_offset() + static_cast<uint64_t>(cluster - 2) * bytes_per_cluster();
  }
  bool valid_cluster(uint32_t cluster) const { return cluster >= 2 && cluster - 2 < cluster_count; }
};

// Reads the boot sector at offset (at most available bytes of volume from
// there). False with *reason when it is no FAT boot sector or describes an
// impossible or truncated volume.
class BlockDevice;
bool read_geometry(BlockDevice& device, uint64_t offset, uint64_t available, Geometry* geometry,
                   std::string* reason);

// Whether a sector starts like a FAT boot sector (a jump and a plausible
// sector size), so that a partition table is not taken for one.
bool looks_like_boot_sector(const uint8_t* sector);

}  // namespace fat
