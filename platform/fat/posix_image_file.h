// An image file on a POSIX host as a block device, locked for as long as
// it is open: an open file description lock on the whole file (the kind
// QEMU takes on its images), a write lock when the file could be opened
// for writing, else a read lock, so an emulator holding the image makes
// the open fail instead of two programs writing one file system. A
// program that takes no lock (mtools) may still change the file: the
// first write finds it as it was opened (its size, modification and
// change times), or it and every later write fail.
#pragma once
#include <sys/stat.h>

#include <memory>
#include <string>

#include "block_device.h"

namespace fat {

class PosixImageFile : public BlockDevice {
 public:
  // nullptr with *reason set when the file cannot be opened or is locked.
  // A file without its owner's write bit (even for root), or one that
  // cannot be written (permissions, a read-only mount), opens read-only.
  static std::unique_ptr<PosixImageFile> open(const std::string& path, std::string* reason);
  ~PosixImageFile() override;

  bool read(uint64_t offset, void* buffer, size_t size) override;
  bool write(uint64_t offset, const void* buffer, size_t size) override;
  bool sync() override;
  uint64_t size() const override { return size_; }
  bool read_only() const override { return read_only_; }

 private:
  PosixImageFile(int fd, const struct stat& opened, bool read_only)
      : fd_(fd), size_(static_cast<uint64_t>(opened.st_size)), opened_(opened), read_only_(read_only) {}
  bool unchanged_since_open();
  int fd_;
  uint64_t size_;
  struct stat opened_;
  bool read_only_;
  bool written_ = false;  // since the last sync
  bool checked_ = false;  // by the first write
  bool unchanged_ = false;
};

}  // namespace fat
