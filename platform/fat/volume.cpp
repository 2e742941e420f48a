#include "volume.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "disk_layout.h"
#include "open_file.h"

namespace fat {
namespace {

constexpr uint32_t fsinfo_lead = 0x41615252;
constexpr uint32_t fsinfo_struct = 0x61417272;
constexpr uint32_t fsinfo_trail = 0xAA550000;
constexpr size_t max_directory_slots = 65536;

std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> names;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find_first_of("\\/", at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!part.empty() && part != ".") {
      names.push_back(part);
    }
    at = end + 1;
  }
  return names;
}

}  // namespace

const char* describe(Status status) {
  switch (status) {
    case Status::ok: return "no error";
    case Status::not_found: return "file not found";
    case Status::path_not_found: return "path not found";
    case Status::exists: return "the name exists";
    case Status::invalid_name: return "not a valid 8.3 name";
    case Status::not_a_directory: return "not a directory";
    case Status::is_a_directory: return "is a directory";
    case Status::access_denied: return "access denied";
    case Status::write_protected: return "the disk is write-protected";
    case Status::disk_full: return "the disk is full";
    case Status::directory_full: return "the root directory is full";
    case Status::damaged: return "the file system is damaged";
    case Status::io_error: return "read or write error";
  }
  return "unknown error";
}

struct Volume::Found {
  bool is_root = false;
  bool leaf_valid = true;  // the last component is an 8.3 name
  ShortName leaf{};
  Directory parent;
  size_t index = Directory::npos;  // of the last component in parent
  DirEntry entry;
  std::vector<uint32_t> ancestors;  // directories from the root to parent
};

Volume::Volume(std::shared_ptr<BlockDevice> device, const Geometry& geometry)
    : device_(std::make_unique<CheckedDevice>(
          std::move(device), [this](BlockDevice& image) { return fat_.unchanged_on(image); })),
      geometry_(geometry) {}

Volume::~Volume() { write_metadata(true); }

std::unique_ptr<Volume> Volume::open(std::shared_ptr<BlockDevice> device, unsigned partition,
                                     std::string* reason) {
  Geometry geometry;
  if (!locate_volume(*device, partition, &geometry, reason)) return nullptr;
  if (geometry.cluster_count > FatTable::max_clusters) {
    *reason = "the file system has " + std::to_string(geometry.cluster_count) +
              " clusters, more than the " + std::to_string(FatTable::max_clusters) + " that can be used";
    return nullptr;
  }
  std::unique_ptr<Volume> volume(new Volume(std::move(device), geometry));
  if (!volume->fat_.load(*volume->device_, geometry)) {
    *reason = "cannot read the FAT";
    return nullptr;
  }
  if (geometry.fsinfo_sector != 0) {
    std::vector<uint8_t> sector(geometry.bytes_per_sector);
    if (volume->device_->read(geometry.sector_offset(geometry.fsinfo_sector), sector.data(), sector.size()) &&
        le32(&sector[0]) == fsinfo_lead && le32(&sector[484]) == fsinfo_struct &&
        le32(&sector[508]) == fsinfo_trail) {
      volume->fsinfo_ = std::move(sector);
      // The hint is brought up to date when the FAT changes, and only
      // then: opening an image writes nothing.
      volume->fsinfo_free_ = volume->fat_.free_clusters();
    }
  }
  Directory root;
  Status status = volume->load_directory(0, &root);
  if (status != Status::ok) {
    *reason = std::string("the root directory cannot be read: ") + describe(status);
    return nullptr;
  }
  return volume;
}

Status Volume::load_directory(uint32_t cluster, Directory* dir) {
  dir->cluster = cluster;
  dir->extents.clear();
  if (cluster == 0 && geometry_.type != FatType::fat32) {
    dir->extents.push_back(geometry_.root_offset());
    dir->extent_bytes = geometry_.root_entries * slot_size;
  } else {
    std::vector<uint32_t> chain;
    if (!fat_.chain(cluster == 0 ? geometry_.root_cluster : cluster, &chain) || chain.empty() ||
        chain.size() * geometry_.bytes_per_cluster() > max_directory_slots * slot_size)
      return Status::damaged;
    for (uint32_t c : chain) dir->extents.push_back(geometry_.cluster_offset(c));
    dir->extent_bytes = geometry_.bytes_per_cluster();
  }
  dir->bytes.assign(dir->extents.size() * dir->extent_bytes, 0);
  for (size_t i = 0; i < dir->extents.size(); ++i)
    if (!device_->read(dir->extents[i], &dir->bytes[i * dir->extent_bytes], dir->extent_bytes))
      return Status::io_error;
  return Status::ok;
}

Status Volume::resolve(std::string_view path, Found* found) {
  std::vector<std::string_view> names = split_path(path);
  found->ancestors = {0};
  if (names.empty()) {
    found->is_root = true;
    return Status::ok;
  }
  uint32_t cluster = 0;
  for (size_t i = 0;; ++i) {
    Status status = load_directory(cluster, &found->parent);
    if (status != Status::ok) return status;
    ShortName name;
    bool valid = make_short_name(names[i], &name) && names[i] != "." && names[i] != "..";
    size_t index = valid ? found->parent.find(name) : Directory::npos;
    if (i + 1 == names.size()) {
      found->leaf_valid = valid;
      found->leaf = name;
      found->index = index;
      if (index != Directory::npos) found->entry = decode_entry(found->parent.slot(index));
      return Status::ok;
    }
    if (index == Directory::npos) return Status::path_not_found;
    DirEntry entry = decode_entry(found->parent.slot(index));
    if (!entry.is_directory()) return Status::path_not_found;
    cluster = entry.first_cluster;
    // A subdirectory that leads back to the root or to one of its own
    // ancestors is a loop.
    if (cluster == 0 || (geometry_.type == FatType::fat32 && cluster == geometry_.root_cluster) ||
        std::find(found->ancestors.begin(), found->ancestors.end(), cluster) != found->ancestors.end())
      return Status::damaged;
    found->ancestors.push_back(cluster);
  }
}

bool Volume::write_slot(const Directory& dir, size_t index) { return write_slots(dir, index, index); }

// Slots first..last in as few writes as their places on the device allow:
// one write when they lie in one cluster, so that a stop never leaves a
// part of a long name without the rest.
bool Volume::write_slots(const Directory& dir, size_t first, size_t last) {
  while (first <= last) {
    size_t end = first;
    while (end < last && dir.slot_offset(end + 1) == dir.slot_offset(end) + slot_size) ++end;
    if (!device_->write(dir.slot_offset(first), dir.slot(first), (end - first + 1) * slot_size)) return false;
    first = end + 1;
  }
  return true;
}

Status Volume::extend_directory(Directory* dir) {
  if (dir->cluster == 0 && geometry_.type != FatType::fat32) return Status::directory_full;
  uint32_t bpc = geometry_.bytes_per_cluster();
  if ((dir->bytes.size() + bpc) / slot_size > max_directory_slots) return Status::directory_full;
  std::vector<uint32_t> chain;
  if (!fat_.chain(dir->cluster == 0 ? geometry_.root_cluster : dir->cluster, &chain) || chain.empty())
    return Status::damaged;
  uint32_t added = fat_.allocate(chain.back() + 1);
  if (added == 0) return Status::disk_full;
  std::vector<uint8_t> zeros(bpc, 0);
  if (!device_->write(geometry_.cluster_offset(added), zeros.data(), bpc)) {
    fat_.release(added);
    return Status::io_error;
  }
  fat_.set(chain.back(), added);
  dir->extents.push_back(geometry_.cluster_offset(added));
  dir->bytes.resize(dir->bytes.size() + bpc, 0);
  return Status::ok;
}

Status Volume::take_slot(Directory* dir, size_t* index) {
  *index = dir->free_slot();
  if (*index == Directory::npos) {
    size_t first_new = dir->slots();
    Status status = extend_directory(dir);
    if (status != Status::ok) return status;
    *index = first_new;
  }
  std::memset(dir->slot(*index), 0, slot_size);
  return Status::ok;
}

// The entry and its long-name parts (which lie just before it) marked
// deleted together.
Status Volume::erase_entry(Directory* dir, size_t index) {
  std::vector<size_t> parts = dir->long_name_slots(index);
  size_t first = parts.empty() ? index : parts.front();
  for (size_t s = first; s <= index; ++s) dir->slot(s)[0] = slot_deleted;
  return write_slots(*dir, first, index) ? Status::ok : Status::io_error;
}

// The long-name parts of an entry whose slot stays where it is (renamed in
// place, or replaced), deleted in the same write as the slot's new
// contents (nullptr: as it is). The parts are found by the checksum of
// the name they were written for, before the slot changes.
Status Volume::rewrite_without_long_name(Directory* dir, size_t index, const uint8_t* contents) {
  std::vector<size_t> parts = dir->long_name_slots(index);
  for (size_t s : parts) dir->slot(s)[0] = slot_deleted;
  if (contents != nullptr) std::memcpy(dir->slot(index), contents, slot_size);
  return write_slots(*dir, parts.empty() ? index : parts.front(), index) ? Status::ok : Status::io_error;
}

bool Volume::write_entry_of(OpenFile& open) {
  uint8_t slot[slot_size];
  if (!device_->read(open.slot_offset, slot, slot_size)) return false;
  encode_entry(open.entry, slot);
  if (!device_->write(open.slot_offset, slot, slot_size)) return false;
  open.entry_dirty = false;
  return true;
}

// The pending changes in the safe order: data is already on the device,
// so sync it, then the FAT, then the entries of files that changed, then
// the FSInfo hint.
Status Volume::write_metadata(bool sync) {
  if (read_only()) return Status::ok;
  if (fat_.dirty()) {
    if (!device_->sync() || !fat_.flush(*device_) || !device_->sync()) return Status::io_error;
  }
  for (auto it = open_files_.begin(); it != open_files_.end();) {
    std::shared_ptr<OpenFile> open = it->second.lock();
    if (!open) {
      it = open_files_.erase(it);
      continue;
    }
    if (open->entry_dirty && !open->gone && !write_entry_of(*open)) return Status::io_error;
    ++it;
  }
  if (!fsinfo_.empty() && fsinfo_free_ != fat_.free_clusters()) {
    if (!device_->sync()) return Status::io_error;
    put_le32(&fsinfo_[488], fat_.free_clusters());
    put_le32(&fsinfo_[492], fat_.next_free_hint());
    if (!device_->write(geometry_.sector_offset(geometry_.fsinfo_sector), fsinfo_.data(), fsinfo_.size()))
      return Status::io_error;
    fsinfo_free_ = fat_.free_clusters();
  }
  if (sync && !device_->sync()) return Status::io_error;
  return Status::ok;
}

// A file's chain, sound only when it also holds the file's length.
bool Volume::file_chain(const DirEntry& entry, std::vector<uint32_t>* chain) const {
  return fat_.chain(entry.first_cluster, chain) &&
         (entry.is_directory() || chain->size() * static_cast<uint64_t>(geometry_.bytes_per_cluster()) >= entry.size);
}

std::shared_ptr<OpenFile> Volume::open_state(const Directory& dir, size_t index, Status* status) {
  uint64_t offset = dir.slot_offset(index);
  auto known = open_files_.find(offset);
  if (known != open_files_.end())
    if (std::shared_ptr<OpenFile> open = known->second.lock()) return open;
  auto open = std::make_shared<OpenFile>();
  open->slot_offset = offset;
  open->entry = decode_entry(dir.slot(index));
  if (!file_chain(open->entry, &open->chain)) open->damaged = true;
  open_files_[offset] = open;
  *status = Status::ok;
  return open;
}

Status Volume::stat(std::string_view path, EntryInfo* info) {
  Found found;
  Status status = resolve(path, &found);
  if (status != Status::ok) return status;
  *info = EntryInfo();
  if (found.is_root) {
    info->attributes = attr_directory;
    return Status::ok;
  }
  if (found.index == Directory::npos) return Status::not_found;
  info->name = display_name(found.entry.name);
  info->attributes = found.entry.attributes;
  info->size = found.entry.size;
  info->date = found.entry.date;
  info->time = found.entry.time;
  return Status::ok;
}

Status Volume::list(std::string_view path, std::vector<EntryInfo>* entries) {
  entries->clear();
  Found found;
  Status status = resolve(path, &found);
  if (status != Status::ok) return status;
  uint32_t cluster = 0;
  if (!found.is_root) {
    if (found.index == Directory::npos) return Status::path_not_found;
    if (!found.entry.is_directory()) return Status::not_a_directory;
    cluster = found.entry.first_cluster;
    if (cluster == 0) return Status::damaged;
  }
  Directory dir;
  status = load_directory(cluster, &dir);
  if (status != Status::ok) return status;
  for (size_t i = 0; i < dir.slots() && dir.slot(i)[0] != slot_end; ++i) {
    if (!names_file(dir.slot(i))) continue;
    DirEntry entry = decode_entry(dir.slot(i));
    entries->push_back({display_name(entry.name), entry.attributes, entry.size, entry.date, entry.time});
  }
  return Status::ok;
}

Status Volume::make_directory(std::string_view path) {
  if (read_only()) return Status::write_protected;
  Status status = write_metadata(false);
  Found found;
  if (status == Status::ok) status = resolve(path, &found);
  if (status != Status::ok) return status;
  if (found.is_root || found.index != Directory::npos) return Status::exists;
  if (!found.leaf_valid) return Status::invalid_name;
  size_t index;
  status = take_slot(&found.parent, &index);
  if (status != Status::ok) return status;
  uint32_t cluster = fat_.allocate(0);
  if (cluster == 0) return Status::disk_full;

  DirEntry entry;
  entry.attributes = attr_directory;
  dos_now(&entry.date, &entry.time);
  std::vector<uint8_t> contents(geometry_.bytes_per_cluster(), 0);
  make_short_name(".", &entry.name);
  entry.first_cluster = cluster;
  encode_entry(entry, &contents[0]);
  stamp_creation(&contents[0]);
  make_short_name("..", &entry.name);
  entry.first_cluster = found.parent.cluster;
  encode_entry(entry, &contents[slot_size]);
  stamp_creation(&contents[slot_size]);
  if (!device_->write(geometry_.cluster_offset(cluster), contents.data(), contents.size())) {
    fat_.release(cluster);
    return Status::io_error;
  }
  // The cluster and the FAT first: a stop before the entry is written
  // leaves a lost cluster, never an entry naming a free one.
  if (!device_->sync() || !fat_.flush(*device_) || !device_->sync()) return Status::io_error;
  entry.name = found.leaf;
  entry.first_cluster = cluster;
  encode_entry(entry, found.parent.slot(index));
  stamp_creation(found.parent.slot(index));
  if (!write_slot(found.parent, index)) return Status::io_error;
  return write_metadata(false);
}

Status Volume::remove(std::string_view path) {
  if (read_only()) return Status::write_protected;
  Status status = write_metadata(false);
  Found found;
  if (status == Status::ok) status = resolve(path, &found);
  if (status != Status::ok) return status;
  if (found.is_root) return Status::access_denied;
  if (found.index == Directory::npos) return Status::not_found;
  if (found.entry.is_directory()) return Status::is_a_directory;
  if (found.entry.attributes & attr_read_only) return Status::access_denied;
  std::vector<uint32_t> chain;
  if (!file_chain(found.entry, &chain)) return Status::damaged;
  // The entry goes first: a stop before the FAT is written leaves lost
  // clusters.
  status = erase_entry(&found.parent, found.index);
  if (status != Status::ok) return status;
  if (!device_->sync()) return Status::io_error;
  auto open = open_files_.find(found.parent.slot_offset(found.index));
  if (open != open_files_.end()) {
    if (auto state = open->second.lock()) state->gone = true;
    open_files_.erase(open);  // the slot may name another file next
  }
  for (uint32_t c : chain) fat_.release(c);
  return write_metadata(false);
}

Status Volume::rename(std::string_view from, std::string_view to) {
  if (read_only()) return Status::write_protected;
  Status status = write_metadata(false);
  Found source, target;
  if (status == Status::ok) status = resolve(from, &source);
  if (status != Status::ok) return status;
  if (source.is_root) return Status::access_denied;
  if (source.index == Directory::npos) return Status::not_found;
  status = resolve(to, &target);
  if (status == Status::not_found) status = Status::path_not_found;
  if (status != Status::ok) return status;
  if (target.is_root || target.index != Directory::npos) return Status::exists;
  if (!target.leaf_valid) return Status::invalid_name;
  bool is_directory = source.entry.is_directory();
  if (is_directory && std::find(target.ancestors.begin(), target.ancestors.end(),
                                source.entry.first_cluster) != target.ancestors.end())
    return Status::access_denied;  // a directory cannot move into itself
  uint64_t old_offset = source.parent.slot_offset(source.index);
  uint64_t new_offset;

  if (source.parent.cluster == target.parent.cluster) {
    // In place: the old long name no longer matches and goes in the same
    // write.
    uint8_t slot[slot_size];
    std::memcpy(slot, source.parent.slot(source.index), slot_size);
    std::copy(target.leaf.begin(), target.leaf.end(), slot);
    slot[12] = 0;  // no lower-case flags for the new name
    status = rewrite_without_long_name(&source.parent, source.index, slot);
    if (status != Status::ok) return status;
    if (!device_->sync()) return Status::io_error;
    new_offset = old_offset;
  } else {
    size_t index;
    status = take_slot(&target.parent, &index);
    if (status == Status::ok) status = write_metadata(false);
    if (status != Status::ok) return status;
    uint8_t* slot = target.parent.slot(index);
    std::memcpy(slot, source.parent.slot(source.index), slot_size);
    std::copy(target.leaf.begin(), target.leaf.end(), slot);
    slot[12] = 0;
    // The new entry first: a stop before the old one is erased leaves two
    // names for one chain, which a checker settles by keeping the data
    // under one of them, where the other order would leave the data in
    // no folder at all. A directory's ".." follows its new entry.
    if (!write_slot(target.parent, index) || !device_->sync()) return Status::io_error;
    if (is_directory) {
      Directory moved;
      if (load_directory(source.entry.first_cluster, &moved) == Status::ok && moved.slots() > 1) {
        ShortName dots;
        make_short_name("..", &dots);
        uint8_t* up = moved.slot(1);
        if (std::equal(dots.begin(), dots.end(), up)) {
          put_le16(up + 20, target.parent.cluster >> 16);
          put_le16(up + 26, target.parent.cluster & 0xFFFF);
          if (!write_slot(moved, 1) || !device_->sync()) return Status::io_error;
        }
      }
    }
    status = erase_entry(&source.parent, source.index);
    if (status != Status::ok) return status;
    if (!device_->sync()) return Status::io_error;
    new_offset = target.parent.slot_offset(index);
  }
  auto open = open_files_.find(old_offset);
  if (open != open_files_.end() && new_offset != old_offset) {
    std::weak_ptr<OpenFile> state = open->second;
    open_files_.erase(open);
    if (auto alive = state.lock()) {
      alive->slot_offset = new_offset;
      alive->entry.name = target.leaf;
      open_files_[new_offset] = state;
    }
  } else if (open != open_files_.end()) {
    if (auto alive = open->second.lock()) alive->entry.name = target.leaf;
  }
  return Status::ok;
}

Status Volume::replace(std::string_view work, std::string_view target_path) {
  if (read_only()) return Status::write_protected;
  Status status = write_metadata(false);
  Found source, target;
  if (status == Status::ok) status = resolve(work, &source);
  if (status != Status::ok) return status;
  if (source.is_root) return Status::access_denied;
  if (source.index == Directory::npos) return Status::not_found;
  status = resolve(target_path, &target);
  if (status != Status::ok && status != Status::not_found) return status;
  if (target.is_root) return Status::access_denied;
  if (target.index == Directory::npos) return rename(work, target_path);
  if (source.entry.is_directory() || target.entry.is_directory()) return Status::is_a_directory;
  if (target.entry.attributes & attr_read_only) return Status::access_denied;
  uint64_t work_offset = source.parent.slot_offset(source.index);
  uint64_t target_offset = target.parent.slot_offset(target.index);
  if (work_offset == target_offset) return Status::ok;
  std::vector<uint32_t> old_chain, new_chain;
  if (!file_chain(target.entry, &old_chain) || !file_chain(source.entry, &new_chain))
    return Status::damaged;

  // 1. The work file's entry goes: its chain is, for a moment, lost
  //    clusters, while the target still holds its old content under its
  //    8.3 name (its long name goes too: it named the old file).
  status = rewrite_without_long_name(&target.parent, target.index, nullptr);
  if (status == Status::ok) status = erase_entry(&source.parent, source.index);
  if (status != Status::ok) return status;
  if (!device_->sync()) return Status::io_error;
  // 2. One slot write switches the target's name to the new chain.
  DirEntry entry = target.entry;
  entry.first_cluster = source.entry.first_cluster;
  entry.size = source.entry.size;
  entry.attributes = source.entry.attributes;
  entry.date = source.entry.date;
  entry.time = source.entry.time;
  encode_entry(entry, target.parent.slot(target.index));
  if (!write_slot(target.parent, target.index) || !device_->sync()) return Status::io_error;
  // 3. Only now are the old clusters freed.
  for (uint32_t c : old_chain) fat_.release(c);

  auto displaced = open_files_.find(target_offset);
  if (displaced != open_files_.end()) {
    if (auto state = displaced->second.lock()) state->gone = true;
    open_files_.erase(displaced);
  }
  auto moved = open_files_.find(work_offset);
  if (moved != open_files_.end()) {
    std::weak_ptr<OpenFile> state = moved->second;
    open_files_.erase(moved);
    if (auto alive = state.lock()) {
      alive->slot_offset = target_offset;
      alive->entry = entry;
      open_files_[target_offset] = state;
    }
  }
  return write_metadata(false);
}

Status Volume::create(std::string_view path, std::unique_ptr<File>* file) {
  if (read_only()) return Status::write_protected;
  Found found;
  Status status = resolve(path, &found);
  if (status == Status::not_found) status = Status::ok;
  if (status != Status::ok) return status;
  if (found.is_root || found.index != Directory::npos) return Status::exists;
  if (!found.leaf_valid) return Status::invalid_name;
  size_t index;
  status = take_slot(&found.parent, &index);
  if (status == Status::ok) status = write_metadata(false);  // a new directory cluster
  if (status != Status::ok) return status;
  DirEntry entry;
  entry.name = found.leaf;
  entry.attributes = attr_archive;
  dos_now(&entry.date, &entry.time);
  encode_entry(entry, found.parent.slot(index));
  stamp_creation(found.parent.slot(index));
  if (!write_slot(found.parent, index)) return Status::io_error;
  std::shared_ptr<OpenFile> state = open_state(found.parent, index, &status);
  file->reset(new File(*this, std::move(state), true));
  return Status::ok;
}

Status Volume::open_file(std::string_view path, bool writable, std::unique_ptr<File>* file) {
  Found found;
  Status status = resolve(path, &found);
  if (status != Status::ok) return status;
  if (found.is_root) return Status::is_a_directory;
  if (found.index == Directory::npos) return Status::not_found;
  if (found.entry.is_directory()) return Status::is_a_directory;
  if (writable && read_only()) return Status::write_protected;
  if (writable && (found.entry.attributes & attr_read_only)) return Status::access_denied;
  std::shared_ptr<OpenFile> state = open_state(found.parent, found.index, &status);
  if (state->damaged) return Status::damaged;
  file->reset(new File(*this, std::move(state), writable));
  return Status::ok;
}

SpaceInfo Volume::free_space() const {
  return {fat_.free_clusters(), geometry_.cluster_count, geometry_.bytes_per_sector,
          geometry_.sectors_per_cluster};
}

Status Volume::sync() { return write_metadata(true); }

}  // namespace fat
