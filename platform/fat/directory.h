// One directory of a FAT volume read into memory: its 32-byte slots and
// where each lies on the device, so that a changed slot is written back
// alone. The fixed root directory of FAT12/16 is one region; other
// directories are cluster chains.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "short_name.h"

namespace fat {

constexpr size_t slot_size = 32;
constexpr uint8_t attr_read_only = 0x01;
constexpr uint8_t attr_volume_label = 0x08;
constexpr uint8_t attr_directory = 0x10;
constexpr uint8_t attr_archive = 0x20;
constexpr uint8_t attr_long_name = 0x0F;
constexpr uint8_t slot_deleted = 0xE5;
constexpr uint8_t slot_end = 0x00;

// The fields of an 8.3 entry that this layer reads and changes; the other
// bytes of a slot (creation time, case flags) are kept as they are.
struct DirEntry {
  ShortName name{};
  uint8_t attributes = 0;
  uint32_t first_cluster = 0;
  uint32_t size = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  bool is_directory() const { return attributes & attr_directory; }
};

DirEntry decode_entry(const uint8_t* slot);
void encode_entry(const DirEntry& entry, uint8_t* slot);

// A new entry's creation date and time and its last-access date, set to
// the write date and time already encoded in the slot (DOS's DIR and
// other systems show the creation date; zero there reads as no date).
void stamp_creation(uint8_t* slot);

// A slot of the kind that names a file or directory (not free, not a
// long-name part, not the volume label).
bool names_file(const uint8_t* slot);

struct Directory {
  uint32_t cluster = 0;  // the first cluster; 0 for the root directory
  std::vector<uint64_t> extents;  // device offset of each region
  uint32_t extent_bytes = 0;
  std::vector<uint8_t> bytes;

  size_t slots() const { return bytes.size() / slot_size; }
  uint8_t* slot(size_t index) { return &bytes[index * slot_size]; }
  const uint8_t* slot(size_t index) const { return &bytes[index * slot_size]; }
  uint64_t slot_offset(size_t index) const {
    uint64_t at = index * slot_size;
    return extents[at / extent_bytes] + at % extent_bytes;
  }
  // The index of the entry of that name, or npos.
  size_t find(const ShortName& name) const;
  // The long-name slots just before index that belong to its entry (their
  // checksum matches), first of them first.
  std::vector<size_t> long_name_slots(size_t index) const;
  // The first free slot, or npos when the directory is full.
  size_t free_slot() const;
  static constexpr size_t npos = static_cast<size_t>(-1);
};

// The DOS date and time fields for now, in local time.
void dos_now(uint16_t* date, uint16_t* time);

}  // namespace fat
