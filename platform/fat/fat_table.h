// The file allocation table, held in memory as the bytes of its first
// copy. Changes mark their sectors dirty; flush writes the dirty sectors
// to every copy in turn, the first copy completely before the second.
// Chains are followed with a step bound, so a loop or a link outside the
// volume is reported as damage and never followed further.
#pragma once
#include <cstdint>
#include <vector>

#include "geometry.h"

namespace fat {

class BlockDevice;

class FatTable {
 public:
  // The most clusters a volume may have: the table is held in memory
  // whole, so a boot sector claiming more (a hostile image can claim 268
  // million, a FAT of 1 GiB) is refused before anything is read. 8 Mi
  // clusters is a FAT32 table of 32 MiB, a volume of 256 GiB with 32 KiB
  // clusters or 32 GiB with 4 KiB ones.
  static constexpr uint32_t max_clusters = 8u << 20;

  bool load(BlockDevice& device, const Geometry& geometry);

  uint32_t get(uint32_t cluster) const;
  void set(uint32_t cluster, uint32_t value);
  bool is_end(uint32_t value) const { return value >= end_mark_ - 7; }  // 0x?FF8 ..
  uint32_t end_mark() const { return end_mark_; }

  // The whole chain from first (0 is the empty chain); false when it loops
  // or leaves the volume.
  bool chain(uint32_t first, std::vector<uint32_t>* clusters) const;

  // A free cluster, looked for from near (the cluster after a file's last,
  // so files stay contiguous) and then from the start; 0 when the volume
  // is full. The cluster is marked as the end of a chain.
  uint32_t allocate(uint32_t near);
  void release(uint32_t cluster);
  uint32_t free_clusters() const { return free_; }
  uint32_t next_free_hint() const { return hint_; }

  // Whether the device's first copy still holds the table as it was
  // loaded, whatever has changed in memory since.
  bool unchanged_on(BlockDevice& device) const;

  bool dirty() const;
  // Writes the changed sectors to each copy in turn; the table is clean
  // afterwards only if every write succeeded.
  bool flush(BlockDevice& device);

 private:
  void mark_dirty(uint64_t byte);
  Geometry geometry_;
  uint32_t sectors_ = 0;  // held in memory, from the start of each copy
  std::vector<uint8_t> bytes_;
  std::vector<bool> dirty_sectors_;
  uint32_t end_mark_ = 0;
  uint32_t free_ = 0;
  uint32_t hint_ = 2;
  uint64_t loaded_digest_ = 0;  // of the bytes as they were loaded
};

}  // namespace fat
