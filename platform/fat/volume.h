// A FAT12/16/32 volume inside an image, with the operations the DOS layer
// needs: lookup by 8.3 name, listing, make directory, files, delete,
// rename, replace and free space.
//
// Paths are relative to the volume's root, components separated by '\' or
// '/', "." and ".." resolved here (".." at the root stays there). Names are
// matched case-insensitively; new names are 8.3 and stored upper case.
//
// Every change reaches the image in an order that leaves, if the process
// stops at any moment, at worst clusters that no entry owns: new data
// clusters first, then the FAT (first copy, then the second), then the
// directory entry, then the FAT32 free-space hint, with a sync between the
// steps. Freeing goes the other way: the entry first, then the FAT. A
// move to another directory writes the new entry before it erases the
// old one, so a stop between them leaves two names for one chain (a
// checker keeps the data under one), never the data in no directory.
// Damage (a chain that loops or leaves the volume, a directory that loops)
// is reported as Status::damaged and nothing is written along it.
//
// Files opened from a volume must be closed before it goes. A file that
// is deleted or replaced while open fails every later read and write.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "block_device.h"
#include "checked_device.h"
#include "directory.h"
#include "fat_table.h"
#include "geometry.h"

namespace fat {

enum class Status {
  ok,
  not_found,       // the last component does not exist
  path_not_found,  // a directory on the way does not exist
  exists,
  invalid_name,    // not an 8.3 name
  not_a_directory,
  is_a_directory,
  access_denied,   // a read-only file opened for writing, the root renamed
  write_protected,
  disk_full,
  directory_full,  // the fixed root directory has no free slot
  damaged,         // a loop or a link out of the volume
  io_error,
};
const char* describe(Status status);

struct EntryInfo {
  std::string name;  // "NAME.EXT"
  uint8_t attributes = 0;
  uint32_t size = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  bool is_directory() const { return attributes & attr_directory; }
};

struct SpaceInfo {
  uint32_t free_clusters = 0;
  uint32_t total_clusters = 0;
  uint32_t bytes_per_sector = 0;
  uint32_t sectors_per_cluster = 0;
};

class File;
struct OpenFile;

class Volume {
 public:
  // Reads the volume of the image (partition as locate_volume takes it).
  // Nothing is written; nullptr with *reason when it is no usable FAT.
  // Before its first write the volume makes sure that the image's FAT is
  // still the one it read (another program may have changed it); where it
  // is not, every change fails as a write error. The device may be shared
  // with the volumes of other partitions.
  static std::unique_ptr<Volume> open(std::shared_ptr<BlockDevice> device, unsigned partition,
                                      std::string* reason);
  ~Volume();

  const Geometry& geometry() const { return geometry_; }
  bool read_only() const { return device_->read_only(); }

  Status stat(std::string_view path, EntryInfo* info);
  // The entries of a directory in their stored order, "." and ".." too.
  Status list(std::string_view path, std::vector<EntryInfo>* entries);
  Status make_directory(std::string_view path);
  // Files only; their long-name entries go with them.
  Status remove(std::string_view path);
  // A file or directory to a new name, also in another directory; never
  // over an existing name.
  Status rename(std::string_view from, std::string_view to);
  // The file work takes the name of the file target, whose old clusters
  // are freed afterwards; at every moment the target's name holds either
  // its old or its new content. A target that does not exist is a rename.
  Status replace(std::string_view work, std::string_view target);

  // A new empty file (exists when the name is taken), open for writing.
  Status create(std::string_view path, std::unique_ptr<File>* file);
  Status open_file(std::string_view path, bool writable, std::unique_ptr<File>* file);

  SpaceInfo free_space() const;
  // Writes every pending change in order and syncs the image.
  Status sync();

 private:
  friend class File;
  struct Found;
  Volume(std::shared_ptr<BlockDevice> device, const Geometry& geometry);

  Status load_directory(uint32_t cluster, Directory* dir);
  Status resolve(std::string_view path, Found* found);
  Status extend_directory(Directory* dir);
  Status take_slot(Directory* dir, size_t* index);
  bool write_slot(const Directory& dir, size_t index);
  bool write_slots(const Directory& dir, size_t first, size_t last);
  Status erase_entry(Directory* dir, size_t index);
  Status rewrite_without_long_name(Directory* dir, size_t index, const uint8_t* contents);
  Status write_metadata(bool sync);
  bool write_entry_of(OpenFile& open);
  std::shared_ptr<OpenFile> open_state(const Directory& dir, size_t index, Status* status);
  bool file_chain(const DirEntry& entry, std::vector<uint32_t>* chain) const;

  std::unique_ptr<CheckedDevice> device_;
  Geometry geometry_;
  FatTable fat_;
  std::vector<uint8_t> fsinfo_;  // the FSInfo sector when it is valid
  uint32_t fsinfo_free_ = 0;
  std::map<uint64_t, std::weak_ptr<OpenFile>> open_files_;  // by entry offset
};

// An open file: a position, reads and writes; the entry is brought up to
// date by flush and commit (and when the last handle goes).
class File {
 public:
  ~File();
  // Bytes moved, or -1 on a read error or damage. Reads stop at the end.
  int64_t read(void* buffer, size_t size);
  // Bytes written: fewer when the disk is full, -1 on an error.
  int64_t write(const void* buffer, size_t size);
  void seek(uint64_t position) { position_ = position; }
  uint64_t tell() const { return position_; }
  uint64_t length() const;
  // Shortens the file (or lengthens it with zeros) to length.
  Status truncate(uint64_t length);
  // Writes the data's FAT and entry in order; commit also syncs.
  Status flush();
  Status commit();

 private:
  friend class Volume;
  File(Volume& volume, std::shared_ptr<OpenFile> state, bool writable)
      : volume_(volume), state_(std::move(state)), writable_(writable) {}
  bool grow_chain(uint64_t bytes);
  Volume& volume_;
  std::shared_ptr<OpenFile> state_;
  bool writable_;
  uint64_t position_ = 0;
};

}  // namespace fat
