// An image file on a Windows host as a block device, locked for as long
// as it is open: LockFileEx on the whole file, exclusive when the file
// could be opened for writing, else shared. The file is opened sharing
// reading and writing, so another run's open succeeds and its lock is
// what refuses it, with the same words as on POSIX.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "block_device.h"

namespace fat {

class WindowsImageFile : public BlockDevice {
 public:
  // nullptr with *reason set when the file cannot be opened or is locked.
  // A file that cannot be written (the read-only attribute, a
  // write-protected medium) opens read-only.
  static std::unique_ptr<WindowsImageFile> open(const std::string& path, std::string* reason);
  ~WindowsImageFile() override;

  bool read(uint64_t offset, void* buffer, size_t size) override;
  bool write(uint64_t offset, const void* buffer, size_t size) override;
  bool sync() override;
  uint64_t size() const override { return size_; }
  bool read_only() const override { return read_only_; }

 private:
  WindowsImageFile(HANDLE handle, uint64_t size, bool read_only)
      : handle_(handle), size_(size), read_only_(read_only) {}
  HANDLE handle_;
  uint64_t size_;
  bool read_only_;
  bool written_ = false;  // since the last sync
};

}  // namespace fat
