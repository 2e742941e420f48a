#include "disk_layout.h"

#include <cstring>

#include "block_device.h"
#include "byte_order.h"

namespace fat {
namespace {

constexpr uint64_t vhd_footer_size = 512;
constexpr uint32_t vhd_fixed_disk = 2;

// The disk's length without a VHD footer; false when the footer is that
// of a VHD kind whose data does not lie flat in the file.
bool disk_length(BlockDevice& device, uint64_t* length, std::string* reason) {
  uint64_t size = device.size();
  *length = size;
  if (size < vhd_footer_size) return true;
  uint8_t footer[vhd_footer_size];
  if (!device.read(size - vhd_footer_size, footer, sizeof footer)) {
    *reason = "cannot read the image";
    return false;
  }
  if (std::memcmp(footer, "conectix", 8) != 0) return true;
  if (be32(footer + 60) != vhd_fixed_disk) {
    *reason = "a VHD that is not of fixed size (only fixed VHDs can be used)";
    return false;
  }
  *length = size - vhd_footer_size;
  return true;
}

bool fat_partition_type(uint8_t type) {
  switch (type & 0xEF) {  // the hidden variants differ in bit 4
    case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool locate_volume(BlockDevice& device, unsigned partition, Geometry* geometry, std::string* reason) {
  uint64_t length = 0;
  if (!disk_length(device, &length, reason)) return false;
  if (length == 0) {
    *reason = "the image is empty";
    return false;
  }
  uint8_t sector[512];
  if (length < sizeof sector || !device.read(0, sector, sizeof sector)) {
    *reason = "the image is too short to hold a boot sector";
    return false;
  }
  if (looks_like_boot_sector(sector)) {
    if (partition != 0) {
      *reason = "the image has no partition table, so no partition " + std::to_string(partition);
      return false;
    }
    return read_geometry(device, 0, length, geometry, reason);
  }
  if (sector[510] != 0x55 || sector[511] != 0xAA) {
    *reason = "no FAT file system (neither a FAT boot sector nor a partition table)";
    return false;
  }
  for (unsigned index = 1; index <= 4; ++index) {
    const uint8_t* entry = sector + 446 + (index - 1) * 16;
    uint8_t type = entry[4];
    uint64_t start = static_cast<uint64_t>(le32(entry + 8)) * 512;
    uint64_t size = static_cast<uint64_t>(le32(entry + 12)) * 512;
    if (partition != 0 && index != partition) continue;
    if (type == 0 || size == 0) {
      if (partition != 0) break;
      continue;
    }
    if (partition == 0 && !fat_partition_type(type)) continue;
    if (start == 0 || start > length || size > length - start) {
      *reason = "the image is truncated: partition " + std::to_string(index) + " ends past its end";
      return false;
    }
    return read_geometry(device, start, size, geometry, reason);
  }
  *reason = partition != 0 ? "the partition table has no partition " + std::to_string(partition)
                           : "no FAT file system (the partition table has no FAT partition)";
  return false;
}

bool split_image_name(const std::string& text, std::string* path, unsigned* partition) {
  size_t colon = text.rfind(':');
  *path = text;
  *partition = 0;
  if (colon == std::string::npos || colon + 1 == text.size() || colon == 0) return true;
  for (size_t i = colon + 1; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return true;
  if (text.size() - colon - 1 > 1) return false;
  unsigned number = static_cast<unsigned>(text[colon + 1] - '0');
  if (number < 1 || number > 4) return false;
  *path = text.substr(0, colon);
  *partition = number;
  return true;
}

}  // namespace fat
