// An image file on a POSIX host as a block device, locked for as long as
// it is open: an open file description lock on the whole file (the kind
// QEMU takes on its images), a write lock when the file could be opened
// for writing, else a read lock, so an emulator holding the image makes
// the open fail instead of two programs writing one file system.
#pragma once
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
  PosixImageFile(int fd, uint64_t size, bool read_only) : fd_(fd), size_(size), read_only_(read_only) {}
  int fd_;
  uint64_t size_;
  bool read_only_;
  bool written_ = false;  // since the last sync
};

}  // namespace fat
