// Reads and writes of an open file go straight to its clusters, a run of
// adjacent clusters in one transfer; the FAT and the entry follow at flush.
#include <algorithm>
#include <cstring>

#include "open_file.h"
#include "volume.h"

namespace fat {
namespace {

constexpr uint64_t max_file_size = 0xFFFFFFFF;

}  // namespace

File::~File() {
  if (writable_) flush();
}

uint64_t File::length() const { return state_->entry.size; }

int64_t File::read(void* buffer, size_t size) {
  OpenFile& open = *state_;
  if (open.damaged || open.gone) return -1;
  if (position_ >= open.entry.size) return 0;
  uint64_t want = std::min<uint64_t>(size, open.entry.size - position_);
  const Geometry& g = volume_.geometry_;
  uint32_t bpc = g.bytes_per_cluster();
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  while (done < want) {
    uint64_t at = position_ + done;
    size_t k = static_cast<size_t>(at / bpc);
    size_t run = 1;
    while (k + run < open.chain.size() && open.chain[k + run] == open.chain[k] + run &&
           run * bpc - at % bpc < want - done)
      ++run;
    uint64_t part = std::min<uint64_t>(want - done, run * bpc - at % bpc);
    if (!volume_.device_->read(g.cluster_offset(open.chain[k]) + at % bpc, out + done, part)) return -1;
    done += part;
  }
  position_ += done;
  return static_cast<int64_t>(done);
}

bool File::grow_chain(uint64_t bytes) {
  OpenFile& open = *state_;
  uint32_t bpc = volume_.geometry_.bytes_per_cluster();
  uint64_t needed = (bytes + bpc - 1) / bpc;
  while (open.chain.size() < needed) {
    uint32_t cluster = volume_.fat_.allocate(open.chain.empty() ? 0 : open.chain.back() + 1);
    if (cluster == 0) return false;
    if (open.chain.empty())
      open.entry.first_cluster = cluster;
    else
      volume_.fat_.set(open.chain.back(), cluster);
    open.chain.push_back(cluster);
    open.entry_dirty = true;
  }
  return true;
}

int64_t File::write(const void* buffer, size_t size) {
  OpenFile& open = *state_;
  if (!writable_ || open.damaged || open.gone) return -1;
  if (size == 0) return 0;
  const Geometry& g = volume_.geometry_;
  uint32_t bpc = g.bytes_per_cluster();
  uint64_t start = std::min<uint64_t>(position_, open.entry.size);  // a gap is filled with zeros
  uint64_t end = std::min<uint64_t>(position_ + size, max_file_size);
  if (end <= position_) return 0;
  if (!grow_chain(end)) end = std::min<uint64_t>(end, open.chain.size() * static_cast<uint64_t>(bpc));
  if (end <= position_) return 0;
  std::vector<uint8_t> zeros;
  if (start < position_) zeros.assign(position_ - start, 0);
  const auto* in = static_cast<const uint8_t*>(buffer);
  uint64_t done = start;
  while (done < end) {
    size_t k = static_cast<size_t>(done / bpc);
    size_t run = 1;
    while (k + run < open.chain.size() && open.chain[k + run] == open.chain[k] + run &&
           run * bpc - done % bpc < end - done)
      ++run;
    uint64_t part = std::min<uint64_t>(end - done, run * bpc - done % bpc);
    // One transfer never mixes the zero gap with the caller's bytes.
    const uint8_t* from;
    if (done < position_) {
      part = std::min<uint64_t>(part, position_ - done);
      from = zeros.data() + (done - start);
    } else {
      from = in + (done - position_);
    }
    if (!volume_.device_->write(g.cluster_offset(open.chain[k]) + done % bpc, from, part)) return -1;
    done += part;
  }
  int64_t written = static_cast<int64_t>(end - position_);
  position_ = end;
  if (end > open.entry.size) open.entry.size = static_cast<uint32_t>(end);
  dos_now(&open.entry.date, &open.entry.time);
  open.entry_dirty = true;
  return written;
}

Status File::truncate(uint64_t length) {
  OpenFile& open = *state_;
  if (!writable_) return Status::access_denied;
  if (open.damaged || open.gone) return Status::damaged;
  if (length > max_file_size) return Status::disk_full;
  if (length > open.entry.size) {
    uint64_t keep = position_;
    std::vector<uint8_t> zeros(length - open.entry.size, 0);
    position_ = open.entry.size;
    int64_t put = write(zeros.data(), zeros.size());
    position_ = keep;
    return put == static_cast<int64_t>(zeros.size()) ? Status::ok : Status::disk_full;
  }
  if (length == open.entry.size) return Status::ok;
  // Everything pending first. Then the entry lets go of the chain, the
  // FAT is cut, and the entry takes the shortened chain: a stop in between
  // leaves lost clusters, never an entry whose length and chain disagree.
  Status status = volume_.write_metadata(false);
  if (status != Status::ok) return status;
  uint32_t bpc = volume_.geometry_.bytes_per_cluster();
  size_t keep = static_cast<size_t>((length + bpc - 1) / bpc);
  DirEntry shortened = open.entry;
  shortened.size = static_cast<uint32_t>(length);
  if (keep == 0) shortened.first_cluster = 0;
  dos_now(&shortened.date, &shortened.time);
  open.entry.first_cluster = 0;
  open.entry.size = 0;
  if (!volume_.write_entry_of(open) || !volume_.device_->sync()) return Status::io_error;
  if (keep > 0) volume_.fat_.set(open.chain[keep - 1], volume_.fat_.end_mark());
  for (size_t i = keep; i < open.chain.size(); ++i) volume_.fat_.release(open.chain[i]);
  open.chain.resize(keep);
  open.entry = shortened;
  open.entry_dirty = keep > 0;
  return volume_.write_metadata(false);
}

Status File::flush() {
  if (!writable_) return Status::ok;
  return volume_.write_metadata(false);
}

Status File::commit() {
  if (!writable_) return Status::ok;
  return volume_.write_metadata(true);
}

}  // namespace fat
