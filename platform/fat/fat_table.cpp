#include "fat_table.h"

#include <algorithm>

#include "block_device.h"
#include "byte_order.h"

namespace fat {

namespace {

// FNV-1a, 64 bits, continued from digest.
uint64_t digest_of(const uint8_t* bytes, size_t size, uint64_t digest = 0xcbf29ce484222325ull) {
  for (size_t i = 0; i < size; ++i) digest = (digest ^ bytes[i]) * 0x100000001b3ull;
  return digest;
}

}  // namespace

bool FatTable::load(BlockDevice& device, const Geometry& geometry) {
  geometry_ = geometry;
  // Only the sectors that hold entries of the volume's clusters: a FAT
  // may be declared larger than its clusters need.
  uint64_t entries = static_cast<uint64_t>(geometry.cluster_count) + 2;
  uint64_t bytes = geometry.type == FatType::fat12 ? (entries * 3 + 1) / 2
                   : geometry.type == FatType::fat16 ? entries * 2
                                                     : entries * 4;
  sectors_ = static_cast<uint32_t>((bytes + geometry.bytes_per_sector - 1) / geometry.bytes_per_sector);
  bytes_.assign(static_cast<size_t>(sectors_) * geometry.bytes_per_sector, 0);
  dirty_sectors_.assign(sectors_, false);
  end_mark_ = geometry.type == FatType::fat12 ? 0xFFF : geometry.type == FatType::fat16 ? 0xFFFF : 0x0FFFFFFF;
  if (!device.read(geometry.fat_offset(0), bytes_.data(), bytes_.size())) return false;
  loaded_digest_ = digest_of(bytes_.data(), bytes_.size());
  free_ = 0;
  for (uint32_t c = 2; c - 2 < geometry.cluster_count; ++c)
    if (get(c) == 0) ++free_;
  return true;
}

uint32_t FatTable::get(uint32_t cluster) const {
  switch (geometry_.type) {
    case FatType::fat12: {
      size_t at = cluster + cluster / 2;
      uint32_t pair = le16(&bytes_[at]);
      return cluster & 1 ? pair >> 4 : pair & 0xFFF;
    }
    case FatType::fat16:
      return le16(&bytes_[static_cast<size_t>(cluster) * 2]);
    case FatType::fat32:
      return le32(&bytes_[static_cast<size_t>(cluster) * 4]) & 0x0FFFFFFF;
  }
  return 0;
}

void FatTable::set(uint32_t cluster, uint32_t value) {
  uint32_t old = get(cluster);
  if (old == 0 && value != 0) --free_;
  if (old != 0 && value == 0) ++free_;
  switch (geometry_.type) {
    case FatType::fat12: {
      size_t at = cluster + cluster / 2;
      uint32_t pair = le16(&bytes_[at]);
      pair = cluster & 1 ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0xFFF);
      put_le16(&bytes_[at], pair);
      mark_dirty(at);
      mark_dirty(at + 1);
      break;
    }
    case FatType::fat16:
      put_le16(&bytes_[static_cast<size_t>(cluster) * 2], value);
      mark_dirty(static_cast<uint64_t>(cluster) * 2);
      break;
    case FatType::fat32: {
      uint8_t* p = &bytes_[static_cast<size_t>(cluster) * 4];
      put_le32(p, (le32(p) & 0xF0000000) | (value & 0x0FFFFFFF));  // the top bits are reserved
      mark_dirty(static_cast<uint64_t>(cluster) * 4);
      break;
    }
  }
}

void FatTable::mark_dirty(uint64_t byte) { dirty_sectors_[byte / geometry_.bytes_per_sector] = true; }

bool FatTable::chain(uint32_t first, std::vector<uint32_t>* clusters) const {
  clusters->clear();
  if (first == 0) return true;
  uint32_t cluster = first;
  for (;;) {
    if (!geometry_.valid_cluster(cluster) || clusters->size() >= geometry_.cluster_count) return false;
    clusters->push_back(cluster);
    uint32_t next = get(cluster);
    if (is_end(next)) return true;
    cluster = next;  // free, bad and reserved values fail the range check
    if (next >= end_mark_ - 8) return false;
  }
}

uint32_t FatTable::allocate(uint32_t near) {
  if (free_ == 0) return 0;
  uint32_t start = geometry_.valid_cluster(near) ? near : hint_;
  if (!geometry_.valid_cluster(start)) start = 2;
  uint32_t last = geometry_.cluster_count + 1;
  for (uint32_t c = start; c <= last; ++c)
    if (get(c) == 0) {
      set(c, end_mark_);
      hint_ = c < last ? c + 1 : 2;
      return c;
    }
  for (uint32_t c = 2; c < start; ++c)
    if (get(c) == 0) {
      set(c, end_mark_);
      hint_ = c + 1;
      return c;
    }
  return 0;
}

void FatTable::release(uint32_t cluster) {
  set(cluster, 0);
  if (cluster < hint_) hint_ = cluster;
}

bool FatTable::unchanged_on(BlockDevice& device) const {
  std::vector<uint8_t> piece(std::min<size_t>(bytes_.size(), 1u << 20));
  uint64_t digest = digest_of(nullptr, 0);
  for (size_t at = 0; at < bytes_.size(); at += piece.size()) {
    size_t part = std::min(piece.size(), bytes_.size() - at);
    if (!device.read(geometry_.fat_offset(0) + at, piece.data(), part)) return false;
    digest = digest_of(piece.data(), part, digest);
  }
  return digest == loaded_digest_;
}

bool FatTable::dirty() const { return std::find(dirty_sectors_.begin(), dirty_sectors_.end(), true) != dirty_sectors_.end(); }

bool FatTable::flush(BlockDevice& device) {
  uint32_t bps = geometry_.bytes_per_sector;
  for (uint32_t copy = 0; copy < geometry_.fat_count; ++copy) {
    uint32_t s = 0;
    while (s < sectors_) {
      if (!dirty_sectors_[s]) {
        ++s;
        continue;
      }
      uint32_t run = s;
      while (run < sectors_ && dirty_sectors_[run]) ++run;
      if (!device.write(geometry_.fat_offset(copy) + static_cast<uint64_t>(s) * bps,
                        &bytes_[static_cast<size_t>(s) * bps], static_cast<size_t>(run - s) * bps))
        return false;
      s = run;
    }
  }
  std::fill(dirty_sectors_.begin(), dirty_sectors_.end(), false);
  return true;
}

}  // namespace fat
